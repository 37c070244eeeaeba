// The bridge the desk adds to every page a web-browser control shows (never to the page
// file). It reports clicks on links and form submissions to the program, tells the desk
// page which page version it shows, and forwards Esc. Called with the window, the
// control's name and the page version. ASCII only: pages come in any single-byte code page.
(function (W, C, V) {
  'use strict';
  var P = window.parent !== window ? window.parent : null;
  var desk = null;
  var frame = null;
  try {
    desk = P && P.evidorDesk;
    frame = window.frameElement;
  } catch (e) {
    desk = null;
  }

  // The page as it stands: every element of its forms.
  function snap() {
    var out = [];
    var all = document.querySelectorAll('input,select,textarea,button');
    for (var i = 0; i < all.length; i++) {
      var e = all[i];
      out.push({
        n: e.name || '',
        i: e.id || '',
        k: e.type || e.tagName.toLowerCase(),
        v: e.value == null ? '' : String(e.value),
        c: !!e.checked
      });
    }
    return out;
  }

  // Values the program set; a new page is shown by the desk page, never from here.
  function apply(r) {
    if (!r) return;
    (r.set || []).forEach(function (p) {
      var e = document.getElementsByName(p[0])[0] || document.getElementById(p[0]);
      if (e) e.value = p[1];
    });
    if (desk && desk.answer) desk.answer(frame, r);
  }

  function send(m) {
    m.w = W;
    m.c = C;
    m.v = V;
    return fetch('/__desk/event', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(m)
    }).then(function (r) {
      return r.status === 200 ? r.json() : null;
    }).then(apply, function () {});
  }

  // The busy cursor: a clear sheet over the page that shows the wait cursor while the
  // program is busy and lets everything through otherwise. Only the sheet changes, so a
  // page of tens of thousands of rows is not styled again when the program starts or
  // ends an operation.
  var sheet = document.createElement('div');
  sheet.setAttribute('data-evidor', 'busy');
  sheet.style.cssText = 'position:fixed;left:0;top:0;right:0;bottom:0;margin:0;padding:0;' +
    'border:0;background:transparent;z-index:2147483647;cursor:wait;pointer-events:none';
  document.documentElement.appendChild(sheet);
  function busy(on) {
    sheet.style.pointerEvents = on ? 'auto' : 'none';
  }
  window.evidorBusy = busy;
  busy(!!(desk && desk.busy));

  // A click on the sheet goes to what lies under it, as it would without the sheet: the
  // program takes the link when it is done.
  function under(e) {
    var all = document.elementsFromPoint(e.clientX, e.clientY);
    for (var i = 0; i < all.length; i++) if (all[i] !== sheet) return all[i];
    return null;
  }
  document.addEventListener('click', function (e) {
    if (e.target === sheet) {
      e.preventDefault();
      e.stopImmediatePropagation();
      var u = under(e);
      if (u) {
        u.dispatchEvent(new MouseEvent('click', {
          bubbles: true, cancelable: true, view: window, detail: e.detail,
          screenX: e.screenX, screenY: e.screenY, clientX: e.clientX, clientY: e.clientY,
          ctrlKey: e.ctrlKey, shiftKey: e.shiftKey, altKey: e.altKey, metaKey: e.metaKey,
          button: e.button, buttons: e.buttons
        }));
      }
      return;
    }
    var t = e.target;
    var a = t && t.closest ? t.closest('a[href],area[href]') : null;
    if (!a) return;
    e.preventDefault();
    if (desk) desk.clicked();
    var t0 = performance.now();
    send({ t: 'click', href: a.getAttribute('href'), doc: snap() });
    if (desk && desk.mark) desk.mark.bridge = performance.now() - t0;
  }, true);

  document.addEventListener('auxclick', function (e) {
    var t = e.target;
    if (t && t.closest && t.closest('a[href],area[href]')) e.preventDefault();
  }, true);

  document.addEventListener('submit', function (e) {
    e.preventDefault();
    var s = e.submitter;
    send({ t: 'submit', doc: snap(), sub: (s && s.name) || '' });
  }, true);

  HTMLFormElement.prototype.submit = function () {
    send({ t: 'submit', doc: snap(), sub: '' });
  };

  // Esc belongs to the desk: to the window on top, or to the long operation running.
  function key(e) {
    if (e.key === 'Escape' && P && P.evidorKey) P.evidorKey(e);
  }
  document.addEventListener('keydown', key, true);
  document.addEventListener('keyup', key, true);

  // The desk checks at once that this is the page the control must show.
  if (desk && desk.shown) desk.shown(frame, V);

  addEventListener('load', function () {
    if (!desk) return;
    var t = {};
    var n = performance.getEntriesByType('navigation')[0];
    var o = performance.timeOrigin - P.performance.timeOrigin;
    if (n) {
      t.request = o + n.requestStart;
      t.response = o + n.responseEnd;
      t.ready = o + n.domContentLoadedEventEnd;
      (n.serverTiming || []).forEach(function (x) {
        if (x.name === 'desk') t.server = x.duration;
      });
    }
    desk.loaded(W, V, t);
  });
})
