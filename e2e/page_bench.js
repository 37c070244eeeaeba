// Benchmark: a list page of a large inventory in the reference host, against the same
// page file from a plain static file server, in one run.
//   node e2e/page_bench.js [build dir] [objects]
// Prints click -> first rows painted and click -> page loaded through the desk, the same
// two figures for the page file served by a plain node http server (top-level tab, the
// browser's own floor), and the ratios desk / plain.
'use strict';
const path = require('node:path');
const fs = require('node:fs');
const http = require('node:http');
const { execFileSync } = require('node:child_process');
process.env.EVIDOR_BUILD_DIR = path.resolve(process.argv[2] || path.join(__dirname, '..', 'build'));
const OBJECTS = Number(process.argv[3] || 100000);
const { Host } = require('./lib/harness');

// Runs in every frame from its start: the wall-clock time of the first animation frame
// that has a record row in the document, and of the load event.
function watchRows() {
  const seen = () => !!document.querySelector('a[href^="record;"]');
  const step = () => {
    if (seen()) {
      // The rows are painted once the frame after the one that found them begins.
      requestAnimationFrame(() => { window.__rowsPainted = performance.timeOrigin + performance.now(); });
      return;
    }
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
  addEventListener('load', () => { window.__loaded = performance.timeOrigin + performance.now(); });
}

async function waitIn(frameOrPage, name, timeout) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await frameOrPage.evaluate((n) => window[n] || 0, name).catch(() => 0);
    if (v) return v;
    if (Date.now() > end) throw new Error(`no ${name} within ${timeout} ms`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// A plain static file server: the file as it is on disk, streamed, with its code page.
function plainServer(file) {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=windows-1250', 'Cache-Control': 'no-store' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

(async () => {
  const host = await Host.start();
  let server;
  try {
    await host.page.context().addInitScript(watchRows);
    await host.mapFrame();
    const inventory = path.join(host.dir, 'demo', 'Evidor', 'Obce.mdb');
    execFileSync('sqlite3', [inventory,
      `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${OBJECTS}) ` +
      'INSERT INTO Objekty (ECO, [Název], KOD_DRUH, KOD_OKRES, Obyvatel, Rozloha) ' +
      "SELECT 200000 + i, 'Obec ' || i, 1, 'CZ0531', i, 1.5 FROM n"]);

    const click = Date.now();
    await host.menu('Evidor...');
    const viewer = await host.viewer();
    const deskPaint = (await waitIn(viewer, '__rowsPainted', 600000)) - click;
    const deskLoad = (await waitIn(viewer, '__loaded', 600000)) - click;
    const file = decodeURIComponent(new URL(viewer.url()).pathname);
    const bytes = fs.statSync(file).size;
    // The page file as the desk's page was made of it, kept for the plain server.
    const copy = path.join(host.dir, 'plain.htm');
    fs.copyFileSync(file, copy);

    server = await plainServer(copy);
    const tab = await host.page.context().newPage();
    const start = Date.now();
    await tab.goto(`http://127.0.0.1:${server.address().port}/plain.htm`, { waitUntil: 'commit' });
    const plainPaint = (await waitIn(tab, '__rowsPainted', 600000)) - start;
    const plainLoad = (await waitIn(tab, '__loaded', 600000)) - start;
    await tab.close();

    const f = (ms) => `${(ms / 1000).toFixed(2)} s`;
    console.log(`Seznam ${OBJECTS} objektů, stránka ${(bytes / 1e6).toFixed(1)} MB`);
    console.log(`click -> first rows painted: desk ${f(deskPaint)}, plain server ${f(plainPaint)},` +
      ` ratio ${(deskPaint / plainPaint).toFixed(2)}`);
    console.log(`click -> page loaded:        desk ${f(deskLoad)}, plain server ${f(plainLoad)},` +
      ` ratio ${(deskLoad / plainLoad).toFixed(2)}`);
  } finally {
    if (server) server.close();
    await host.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });
