// The whole script of a page the desk no longer has (an old version of a control's
// page): it tells the desk page, which shows the control's current page instead.
(function () {
  'use strict';
  try {
    var desk = window.parent !== window ? window.parent.evidorDesk : null;
    if (desk && desk.shown) desk.shown(window.frameElement, 0);
  } catch (e) {
    // Not inside the desk: nothing to repair.
  }
})();
