// The host's file dialog page: a changed file type is a link the host carries out.
(function () {
  'use strict';
  var select = document.querySelector('select[name="filter"]');
  if (!select) return;
  select.addEventListener('change', function () {
    var a = document.createElement('a');
    a.setAttribute('href', 'filter;' + select.value);
    a.style.display = 'none';
    document.body.appendChild(a);
    a.click();
    a.remove();
  });
})();
