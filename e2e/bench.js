// Benchmark: from a click on a link of a 200-row list page to the next page shown in
// Chromium, and the desk's own share of it (bridge, server, desk page and the page's
// bytes arriving) as against Chromium's parsing, layout and painting.
//   node e2e/bench.js [build dir] [rounds]
'use strict';
const path = require('node:path');
process.env.EVIDOR_BUILD_DIR = path.resolve(process.argv[2] || path.join(__dirname, '..', 'build'));
const rounds = Number(process.argv[3] || 40);
const { Desk, cp1250 } = require('./lib/harness');

function listPage(rows) {
  let s = '<html><head><meta content="text/html; charset=windows-1250"><title>Evidor</title>' +
    '<style>td{font:8pt Tahoma;border-bottom:1px solid #ccc}</style></head><body>' +
    '<table width="100%"><tr><td><a href="sort;ID">ID</a></td><td><a href="sort;Název">Název</a></td>' +
    '<td><a href="sort;Druh">Druh</a></td><td>Ulice</td><td>Stav</td><td></td></tr>';
  for (let i = 1; i <= rows; i++) {
    s += `<tr><td align="center"><a href="record;${i}">${i}</a></td><td>Dopravní značka č. ${i}</td>` +
      `<td>B${i % 30} – Zákaz vjezdu všech vozidel</td><td>Husova ${i}, Žďár</td>` +
      `<td>${i % 3 ? 'vyhovující' : 'poškozená'}</td><td><a href="mapa;${i}" title="zobrazit v mapě"><b>M</b></a></td></tr>`;
  }
  return s + '</table></body></html>';
}

const median = (a) => { const b = [...a].sort((x, y) => x - y); return b[Math.floor(b.length / 2)]; };

(async () => {
  const desk = await Desk.start();
  try {
    const file = desk.file('Tisk.htm', cp1250(listPage(200)));
    desk.send({ cmd: 'pages', file, count: rounds + 1, allow: [] });
    for (let i = 0; i <= rounds; i++) {
      await desk.page.waitForFunction((n) => {
        const f = document.querySelector('iframe[name="WebBrowser1"]');
        try { return window.evidorDesk.runs.length >= n && f.contentDocument.readyState === 'complete' &&
          f.contentWindow.location.search === new URL(f.dataset.url, location.href).search &&
          f.contentDocument.querySelectorAll('a[href^="record;"]').length === 200; } catch { return false; }
      }, i, { timeout: 10000 });
      if (i === rounds) break;
      await desk.frame().locator(`a[href="record;${(i % 200) + 1}"]`).click();
      await desk.next((m) => m.done === 'page');
    }
    const runs = await desk.page.evaluate(() => window.evidorDesk.runs);
    const total = runs.map((r) => r.shown - r.click);
    const own = runs.map((r) => r.response - r.click);
    const toState = runs.map((r) => r.state - r.click);
    const serve = runs.map((r) => r.response - r.request);
    const browser = runs.map((r) => r.shown - r.response);
    const server = runs.map((r) => r.server || 0);
    const render = runs.map((r) => r.render || 0);
    const bridge = runs.map((r) => r.bridge || 0);
    const f = (x) => x.toFixed(1);
    console.log(`rounds ${runs.length}, 200-row list page (${Math.round(listPage(200).length / 1024)} KiB)`);
    console.log(`click -> next page shown: median ${f(median(total))} ms`);
    console.log(`  desk's own (click -> page bytes in): median ${f(median(own))} ms` +
      ` [click -> desk page told ${f(median(toState))} ms, page request -> bytes ${f(median(serve))} ms]`);
    console.log(`  Chromium (parse, layout, paint): median ${f(median(browser))} ms`);
    console.log(`  the desk's code itself: serving the page ${median(server).toFixed(2)} ms, drawing the` +
      ` desk state ${f(median(render))} ms, bridge ${f(median(bridge))} ms`);
  } finally {
    await desk.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });
