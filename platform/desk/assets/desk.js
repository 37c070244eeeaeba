// The desk page: draws the program's windows as panels from the state the desk sends
// and reports what the user does there. Each web-browser control is a frame; only
// showPage() ever navigates a frame, and every page reports (through the bridge the
// desk adds to it) which version it shows, so the desk can repair a frame that shows
// anything but its control's page.
'use strict';

const D = {
  v: 0,
  top: 0,
  panels: new Map(),
  busy: false,
  sound: -1,
  sounds: [],
  dlg: null,
  dlgEl: null,
  esc: false,
  runs: [],
  mark: null,
  chain: Promise.resolve(),
};
window.evidorDesk = D;
const desk = document.getElementById('desk');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function post(m) {
  return fetch('/__desk/event', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(m),
  });
}

// The desk's own reports go one after another, so the program sees them in order. None
// of them waits for the program: the desk answers them at once.
function queue(m) {
  D.chain = D.chain.then(() => post(m)).catch(() => {});
  return D.chain;
}
D.post = post;
D.queue = queue;

async function poll() {
  for (;;) {
    try {
      const r = await fetch('/__desk/poll?since=' + D.v + '&w=' + innerWidth + '&h=' + innerHeight,
        { cache: 'no-store' });
      if (r.status === 200) {
        render(await r.json());
        continue;
      }
      if (r.status === 403) {
        gone();
        return;
      }
    } catch (e) {
      // The desk is restarting or the machine is busy: try again shortly.
    }
    await sleep(300);
  }
}

function gone() {
  document.body.className = 'look-classic';
  desk.textContent = '';
}

addEventListener('pagehide', () => navigator.sendBeacon('/__desk/bye'));
addEventListener('resize', () => queue({ t: 'screen', w: innerWidth, h: innerHeight }));

// ------------------------------------------------------------------ sounds

let ac = null;
function audio() {
  try {
    if (!ac) ac = new AudioContext();
    if (ac.state === 'suspended') ac.resume();
  } catch (e) {
    // No sound on this machine.
  }
  return ac;
}
addEventListener('pointerdown', audio, true);
addEventListener('keydown', audio, true);

function beep(kind) {
  D.sounds.push(kind);
  const a = audio();
  if (!a) return;
  const o = a.createOscillator();
  const g = a.createGain();
  const t = a.currentTime;
  o.type = kind === 'hand' ? 'square' : 'sine';
  o.frequency.value = { hand: 330, exclamation: 660, asterisk: 880, question: 550 }[kind] || 440;
  g.gain.setValueAtTime(0.08, t);
  g.gain.exponentialRampToValueAtTime(0.0001, t + 0.25);
  o.connect(g);
  g.connect(a.destination);
  o.start(t);
  o.stop(t + 0.26);
}

// ------------------------------------------------------------------ page frames

// The page version an address of a frame names ("…?evidor=12" is 12; none is 0).
function versionOf(url) {
  const m = /[?&]evidor=(\d+)/.exec(url || '');
  return m ? Number(m[1]) : 0;
}

// The one way a frame goes to a page. Page versions only grow, so an older page never
// replaces a newer one, whichever of the state and a click's answer comes first.
// `force` goes to the page even when it was asked for already: the frame evidently
// shows something else.
function showPage(frame, url, force) {
  if (!url) return;
  const want = frame.dataset.url || '';
  if (versionOf(url) < versionOf(want)) return;
  if (url === want && !force) return;
  frame.dataset.url = url;
  if (D.mark && !D.mark.state) D.mark.state = performance.now();
  // The old page stays painted until the new one has something to show.
  if (frame.getAttribute('src') && frame.contentWindow) {
    try {
      frame.contentWindow.location.replace(url);
      return;
    } catch (e) {
      // Not ours to steer: set the address instead.
    }
  }
  frame.src = url;
}
D.showPage = showPage;

// A page in `frame` reports that it shows version `version` (0: a page the desk no
// longer has). The desk answers with the page the control must show when that is
// another one.
D.shown = (frame, version) => {
  if (!frame || !frame.panel) return;
  frame.shownVersion = version;
  const url = frame.contentWindow ? frame.contentWindow.location.pathname +
    frame.contentWindow.location.search : '';
  // A page newer than the state this desk page has seen is the truth already.
  if (version > versionOf(frame.dataset.url)) frame.dataset.url = url;
  post({ t: 'shown', w: frame.panel.h, c: frame.name, v: version })
    .then((r) => (r.status === 200 ? r.json() : null))
    .then((r) => { if (r && r.a === 'page') showPage(frame, r.url, true); })
    .catch(() => {});
};

// What a page's click or submission got back from the program.
D.answer = (frame, r) => {
  if (!r || !frame) return;
  if (r.a === 'page') showPage(frame, r.url, !!r.refresh);
};

// ------------------------------------------------------------------ windows

// "&Ano": "A" underlined and the access key "a"; "&&" is one "&".
function caption(e, text) {
  e.textContent = '';
  let key = '';
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === '&' && i + 1 < text.length) {
      const n = text[i + 1];
      if (n === '&') {
        e.append('&');
        i += 2;
        continue;
      }
      const u = document.createElement('u');
      u.textContent = n;
      e.append(u);
      if (!key) key = n.toLowerCase();
      i += 2;
      continue;
    }
    let j = text.indexOf('&', i);
    if (j < 0) j = text.length;
    if (j === i) j = i + 1;
    e.append(text.slice(i, j));
    i = j;
  }
  return key;
}

function el(tag, cls, parent) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (parent) parent.appendChild(e);
  return e;
}

function px(e, l, t, w, h) {
  e.style.left = l + 'px';
  e.style.top = t + 'px';
  e.style.width = w + 'px';
  e.style.height = h + 'px';
}

function makePanel(key) {
  const p = { key, ctl: new Map(), h: 0, f: null, moving: false, lastFocus: null };
  p.el = el('div', 'win', desk);
  p.cap = el('div', 'cap', p.el);
  p.title = el('span', '', p.cap);
  p.x = el('button', 'xbox', p.cap);
  p.x.textContent = '\u2715';
  p.x.tabIndex = -1;
  p.x.addEventListener('click', (e) => {
    e.stopPropagation();
    queue({ t: 'close', w: p.h });
  });
  p.client = el('div', 'client', p.el);
  p.grip = el('div', 'grip', p.el);
  p.el.panel = p;
  drag(p, p.cap, false);
  drag(p, p.grip, true);
  p.cap.addEventListener('dblclick', (e) => {
    if (!p.f || p.f.b !== 'sizeable' || e.target === p.x) return;
    const f = p.f;
    queue({ t: 'place', w: p.h, l: f.l, tp: f.t, wd: f.w, ht: f.ht, st: f.st === 2 ? 0 : 2 });
  });
  return p;
}

// Moving by the caption, sizing by the grip; the program hears the result at the end.
function drag(p, handle, size) {
  handle.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || e.target === p.x || !p.f || p.f.st === 2) return;
    if (size && p.f.b !== 'sizeable') return;
    e.preventDefault();
    handle.setPointerCapture(e.pointerId);
    const f = p.f;
    const x0 = e.clientX;
    const y0 = e.clientY;
    const g = { l: f.l, t: f.t, w: f.w, h: f.ht };
    p.moving = true;
    document.body.classList.add('dragging');
    const move = (ev) => {
      const dx = ev.clientX - x0;
      const dy = ev.clientY - y0;
      if (size) {
        g.w = Math.max(f.min[0], Math.min(f.max[0], f.w + dx));
        g.h = Math.max(f.min[1], Math.min(f.max[1], f.ht + dy));
        px(p.el, f.l, f.t, g.w, g.h);
        px(p.client, 0, 0, g.w - 2 * f.bw, g.h - 2 * f.bw - f.caph);
        p.client.style.position = 'relative';
        p.client.style.left = '';
        p.client.style.top = '';
      } else {
        g.l = f.l + dx;
        g.t = f.t + dy;
        p.el.style.left = g.l + 'px';
        p.el.style.top = g.t + 'px';
      }
    };
    const up = () => {
      handle.removeEventListener('pointermove', move);
      handle.removeEventListener('pointerup', up);
      handle.removeEventListener('pointercancel', up);
      p.moving = false;
      document.body.classList.remove('dragging');
      queue({ t: 'place', w: p.h, l: g.l, tp: g.t, wd: g.w, ht: g.h, st: 0 });
    };
    handle.addEventListener('pointermove', move);
    handle.addEventListener('pointerup', up);
    handle.addEventListener('pointercancel', up);
  });
}

function updatePanel(p, w, z) {
  const f = w.f;
  p.h = f.h;
  p.f = f;
  const e = p.el;
  e.style.zIndex = z + 1;
  const inactive = (D.top && f.h !== D.top) || w.closing;
  e.className = 'win b-' + f.b + (inactive ? ' inactive' : '') + (w.closing ? ' closing' : '');
  // Under a modal window nothing of another window can be clicked or take the focus.
  e.inert = !!inactive;
  e.style.borderWidth = f.bw + 'px';
  if (p.title.textContent !== f.cap) p.title.textContent = f.cap;
  p.cap.style.height = p.cap.style.lineHeight = f.caph + 'px';
  p.cap.style.display = f.caph ? '' : 'none';
  p.x.style.display = f.b === 'none' ? 'none' : '';
  p.grip.style.display = f.b === 'sizeable' && f.st !== 2 ? '' : 'none';
  if (!p.moving) {
    if (f.st === 2) px(e, 0, 0, innerWidth, innerHeight);
    else px(e, f.l, f.t, f.w, f.ht);
    p.client.style.width = f.cw + 'px';
    p.client.style.height = f.ch + 'px';
  }
  p.client.style.fontSize = (f.fpx / 100) + 'px';
  p.client.style.lineHeight = f.lh + 'px';
  p.client.dir = f.rtl ? 'rtl' : 'ltr';
  const seen = new Set();
  for (const c of f.ctl) {
    seen.add(c.n);
    let ce = p.ctl.get(c.n);
    if (!ce || ce.kind !== c.k) {
      if (ce) ce.remove();
      ce = makeControl(p, c);
      p.ctl.set(c.n, ce);
    }
    const host = c.p && p.ctl.get(c.p) ? p.ctl.get(c.p) : p.client;
    if (ce.parentNode !== host) host.appendChild(ce);
  }
  for (const c of f.ctl) updateControl(p, p.ctl.get(c.n), c);
  for (const [n, ce] of p.ctl) {
    if (!seen.has(n)) {
      ce.remove();
      p.ctl.delete(n);
    }
  }
}

function render(s) {
  const t0 = performance.now();
  const marked = D.mark && !D.mark.state;
  draw(s);
  if (marked && D.mark && D.mark.state) D.mark.render = performance.now() - t0;
}

function draw(s) {
  const first = D.sound < 0;
  D.v = s.v;
  const oldTop = D.top;
  D.top = s.top;
  const wasBusy = D.busy;
  D.busy = s.cursor === 'wait';
  document.body.className = 'look-' + s.look + (D.busy ? ' busy' : '') +
    (document.body.classList.contains('dragging') ? ' dragging' : '');
  if (first) {
    D.sound = s.sound[0];
  } else if (s.sound[0] !== D.sound) {
    D.sound = s.sound[0];
    beep(s.sound[1]);
  }
  const keep = new Set();
  s.win.forEach((w, i) => {
    keep.add(w.key);
    let p = D.panels.get(w.key);
    if (!p) {
      p = makePanel(w.key);
      D.panels.set(w.key, p);
    }
    updatePanel(p, w, i);
  });
  for (const [k, p] of D.panels) {
    if (!keep.has(k)) {
      p.el.remove();
      D.panels.delete(k);
    }
  }
  if (D.busy !== wasBusy) busyPages();
  renderDialog(s.dlg);
  if (D.top && D.top !== oldTop) focusTop();
}

// The busy cursor over the pages as well: each page's bridge keeps a sheet for it, told
// only when the state changes (a page that comes later asks for it itself).
function busyPages() {
  for (const f of document.querySelectorAll('iframe')) {
    try {
      if (f.contentWindow.evidorBusy) f.contentWindow.evidorBusy(D.busy);
    } catch (e) {
      // A page still loading has no bridge of ours yet.
    }
  }
}

// ------------------------------------------------------------------ focus

function topPanel() {
  for (const p of D.panels.values()) if (p.h === D.top) return p;
  return null;
}

// The panel that holds the focus, or none.
function focusedPanel() {
  const a = document.activeElement;
  const w = a && a.closest ? a.closest('.win') : null;
  return w && w.panel ? w.panel : null;
}

// Where keys go: the modal window on top, else the window that has the focus.
function keyWindow() {
  if (D.top) return D.top;
  const p = focusedPanel();
  return p ? p.h : 0;
}

function usable(e) {
  return e && e.isConnected && !e.disabled && e.getClientRects().length > 0 &&
    !(e.closest && e.closest('[inert]'));
}

// What Tab walks through in a panel, in tab order.
function focusables(p) {
  const all = [...p.client.querySelectorAll('button, input, iframe, select, textarea, [tabindex]')]
    .filter((e) => e.tabIndex >= 0 && usable(e));
  return all.map((e, i) => [e, i])
    .sort((a, b) => ((a[0].tabIndex || 1e9) - (b[0].tabIndex || 1e9)) || (a[1] - b[1]))
    .map((x) => x[0]);
}

document.addEventListener('focusin', (e) => {
  const w = e.target.closest ? e.target.closest('.win') : null;
  if (w && w.panel) w.panel.lastFocus = e.target;
});

// A window that becomes the top one gets the focus back where it was; the first time,
// its default button, else its first control, else its page.
function focusTop() {
  const p = topPanel();
  if (!p) return;
  if (usable(p.lastFocus) && p.el.contains(p.lastFocus)) {
    p.lastFocus.focus();
    return;
  }
  let b = null;
  for (const ce of p.ctl.values()) {
    if (ce.kind === 'button' && ce.c.vis && ce.c.en && (ce.c.def || !b)) b = ce.c.def ? ce : (b || ce);
  }
  if (!b) b = focusables(p)[0] || null;
  if (!b) return;
  b.focus();
  if (b.tagName === 'IFRAME') {
    try {
      b.contentWindow.focus();
    } catch (e) {
      // The frame is between pages.
    }
  }
}

// Tab and Shift+Tab go round the controls of the modal window and never leave it.
function tab(e) {
  const p = topPanel();
  if (!p) return false;
  const list = focusables(p);
  if (!list.length) return false;
  const i = list.indexOf(document.activeElement);
  const next = i < 0 ? (e.shiftKey ? list.length - 1 : 0)
    : (i + (e.shiftKey ? list.length - 1 : 1)) % list.length;
  list[next].focus();
  return true;
}

// ------------------------------------------------------------------ keys

// Keys of the desk page and, forwarded by the bridge, of its pages; they go to the
// program in order, through the same queue as every other report.
function key(e) {
  if (e.key === 'Escape') {
    if (e.type === 'keydown') {
      if (!e.repeat) {
        if (D.dlg) queue({ t: 'file-cancel', d: D.dlg.id });
        D.esc = true;
        queue({ t: 'key', key: 'Escape', down: true, w: D.dlg ? 0 : keyWindow() });
      }
    } else if (D.esc) {
      D.esc = false;
      queue({ t: 'key', key: 'Escape', down: false });
    }
    e.preventDefault();
    return;
  }
  if (e.type !== 'keydown' || D.dlg) return;
  if (e.key === 'Tab' && !e.ctrlKey && !e.altKey && !e.metaKey) {
    if (tab(e)) e.preventDefault();
    return;
  }
  if (!D.top) return;
  const a = document.activeElement;
  if (e.key === 'Enter') {
    if (a && (a.tagName === 'BUTTON' || a.tagName === 'IFRAME')) return;
    queue({ t: 'enter', w: D.top });
    e.preventDefault();
    return;
  }
  if (e.key.length === 1 && !e.ctrlKey && !e.metaKey && !(a && a.tagName === 'IFRAME')) {
    const p = topPanel();
    if (!p) return;
    const k = e.key.toLowerCase();
    for (const ce of p.ctl.values()) {
      if ((ce.kind === 'button' || ce.kind === 'check') && ce.key === k && ce.c.vis && ce.c.en) {
        queue({ t: ce.kind === 'button' ? 'button' : 'check', w: p.h, c: ce.c.n });
        e.preventDefault();
        return;
      }
    }
  }
}
document.addEventListener('keydown', key, true);
document.addEventListener('keyup', key, true);
window.evidorKey = key;

// A key released while the tab had no focus would look held for ever.
addEventListener('blur', () => {
  if (D.esc) {
    D.esc = false;
    queue({ t: 'key', key: 'Escape', down: false });
  }
});

// ------------------------------------------------------------------ file dialog

function accept(patterns) {
  if (!patterns || patterns.some((x) => x === '*.*' || x === '*')) return '';
  return patterns.filter((x) => x.startsWith('*.')).map((x) => x.slice(1)).join(',');
}

// The file-open dialog: the browser's file picker; the chosen file goes up to the program.
function renderDialog(d) {
  if (!d) {
    if (D.dlgEl) {
      D.dlgEl.remove();
      D.dlgEl = null;
    }
    D.dlg = null;
    return;
  }
  if (D.dlg && D.dlg.id === d.id) return;
  if (D.dlgEl) D.dlgEl.remove();
  D.dlg = d;
  const w = el('div', 'win b-dialog filedlg', desk);
  D.dlgEl = w;
  w.style.zIndex = 10000;
  w.style.borderWidth = '3px';
  const W = 440;
  const H = 170;
  px(w, Math.max(0, (innerWidth - W) >> 1), Math.max(0, (innerHeight - H) >> 1), W, H);
  const cap = el('div', 'cap', w);
  cap.style.height = cap.style.lineHeight = '22px';
  cap.textContent = d.cap;
  const body = el('div', 'client', w);
  body.style.height = (H - 28) + 'px';
  const r1 = el('div', 'row', body);
  el('span', '', r1).textContent = 'Typ souborů: ';
  const sel = el('select', '', r1);
  d.filters.forEach((f, i) => {
    const o = el('option', '', sel);
    o.textContent = f[0];
    o.value = i;
  });
  sel.selectedIndex = Math.max(0, Math.min(d.filters.length - 1, d.index - 1));
  const r2 = el('div', 'row', body);
  const input = el('input', '', r2);
  input.type = 'file';
  // The browser labels its own file input in its own language: a Czech button and the
  // chosen name stand in for it, the input itself stays out of sight.
  Object.assign(input.style, { position: 'absolute', opacity: '0', width: '1px', height: '1px' });
  const pick = el('button', 'btn pick', r2);
  pick.type = 'button';
  pick.textContent = 'Vybrat soubor\u2026';
  pick.addEventListener('click', () => input.click());
  const chosen = el('span', 'chosen', r2);
  chosen.textContent = ' Soubor nevybrán';
  const setAccept = () => {
    const f = d.filters[sel.selectedIndex];
    input.accept = f ? accept(f[1]) : '';
  };
  setAccept();
  sel.addEventListener('change', setAccept);
  const status = el('div', 'row', body);
  const r3 = el('div', 'row', body);
  r3.style.textAlign = 'right';
  const cancel = el('button', 'btn', r3);
  cancel.type = 'button';
  cancel.textContent = 'Storno';
  cancel.style.width = '75px';
  cancel.style.height = '25px';
  cancel.addEventListener('click', () => queue({ t: 'file-cancel', d: d.id }));
  input.addEventListener('change', () => {
    const file = input.files[0];
    if (!file) return;
    chosen.textContent = ' ' + file.name;
    status.textContent = 'Nahrávám\u2026';
    fetch('/__desk/upload?d=' + d.id + '&name=' + encodeURIComponent(file.name),
      { method: 'POST', body: file })
      .then((r) => { if (!r.ok) status.textContent = 'Soubor se nepodařilo nahrát.'; })
      .catch(() => { status.textContent = 'Soubor se nepodařilo nahrát.'; });
  });
  try {
    input.showPicker();
  } catch (e) {
    // Without a user's gesture the picker waits for a click on the input.
  }
}

// ------------------------------------------------------------------ measurements

// Timings of the way from a click to the next page.
D.clicked = () => {
  D.mark = { click: performance.now() };
};
D.loaded = (w, v, t) => {
  const m = D.mark;
  if (!m) return;
  m.load = performance.now();
  Object.assign(m, t || {});
  requestAnimationFrame(() => requestAnimationFrame(() => {
    m.shown = performance.now();
    D.runs.push(m);
    D.mark = null;
  }));
};

poll();
