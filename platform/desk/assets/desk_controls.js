// The desk's controls inside a panel: making each kind, updating it from the state the
// desk sends, and the events of lists. Part of the desk page's script, after desk.js,
// whose helpers (el, px, post, queue, D) it uses.

function makeControl(p, c) {
  let e;
  switch (c.k) {
    case 'button':
      e = el('button', 'ctl btn');
      e.type = 'button';
      e.addEventListener('click', () => queue({ t: 'button', w: p.h, c: c.n }));
      break;
    case 'label':
      e = el('div', 'ctl lbl');
      break;
    case 'image':
      e = el('div', 'ctl img');
      break;
    case 'check':
      e = el('label', 'ctl chk');
      e.box = el('input', '', e);
      e.box.type = 'checkbox';
      e.text = el('span', '', e);
      e.addEventListener('click', (ev) => {
        ev.preventDefault();
        queue({ t: 'check', w: p.h, c: c.n });
      });
      break;
    case 'list':
      e = el('div', 'ctl list');
      e.items = [];
      e.marks = [];
      listEvents(p, e, c.n);
      break;
    case 'panel':
      e = el('div', 'ctl pnl');
      e.text = el('span', '', e);
      break;
    case 'browser':
      e = el('iframe', 'ctl web');
      e.name = c.n;
      e.panel = p;
      break;
    default:
      e = el('div', 'ctl');
  }
  e.kind = c.k;
  return e;
}

const icons = {
  hand: '<svg viewBox="0 0 32 32" width="32" height="32"><circle cx="16" cy="16" r="14" fill="#d22"/>' +
    '<path d="M10 10l12 12M22 10l-12 12" stroke="#fff" stroke-width="3.5"/></svg>',
  exclamation: '<svg viewBox="0 0 32 32" width="32" height="32"><path d="M16 2l15 27H1z" fill="#f5c400" ' +
    'stroke="#8a6d00"/><rect x="14.5" y="10" width="3" height="11" fill="#000"/>' +
    '<rect x="14.5" y="23" width="3" height="3" fill="#000"/></svg>',
  asterisk: '<svg viewBox="0 0 32 32" width="32" height="32"><circle cx="16" cy="16" r="14" fill="#2a6fd6"/>' +
    '<rect x="14.5" y="13" width="3" height="11" fill="#fff"/>' +
    '<rect x="14.5" y="7" width="3" height="3" fill="#fff"/></svg>',
  question: '<svg viewBox="0 0 32 32" width="32" height="32"><circle cx="16" cy="16" r="14" fill="#2a6fd6"/>' +
    '<text x="16" y="23" font-size="20" font-weight="bold" text-anchor="middle" fill="#fff" ' +
    'font-family="sans-serif">?</text></svg>',
};

function updateControl(p, e, c) {
  e.c = c;
  px(e, c.l, c.t, c.w, c.h);
  e.style.display = c.vis ? '' : 'none';
  e.classList.toggle('disabled', !c.en);
  switch (c.k) {
    case 'button':
      if (e.capText !== c.cap) {
        e.capText = c.cap;
        e.key = caption(e, c.cap);
      }
      e.disabled = !c.en;
      e.classList.toggle('def', c.def);
      e.tabIndex = c.tab + 1;
      break;
    case 'label':
      if (e.capText !== c.cap) {
        e.capText = c.cap;
        caption(e, c.cap);
      }
      e.classList.toggle('wrap', c.wrap);
      e.style.textAlign = c.al;
      break;
    case 'image':
      if (e.icon !== c.icon) {
        e.icon = c.icon;
        e.innerHTML = icons[c.icon] || '';
      }
      break;
    case 'check':
      if (e.capText !== c.cap) {
        e.capText = c.cap;
        e.key = caption(e.text, c.cap);
      }
      e.box.checked = c.chk;
      e.box.disabled = !c.en;
      e.box.tabIndex = c.tab + 1;
      break;
    case 'list':
      updateList(p, e, c);
      break;
    case 'panel':
      e.classList.toggle('bevel', c.bevel);
      e.text.textContent = c.cap;
      e.style.textAlign = 'center';
      break;
    case 'browser':
      showPage(e, c.url, false);
      break;
  }
}

function updateList(p, e, c) {
  while (e.items.length > c.items.length) e.items.pop().remove();
  while (e.items.length < c.items.length) {
    const i = e.items.length;
    const it = el('div', 'item', e);
    it.box = el('input', '', it);
    it.box.type = 'checkbox';
    it.box.tabIndex = -1;
    it.text = el('span', '', it);
    it.index = i;
    e.items.push(it);
  }
  c.items.forEach((v, i) => {
    const it = e.items[i];
    it.style.top = i * c.ih + 'px';
    it.style.height = c.ih + 'px';
    if (it.text.textContent !== v[0]) it.text.textContent = v[0];
    it.box.checked = v[1];
    it.classList.toggle('cur', i === c.idx);
  });
  e.marks.forEach((m) => m.remove());
  e.marks = c.marks.map((r) => {
    const m = el('div', 'mark', e);
    px(m, r[0], r[1], r[2] - r[0], r[3] - r[1]);
    return m;
  });
}

// Check boxes of the items, the current item, and dragging an item onto another.
function listEvents(p, e, name) {
  e.addEventListener('click', (ev) => {
    const it = ev.target.closest('.item');
    if (!it) return;
    if (ev.target === it.box) {
      ev.preventDefault();
      queue({ t: 'item-check', w: p.h, c: name, i: it.index });
    }
  });
  e.addEventListener('pointerdown', (ev) => {
    const it = ev.target.closest('.item');
    if (!it || ev.button !== 0 || ev.target === it.box) return;
    queue({ t: 'item-select', w: p.h, c: name, i: it.index });
    if (!e.c || !e.c.drag) return;
    ev.preventDefault();
    e.setPointerCapture(ev.pointerId);
    const st = { from: it.index, x0: ev.clientX, y0: ev.clientY, on: false, inside: false, over: -2 };
    const at = (ev2) => {
      const r = e.getBoundingClientRect();
      return {
        x: Math.round(ev2.clientX - r.left - e.clientLeft),
        y: Math.round(ev2.clientY - r.top - e.clientTop + e.scrollTop),
        inside: ev2.clientX >= r.left && ev2.clientX < r.right &&
          ev2.clientY >= r.top && ev2.clientY < r.bottom,
      };
    };
    const move = (ev2) => {
      if (!st.on && Math.abs(ev2.clientX - st.x0) + Math.abs(ev2.clientY - st.y0) < 5) return;
      st.on = true;
      const q = at(ev2);
      const idx = q.inside ? Math.floor(q.y / e.c.ih) : -2;
      if (q.inside && (!st.inside || idx !== st.over)) {
        queue({ t: 'drag-over', w: p.h, c: name, x: q.x, y: q.y,
          s: st.inside ? 'move' : 'enter', from: st.from });
      } else if (!q.inside && st.inside) {
        queue({ t: 'drag-over', w: p.h, c: name, x: q.x, y: q.y, s: 'leave', from: st.from });
      }
      st.inside = q.inside;
      st.over = idx;
    };
    const up = (ev2) => {
      e.removeEventListener('pointermove', move);
      e.removeEventListener('pointerup', up);
      if (!st.on) return;
      const q = at(ev2);
      if (q.inside) queue({ t: 'drag-drop', w: p.h, c: name, x: q.x, y: q.y });
      else queue({ t: 'drag-drop', w: p.h, c: name, x: -1, y: -1 });
    };
    e.addEventListener('pointermove', move);
    e.addEventListener('pointerup', up);
  });
}
