// Benchmark: the list page of large generated inventories in the reference host, against
// the same page file from a plain static file server, in one run.
//   node e2e/page_bench.js [build dir] [objects ...]      (default 20000 100000 1000000)
// For each inventory: click -> first rows painted and click -> page loaded through the
// desk, the same two figures for the page file served by a plain node http server
// (top-level tab, the browser's own floor), the ratios desk / plain, and the host's peak
// memory. A page the browser has not loaded within PAGE_BENCH_LOAD_LIMIT seconds (default
// 240) is reported as such on both sides.
'use strict';
const path = require('node:path');
const fs = require('node:fs');
const http = require('node:http');
const { execFileSync } = require('node:child_process');
const args = process.argv.slice(2);
process.env.EVIDOR_BUILD_DIR = path.resolve(args[0] || path.join(__dirname, '..', 'build'));
const SIZES = args.length > 1 ? args.slice(1).map(Number) : [20000, 100000, 1000000];
const LOAD_LIMIT = Number(process.env.PAGE_BENCH_LOAD_LIMIT || 240) * 1000;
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

// Polls a value the watcher sets in a frame (`target` gives the frame anew each time, as
// the frame may be replaced) or in a tab; 0 when it did not come within `timeout`.
async function waitIn(target, name, timeout) {
  const end = Date.now() + timeout;
  for (;;) {
    const where = typeof target === 'function' ? await target() : target;
    const v = await where.evaluate((n) => window[n] || 0, name).catch(() => 0);
    if (v) return v;
    if (Date.now() > end) return 0;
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

// The host's peak resident memory so far (kB).
function peakMemory(pid) {
  const m = /VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
  return m ? Number(m[1]) : 0;
}

async function measure(objects) {
  const host = await Host.start();
  let server;
  try {
    await host.page.context().addInitScript(watchRows);
    await host.mapFrame();
    // The demo inventory grows to `objects` towns; the host reads it anew when the
    // viewer opens.
    const inventory = path.join(host.dir, 'demo', 'Evidor', 'Obce.mdb');
    const have = Number(execFileSync('sqlite3', [inventory, 'SELECT count(*) FROM Objekty']).toString());
    execFileSync('sqlite3', [inventory,
      `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${objects - have}) ` +
      'INSERT INTO Objekty (ECO, [Název], KOD_DRUH, KOD_OKRES, Obyvatel, Rozloha) ' +
      "SELECT 200000 + i, 'Obec ' || i, 1, 'CZ0531', i, 1.5 FROM n"]);

    // When the desk page's busy cursor last went: the page file is whole then.
    await host.page.evaluate(() => {
      let busy = false;
      new MutationObserver(() => {
        const now = document.body.classList.contains('busy');
        if (busy && !now) window.__idle = performance.timeOrigin + performance.now();
        busy = now;
      }).observe(document.body, { attributes: true, attributeFilter: ['class'] });
    });
    // The user's click on the menu item, as the host's page saw it.
    const map = await host.mapFrame();
    await map.locator('[data-menu="Evidory"]').click();
    const item = map.locator('[data-menu="Evidory"] a', { hasText: 'Evidor...' });
    await item.evaluate((a) => a.addEventListener('click', () => {
      window.__click = performance.timeOrigin + performance.now();
    }, { capture: true, once: true }));
    await item.click();
    const click = await waitIn(map, '__click', 10000);
    const deskPaint = (await waitIn(() => host.viewer(), '__rowsPainted', 600000)) - click;
    // Where the time to the first rows went: the frame's navigation began, its first
    // bytes came.
    const steps = await (await host.viewer()).evaluate(() => {
      const n = performance.getEntriesByType('navigation')[0];
      return { nav: performance.timeOrigin, bytes: performance.timeOrigin + (n ? n.responseStart : 0) };
    }).catch(() => ({ nav: 0, bytes: 0 }));
    const loadedAt = await waitIn(() => host.viewer(), '__loaded', LOAD_LIMIT);
    const deskLoad = loadedAt ? loadedAt - click : 0;
    const viewer = await host.viewer();
    const file = decodeURIComponent(new URL(viewer.url()).pathname);
    // The page file is whole once the viewer waits for the user (no busy cursor).
    await host.waitFor(() => host.page.evaluate(() => !document.body.classList.contains('busy')), 600000);
    const bytes = fs.statSync(file).size;
    const written = (await host.page.evaluate(() => window.__idle || 0)) - click;
    const peak = peakMemory(host.proc.pid);
    // The page file as the desk's page was made of it, kept for the plain server; the
    // desk's tab stops loading so that it takes nothing from the plain server's tab.
    const copy = path.join(host.dir, 'plain.htm');
    fs.copyFileSync(file, copy);
    await host.page.goto('about:blank');

    server = await plainServer(copy);
    const tab = await host.page.context().newPage();
    const start = Date.now();
    await tab.goto(`http://127.0.0.1:${server.address().port}/plain.htm`, { waitUntil: 'commit' });
    const plainPaint = (await waitIn(tab, '__rowsPainted', 600000)) - start;
    const plainLoadedAt = await waitIn(tab, '__loaded', LOAD_LIMIT);
    const plainLoad = plainLoadedAt ? plainLoadedAt - start : 0;
    await tab.close();
    return { objects, bytes, written, frameNav: steps.nav - click, frameBytes: steps.bytes - click, deskPaint, deskLoad, plainPaint, plainLoad, peak };
  } finally {
    if (server) server.close();
    await host.stop();
  }
}

(async () => {
  const s = (ms) => (ms ? `${(ms / 1000).toFixed(2)} s` : `> ${LOAD_LIMIT / 1000} s`);
  const ratio = (a, b) => (a && b ? (a / b).toFixed(2) : '-');
  for (const objects of SIZES) {
    const r = await measure(objects);
    console.log(`Seznam ${r.objects} objektů, stránka ${(r.bytes / 1e6).toFixed(1)} MB, ` +
      `špička paměti hostitele ${(r.peak / 1024).toFixed(0)} MB`);
    console.log(`  click -> page file written:  desk ${s(r.written)}; frame navigation ${s(r.frameNav)},` +
      ` its first bytes ${s(r.frameBytes)}`);
    console.log(`  click -> first rows painted: desk ${s(r.deskPaint)}, plain server ${s(r.plainPaint)},` +
      ` ratio ${ratio(r.deskPaint, r.plainPaint)}`);
    console.log(`  click -> page loaded:        desk ${s(r.deskLoad)}, plain server ${s(r.plainLoad)},` +
      ` ratio ${ratio(r.deskLoad, r.plainLoad)}`);
  }
})().catch((e) => { console.error(e); process.exit(1); });
