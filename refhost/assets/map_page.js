// The map window's page: draws the scene the host wrote (map_scene.h) on a canvas,
// picks the object under a click, pans with the mouse, zooms with the wheel or a
// rectangle drawn with Shift, and shows the cursor's coordinates and a scale bar. Every
// action is a link the host carries out; the host then writes the page again.
(function () {
  'use strict';
  const box = document.getElementById('map');
  const canvas = document.getElementById('canvas');
  const dataEl = document.getElementById('mapdata');
  if (!box || !canvas || !dataEl) return;
  const scene = JSON.parse(dataEl.textContent);
  const V = scene.view;
  const mode = box.dataset.tool || 'pick';
  const TOLERANCE = 5;  // pixels around a click that still hit an object
  // The numbers of the points, packed by the host (map_scene.h): base64 of bytes, seven
  // bits a byte, each number in zigzag form.
  function unpack(text) {
    const b = atob(text), out = [];
    let v = 0, shift = 0;
    for (let i = 0; i < b.length; ++i) {
      const c = b.charCodeAt(i);
      v += (c & 0x7f) * 2 ** shift;
      if (c & 0x80) {
        shift += 7;
        continue;
      }
      out.push(v % 2 ? -(v + 1) / 2 : v / 2);
      v = 0;
      shift = 0;
    }
    return out;
  }

  // The scene as written is compact (map_scene.h); here every point becomes
  // [fi, eco, flags, x, y] and every object [fi, eco, flags, kind, ring...].
  for (const m of scene.maps) {
    const flags = new Map();
    for (let i = 0; i < m.mk.length; i += 2) flags.set(m.mk[i], m.mk[i + 1]);
    const src = unpack(m.pts), n = src.length / 4, pts = new Float64Array(n * 5 + (m.mp.length / 4) * 5);
    let fi = 0, eco = 0, j = 0;
    for (let i = 0; i < src.length; i += 4, j += 5) {
      fi += src[i];
      eco += src[i + 1];
      pts[j] = fi;
      pts[j + 1] = eco;
      pts[j + 2] = flags.get(fi) || 0;
      pts[j + 3] = src[i + 2];
      pts[j + 4] = src[i + 3];
    }
    // Marked points that another point hid: drawn all the same.
    for (let i = 0; i < m.mp.length; i += 4, j += 5) {
      pts[j] = m.mp[i];
      pts[j + 1] = m.mp[i + 1];
      pts[j + 2] = flags.get(m.mp[i]) || 0;
      pts[j + 3] = m.mp[i + 2];
      pts[j + 4] = m.mp[i + 3];
    }
    m.pts = pts;
    for (const o of m.objs) o.splice(2, 0, flags.get(o[0]) || 0);
    m.marked = m.mk.length / 2;
    // Point symbols shrink and lose their outline where thousands would hide the map.
    m.r = n > 20000 ? 1.5 : n > 5000 ? 2.5 : 4;
  }

  // ---- links -------------------------------------------------------------------------

  let busy = false;
  function go(href) {
    if (busy) return;
    busy = true;
    const a = document.createElement('a');
    a.setAttribute('href', href);
    a.dataset.host = '1';
    a.style.display = 'none';
    document.body.appendChild(a);
    a.click();
    a.remove();
  }

  function at(e) {
    const r = box.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  }
  function toMap(p) {
    return { x: V.cx + (p.x - V.w / 2) * V.upp, y: V.cy - (p.y - V.h / 2) * V.upp };
  }

  // ---- drawing -----------------------------------------------------------------------

  const dpr = window.devicePixelRatio || 1;
  canvas.width = Math.round(V.w * dpr);
  canvas.height = Math.round(V.h * dpr);
  canvas.style.width = V.w + 'px';
  canvas.style.height = V.h + 'px';
  const ctx = canvas.getContext('2d');
  ctx.scale(dpr, dpr);

  function ringPath(ring) {
    ctx.moveTo(ring[0], ring[1]);
    for (let i = 2; i < ring.length; i += 2) ctx.lineTo(ring[i], ring[i + 1]);
  }

  function drawMap(m) {
    const c = m.c;
    ctx.globalAlpha = 1;
    // Areas first, then lines, then points, each in one path.
    ctx.beginPath();
    for (const o of m.objs) {
      if (o[3] !== 2) continue;
      for (let r = 4; r < o.length; ++r) if (o[r].length) { ringPath(o[r]); ctx.closePath(); }
    }
    ctx.fillStyle = c;
    ctx.globalAlpha = m.active ? 0.35 : 0.15;
    ctx.fill('evenodd');
    ctx.globalAlpha = 1;
    ctx.strokeStyle = c;
    ctx.lineWidth = 1.5;
    ctx.stroke();
    ctx.beginPath();
    for (const o of m.objs) if (o[3] === 1 && o[4].length) ringPath(o[4]);
    ctx.lineWidth = m.active ? 3 : 2;
    ctx.lineJoin = 'round';
    ctx.stroke();
    const p = m.pts;
    const loose = m.objs.filter((o) => o[3] === 0 && o[4].length);
    if (m.r < 4) {
      dots(p, loose, c, m.r);
    } else if (p.length || loose.length) {
      ctx.beginPath();
      const r = m.r;
      for (let i = 0; i < p.length; i += 5) {
        ctx.moveTo(p[i + 3] + r, p[i + 4]);
        ctx.arc(p[i + 3], p[i + 4], r, 0, 2 * Math.PI);
      }
      for (const o of loose) {
        ctx.moveTo(o[4][0] + r, o[4][1]);
        ctx.arc(o[4][0], o[4][1], r, 0, 2 * Math.PI);
      }
      ctx.fillStyle = c;
      ctx.fill();
      if (r >= 4) {
        ctx.lineWidth = 1;
        ctx.strokeStyle = '#222';
        ctx.stroke();
      }
    }
  }

  // Thousands of small points, and their marks: squares written straight into the
  // canvas's pixels, far faster to draw and to paint than as many paths (a path of
  // 20,000 squares took the browser half a second to paint).
  // One buffer and one canvas serve every layer of pixels: each is a large allocation.
  let buffer = null;
  function pixels() {
    const w = canvas.width, h = canvas.height;
    if (!buffer) {
      buffer = { img: ctx.createImageData(w, h), layer: document.createElement('canvas') };
      buffer.layer.width = w;
      buffer.layer.height = h;
    } else {
      buffer.img.data.fill(0);
    }
    const img = buffer.img, layer = buffer.layer;
    const d = img.data;
    let rgb = [0, 0, 0];
    return {
      colour(c) { rgb = [1, 3, 5].map((i) => parseInt(c.substr(i, 2), 16)); },
      // A square of `outer` device pixels each side of (x, y), less the square of
      // `inner` (0: none) in its middle.
      square(x, y, outer, inner) {
        const cx = Math.round(x * dpr), cy = Math.round(y * dpr);
        const y1 = Math.max(0, cy - outer), y2 = Math.min(h, cy + outer);
        const x1 = Math.max(0, cx - outer), x2 = Math.min(w, cx + outer);
        for (let yy = y1; yy < y2; ++yy) {
          const hole = inner > 0 && yy >= cy - inner && yy < cy + inner;
          for (let xx = x1; xx < x2; ++xx) {
            if (hole && xx >= cx - inner && xx < cx + inner) {
              xx = cx + inner - 1;
              continue;
            }
            const k = (yy * w + xx) * 4;
            d[k] = rgb[0]; d[k + 1] = rgb[1]; d[k + 2] = rgb[2]; d[k + 3] = 255;
          }
        }
      },
      paint() {
        layer.getContext('2d').putImageData(img, 0, 0);
        ctx.drawImage(layer, 0, 0, V.w, V.h);
      },
    };
  }

  function dots(p, loose, colour, r) {
    const px = pixels();
    px.colour(colour);
    const half = Math.max(1, Math.round(r * dpr));
    for (let i = 0; i < p.length; i += 5) px.square(p[i + 3], p[i + 4], half, 0);
    for (const o of loose) px.square(o[4][0], o[4][1], half, 0);
    px.paint();
  }

  // Selected objects in blue, the current one in red, above every map. A marked small
  // point gets a square frame (its point is a square dot), written into pixels.
  function drawMarks(flag, colour, width) {
    const skip = (f) => !(f & flag) || (flag === 1 && f & 2);
    let px = null;
    ctx.beginPath();
    for (const m of scene.maps) {
      for (const o of m.objs) {
        if (skip(o[2])) continue;
        for (let r = 4; r < o.length; ++r) {
          if (!o[r].length) continue;
          ringPath(o[r]);
          if (o[3] === 2) ctx.closePath();
        }
      }
      if (!m.marked) continue;
      const p = m.pts, r = m.r + 1;
      if (m.r < 4) {
        if (!px) {
          px = pixels();
          px.colour(colour);
        }
        const outer = Math.round((r + width / 2) * dpr), inner = Math.round((r - width / 2) * dpr);
        for (let i = 0; i < p.length; i += 5) if (!skip(p[i + 2])) px.square(p[i + 3], p[i + 4], outer, inner);
        continue;
      }
      for (let i = 0; i < p.length; i += 5) {
        if (skip(p[i + 2])) continue;
        ctx.moveTo(p[i + 3] + r, p[i + 4]);
        ctx.arc(p[i + 3], p[i + 4], r, 0, 2 * Math.PI);
      }
    }
    ctx.strokeStyle = colour;
    ctx.lineWidth = width;
    ctx.stroke();
    if (px) px.paint();
  }

  // ---- labels, placed greedily where they overlap no label placed before -------------

  const placed = [];
  function anchor(m, fi) {
    for (let i = 0; i < m.pts.length; i += 5) {
      if (m.pts[i] === fi) return { x: m.pts[i + 3] + m.r + 3, y: m.pts[i + 4] - m.r - 2, centre: false };
    }
    for (const o of m.objs) {
      if (o[0] !== fi || !o[4].length) continue;
      const r = o[4];
      if (o[3] === 1) {
        const k = (r.length >> 2) << 1;
        return { x: r[k], y: r[k + 1] - 4, centre: true };
      }
      let x1 = Infinity, y1 = Infinity, x2 = -Infinity, y2 = -Infinity;
      for (let i = 0; i < r.length; i += 2) {
        x1 = Math.min(x1, r[i]); x2 = Math.max(x2, r[i]);
        y1 = Math.min(y1, r[i + 1]); y2 = Math.max(y2, r[i + 1]);
      }
      // The visible part of the area.
      x1 = Math.max(x1, 0); y1 = Math.max(y1, 0); x2 = Math.min(x2, V.w); y2 = Math.min(y2, V.h);
      return { x: (x1 + x2) / 2, y: (y1 + y2) / 2 + 4, centre: true };
    }
    return null;
  }
  function drawLabels() {
    ctx.font = '11px Tahoma, Verdana, sans-serif';
    ctx.textBaseline = 'alphabetic';
    ctx.lineJoin = 'round';
    for (let k = scene.maps.length - 1; k >= 0; --k) {
      const m = scene.maps[k];
      for (const [fi, text] of m.lab) {
        const a = anchor(m, fi);
        if (!a) continue;
        const w = ctx.measureText(text).width;
        const x = a.centre ? a.x - w / 2 : a.x;
        const r = { x1: x - 2, y1: a.y - 11, x2: x + w + 2, y2: a.y + 3 };
        if (r.x1 < 0 || r.y1 < 0 || r.x2 > V.w || r.y2 > V.h) continue;
        if (placed.some((q) => r.x1 < q.x2 && q.x1 < r.x2 && r.y1 < q.y2 && q.y1 < r.y2)) continue;
        placed.push(Object.assign(r, { map: m.name, fi, text }));
        ctx.lineWidth = 3;
        ctx.strokeStyle = 'rgba(255,255,255,0.9)';
        ctx.strokeText(text, x, a.y);
        ctx.fillStyle = '#111';
        ctx.fillText(text, x, a.y);
      }
    }
  }

  for (const m of scene.maps) drawMap(m);
  drawMarks(1, '#00a2e8', 3);
  drawMarks(2, '#e60000', 4);
  drawLabels();
  // Milliseconds from the page's navigation start until it was drawn.
  const drawnAt = performance.now();

  // ---- picking: the nearest object within a few pixels; points before lines before
  // areas, whatever lies on top; an area counts when the click is inside it.

  function segDist(px, py, ax, ay, bx, by) {
    const dx = bx - ax, dy = by - ay;
    const len = dx * dx + dy * dy;
    let t = len ? ((px - ax) * dx + (py - ay) * dy) / len : 0;
    t = Math.max(0, Math.min(1, t));
    return Math.hypot(px - ax - t * dx, py - ay - t * dy);
  }
  function ringDist(x, y, r, closed) {
    let d = Infinity;
    const n = r.length;
    for (let i = 0; i + 3 < n; i += 2) d = Math.min(d, segDist(x, y, r[i], r[i + 1], r[i + 2], r[i + 3]));
    if (closed && n >= 4) d = Math.min(d, segDist(x, y, r[n - 2], r[n - 1], r[0], r[1]));
    if (n === 2) d = Math.hypot(x - r[0], y - r[1]);
    return d;
  }
  function inside(x, y, r) {
    let c = false;
    for (let i = 0, j = r.length - 2; i < r.length; j = i, i += 2) {
      const yi = r[i + 1], yj = r[j + 1];
      if ((yi > y) !== (yj > y) && x < ((r[j] - r[i]) * (y - yi)) / (yj - yi) + r[i]) c = !c;
    }
    return c;
  }
  function ringArea(r) {
    let a = 0;
    for (let i = 0, j = r.length - 2; i < r.length; j = i, i += 2) a += (r[j] + r[i]) * (r[j + 1] - r[i + 1]);
    return Math.abs(a / 2);
  }
  // Rank, distance, size: the smaller wins in that order.
  function better(a, b) {
    if (!b) return true;
    if (a.rank !== b.rank) return a.rank < b.rank;
    if (a.d !== b.d) return a.d < b.d;
    return a.size < b.size;
  }
  // Every object within reach of the point.
  function hitsAt(x, y) {
    const out = [];
    for (let k = scene.maps.length - 1; k >= 0; --k) {
      const m = scene.maps[k];
      const p = m.pts;
      for (let i = 0; i < p.length; i += 5) {
        const d = Math.hypot(x - p[i + 3], y - p[i + 4]);
        if (d <= TOLERANCE + m.r) out.push({ rank: 0, d, size: 0, m: m.m, map: m.name, fi: p[i], eco: p[i + 1] });
      }
      for (const o of m.objs) {
        let d = Infinity, size = 0;
        if (o[3] === 2) {
          let edge = Infinity, inHole = false;
          const inOuter = o[4].length && inside(x, y, o[4]);
          for (let r = 4; r < o.length; ++r) {
            if (!o[r].length) continue;
            edge = Math.min(edge, ringDist(x, y, o[r], true));
            if (r > 4 && inside(x, y, o[r])) inHole = true;
          }
          d = inOuter && !inHole ? 0 : edge;
          size = o[4].length ? ringArea(o[4]) : 0;
        } else {
          d = ringDist(x, y, o[4], false);
        }
        if (d <= TOLERANCE) out.push({ rank: o[3], d, size, m: m.m, map: m.name, fi: o[0], eco: o[1] });
      }
    }
    return out;
  }
  function pickAt(x, y) {
    let best = null;
    for (const c of hitsAt(x, y)) if (better(c, best)) best = c;
    return best;
  }

  // ---- hooks for tests and tools: where an object can be clicked --------------------

  function entries(name, eco) {
    const m = scene.maps.find((q) => q.name === name);
    if (!m) return [];
    const out = [];
    for (let i = 0; i < m.pts.length; i += 5) {
      if (eco === undefined || String(m.pts[i + 1]) === String(eco)) {
        out.push({ m, fi: m.pts[i], eco: m.pts[i + 1], flags: m.pts[i + 2], kind: 0, rings: [[m.pts[i + 3], m.pts[i + 4]]] });
      }
    }
    for (const o of m.objs) {
      if (eco === undefined || String(o[1]) === String(eco)) {
        out.push({ m, fi: o[0], eco: o[1], flags: o[2], kind: o[3], rings: o.slice(4) });
      }
    }
    return out;
  }
  function candidates(e) {
    const out = [];
    const r = e.rings[0];
    if (!r || !r.length) return out;
    for (const f of [0.25, 0.5, 0.75, 0, 1]) {
      for (let i = 0; i + 3 < r.length; i += 2) {
        out.push([r[i] + (r[i + 2] - r[i]) * f, r[i + 1] + (r[i + 3] - r[i + 1]) * f]);
      }
    }
    if (r.length === 2) out.push([r[0], r[1]]);
    if (e.kind === 2) {
      let x1 = Infinity, y1 = Infinity, x2 = -Infinity, y2 = -Infinity;
      for (let i = 0; i < r.length; i += 2) {
        x1 = Math.min(x1, r[i]); x2 = Math.max(x2, r[i]);
        y1 = Math.min(y1, r[i + 1]); y2 = Math.max(y2, r[i + 1]);
      }
      const inner = [];
      for (let i = 1; i < 12; ++i) for (let j = 1; j < 12; ++j) {
        const x = x1 + ((x2 - x1) * i) / 12, y = y1 + ((y2 - y1) * j) / 12;
        if (inside(x, y, r)) inner.push([x, y]);
      }
      out.unshift(...inner);
    }
    return out;
  }
  function spot(name, eco) {
    for (const e of entries(name, eco)) {
      for (const [x, y] of candidates(e)) {
        if (x < 2 || y < 2 || x > V.w - 2 || y > V.h - 2) continue;
        const hit = pickAt(x, y);
        if (hit && hit.map === name && hit.fi === e.fi) return { x, y, fi: e.fi, eco: e.eco };
      }
    }
    return null;
  }
  function bbox(e) {
    let x1 = Infinity, y1 = Infinity, x2 = -Infinity, y2 = -Infinity;
    for (const r of e.rings) for (let i = 0; i < r.length; i += 2) {
      x1 = Math.min(x1, r[i]); x2 = Math.max(x2, r[i]);
      y1 = Math.min(y1, r[i + 1]); y2 = Math.max(y2, r[i + 1]);
    }
    return { x1, y1, x2, y2 };
  }
  window.evidorMap = {
    view: V,
    mode,
    drawnAt,
    // Which of the pages the host wrote this is (how often it drew the map).
    drawing: Number(box.dataset.drawing || 0),
    pickAt,
    hitsAt,
    spot,
    // The drawn objects of a map: [{eco, fi, kind, selected, current}].
    objects: (name) => entries(name).map((e) => ({ eco: String(e.eco), fi: e.fi, kind: e.kind,
      selected: !!(e.flags & 1), current: !!(e.flags & 2) })),
    // The marked objects: [eco, lies whole in the window].
    highlighted: () => {
      const out = [];
      for (const m of scene.maps) {
        for (const e of entries(m.name)) {
          if (!(e.flags & 3)) continue;
          const b = bbox(e);
          out.push([String(e.eco), b.x1 >= 0 && b.y1 >= 0 && b.x2 <= V.w && b.y2 <= V.h]);
        }
      }
      return out;
    },
    // The labels placed: map, object, text and the box they take.
    labels: () => placed.map((l) => ({ map: l.map, fi: l.fi, text: l.text, box: [l.x1, l.y1, l.x2, l.y2] })),
  };

  // ---- mouse -------------------------------------------------------------------------

  let down = null, moved = false, swallow = false, rect = null;
  box.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    down = at(e);
    moved = false;
    rect = null;
    e.preventDefault();
  });
  window.addEventListener('mousemove', (e) => {
    if (!down) return;
    const p = at(e), dx = p.x - down.x, dy = p.y - down.y;
    if (!moved && Math.abs(dx) + Math.abs(dy) < 5) return;
    moved = true;
    if (e.shiftKey || rect) {
      if (!rect) {
        rect = document.createElement('div');
        rect.className = 'zoombox';
        box.appendChild(rect);
      }
      Object.assign(rect.style, { left: Math.min(p.x, down.x) + 'px', top: Math.min(p.y, down.y) + 'px',
        width: Math.abs(dx) + 'px', height: Math.abs(dy) + 'px' });
    } else {
      canvas.style.transform = 'translate(' + dx + 'px,' + dy + 'px)';
    }
  });
  window.addEventListener('mouseup', (e) => {
    if (!down) return;
    const p = at(e), d = down;
    down = null;
    if (!moved) return;
    moved = false;
    swallow = true;
    setTimeout(() => { swallow = false; }, 0);
    if (rect) {
      const a = toMap(d), b = toMap(p);
      go('rect;' + a.x + ';' + a.y + ';' + b.x + ';' + b.y);
    } else {
      go('view;' + (V.cx - (p.x - d.x) * V.upp) + ';' + (V.cy + (p.y - d.y) * V.upp) + ';' + V.upp);
    }
  });
  box.addEventListener('click', (e) => {
    if (swallow) return;
    const p = at(e);
    const hit = pickAt(p.x, p.y);
    const verb = mode === 'info' ? 'ident;' : 'obj;';
    go(hit ? verb + hit.m + ';' + hit.fi : verb + 'none');
  });
  window.addEventListener('click', (e) => {
    const t = e.target;
    if (swallow && !(t && t.dataset && t.dataset.host)) { e.stopPropagation(); e.preventDefault(); }
  }, true);
  box.addEventListener('wheel', (e) => {
    e.preventDefault();
    const p = at(e), c = toMap(p), u = V.upp * (e.deltaY < 0 ? 0.5 : 2);
    // The drawn map scaled about the cursor at once, until the new page comes.
    canvas.style.transformOrigin = p.x + 'px ' + p.y + 'px';
    canvas.style.transform = 'scale(' + (V.upp / u) + ')';
    go('view;' + (c.x - (p.x - V.w / 2) * u) + ';' + (c.y + (p.y - V.h / 2) * u) + ';' + u);
  }, { passive: false });

  // The cursor's coordinates in the view's system.
  const coords = document.getElementById('coords');
  const decimals = Number(box.dataset.decimals || 2);
  box.addEventListener('mousemove', (e) => {
    if (!coords) return;
    const c = toMap(at(e));
    coords.textContent = 'X: ' + c.x.toFixed(decimals) + '  Y: ' + c.y.toFixed(decimals);
  });
  box.addEventListener('mouseleave', () => { if (coords) coords.textContent = ''; });

  // ---- scale bar: a round length of about a hundred pixels ---------------------------

  const bar = document.getElementById('scalebar');
  if (bar) {
    const unit = box.dataset.unit || 'm';
    const want = V.upp * 100;
    const step = Math.pow(10, Math.floor(Math.log10(want)));
    const len = [5, 2, 1].map((k) => k * step).find((l) => l <= want) || step;
    const px = Math.max(1, Math.round(len / V.upp));
    let text;
    if (unit === 'm') text = len >= 1000 ? (len / 1000) + ' km' : (len < 1 ? len.toPrecision(1) : len) + ' m';
    else text = (len < 1 ? len.toPrecision(1) : len) + ' ' + unit;
    bar.querySelector('.line').style.width = px + 'px';
    bar.querySelector('.text').textContent = text;
  }

  // ---- layer list: visibility boxes and label attributes -----------------------------

  for (const cb of document.querySelectorAll('#layerlist input[type=checkbox][data-m]')) {
    cb.addEventListener('change', () => go('vis;' + cb.dataset.m + ';' + (cb.checked ? 1 : 0)));
  }
  for (const sel of document.querySelectorAll('#layerlist select[data-m]')) {
    sel.addEventListener('change', () => go('label;' + sel.dataset.m + ';' + sel.value));
  }

  // ---- the map area follows the window's size ----------------------------------------

  function fit() {
    const r = box.getBoundingClientRect(), w = Math.round(r.width), h = Math.round(r.height);
    if (w > 0 && h > 0 && (Math.abs(w - V.w) > 2 || Math.abs(h - V.h) > 2)) go('size;' + w + ';' + h);
  }
  let timer = 0;
  window.addEventListener('resize', () => { clearTimeout(timer); timer = setTimeout(fit, 250); });
  fit();
})();
