// Benchmark: the reference host's map window with 100,000 points, in Chromium.
//   node e2e/map_bench.js [build dir] [rounds]
// Writes a sample installation with a synthetic inventory of 20,000 objects and a map of
// 100,000 points named after it (the first 20,000 carry the inventory's numbers), starts
// the host on it and measures, each against its limit:
//   draw        the map frame's navigation start → the page drawn (limit 1 s)
//   pan, zoom   mouse released / wheel turned → the new page drawn (limit 200 ms)
//   pick        a click on one of the points → the page showing it current (200 ms)
//   map all     "zobrazit v mapě" of the 20,000-row list → the map showing them (1 s)
//   map row     a row's map icon → the map showing that object (1 s)
// each split into the way to the new page's navigation (host and desk) and the page's own
// drawing; "total" ends with the frame's load event. Every action is the user's own input:
// the mouse pressed where the link or the point lies, found before the clock starts.
//   host memory the host's peak resident memory (VmHWM) over the whole run (limit 256 MB)
// and, per action, how many pages the host wrote for it ("redraws") and how long the
// page it shows is.
// Times are medians of the rounds; the machine may be busy, so read the ratios.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const readline = require('node:readline');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const build = path.resolve(process.argv[2] || path.join(__dirname, '..', 'build'));
const rounds = Number(process.argv[3] || 10);
process.env.EVIDOR_BUILD_DIR = build;
const { Host, LAUNCH_FLAGS } = require('./lib/harness');
const { chromium } = require('playwright-core');

const POINTS = 100000;
const RECORDS = 20000;
// The host with the map of 100,000 points and the viewer on the 20,000 records.
const MEMORY_LIMIT_MB = 256;
const median = (a) => { const b = [...a].sort((x, y) => x - y); return b[Math.floor(b.length / 2)]; };

function writeMap(file) {
  // A town of 10 × 10 km; a fixed generator (mulberry32), so that every run draws the
  // same map.
  let seed = 12345;
  const rnd = () => {
    seed = (seed + 0x6D2B79F5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const out = fs.createWriteStream(file);
  const parts = ['{"type":"FeatureCollection","features":[\n'];
  for (let i = 1; i <= POINTS; i++) {
    const eco = i <= RECORDS ? 100000 + i : 200000 + i;
    parts.push(`${i > 1 ? ',\n' : ''}{"type":"Feature","properties":{"ECO":${eco}},"geometry":` +
      `{"type":"Point","coordinates":[${(10000 + rnd() * 10000).toFixed(2)},${(20000 + rnd() * 10000).toFixed(2)}]}}`);
  }
  parts.push('\n]}\n');
  out.end(parts.join(''));
  return new Promise((resolve) => out.on('finish', resolve));
}

class BenchHost extends Host {
  async init(dir, map) {
    this.dir = dir;
    this.stderr = '';
    this.proc = spawn(path.join(build, 'evidor'), ['--map', map, '--no-browser'],
      { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, EVIDOR_REGISTRY_DIR: dir } });
    this.proc.stderr.on('data', (b) => { this.stderr += b; });
    this.address = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no address\n' + this.stderr)), 120000);
      readline.createInterface({ input: this.proc.stdout }).on('line', (line) => {
        if (line.startsWith('Evidor: ')) { clearTimeout(timer); resolve(line.slice(8)); }
      });
    });
    this.browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: LAUNCH_FLAGS });
    this.page = await (await this.browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
    // Every load of a frame, stamped in the page's clock (ms since the epoch).
    await this.page.addInitScript(() => {
      window.frameLoads = [];
      document.addEventListener('load', (e) => {
        if (e.target && e.target.tagName === 'IFRAME') window.frameLoads.push(Date.now());
      }, true);
    });
    await this.page.goto(this.address);
  }

  // The map page once drawn for the map area's present size.
  async settled() {
    return this.waitFor(async () => {
      const f = await this.mapFrame();
      return (await f.evaluate(() => document.readyState === 'complete' && !!window.evidorMap &&
        Math.abs(document.getElementById('map').getBoundingClientRect().width - window.evidorMap.view.w) <= 2)) ? f : null;
    }, 60000);
  }

  // Runs `step` and waits until the map page satisfies `done`; the time from the step's
  // start to the load of that page.
  async timed(step, done, arg) {
    const before = await (await this.mapFrame()).evaluate(() => window.evidorMap.drawing).catch(() => NaN);
    const t0 = Date.now();
    await step();
    await this.waitFor(async () => {
      const f = await this.mapFrame();
      return f.evaluate(done, arg).catch(() => false);
    }, 60000);
    const loads = await this.page.evaluate(() => window.frameLoads);
    const last = loads.filter((t) => t >= t0).pop();
    // Where the time went: until the new page's navigation began (host and desk), and
    // from then until its script had drawn the map (the page itself).
    const f = await this.mapFrame();
    const p = await f.evaluate(() => ({ origin: performance.timeOrigin, drawn: window.evidorMap.drawnAt,
      drawing: window.evidorMap.drawing, bytes: document.documentElement.outerHTML.length }));
    // How many pages the host wrote for the action (the page shown is the last of them).
    return { total: last === undefined ? NaN : last - t0, nav: p.origin - t0, drawn: p.drawn,
      redraws: p.drawing - before, bytes: p.bytes };
  }

  // A click on a link as the user makes it: the mouse pressed where the link lies (found
  // beforehand, so that the test tool's search of a long page is not timed).
  async pointAt(link) {
    await link.scrollIntoViewIfNeeded();
    const b = await link.boundingBox();
    return () => this.page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
  }

  peakMemoryMB() {
    const s = fs.readFileSync(`/proc/${this.proc.pid}/status`, 'utf8');
    return Number(/VmHWM:\s+(\d+) kB/.exec(s)[1]) / 1024;
  }
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'evidor-map-bench-'));
  const host = new BenchHost();
  try {
    console.error(`Zapisuji instalaci s evidencí ${RECORDS} objektů a mapu ${POINTS} bodů…`);
    execFileSync(path.join(build, 'evidor-samples'), ['--synthetic', String(RECORDS), dir]);
    const map = path.join(dir, 'Mapy', `Synteticka${RECORDS}.geojson`);
    fs.mkdirSync(path.dirname(map), { recursive: true });
    await writeMap(map);
    await host.init(dir, map);
    const f0 = await host.settled();
    const draw = await f0.evaluate(() => window.evidorMap.drawnAt);
    const firstPage = await f0.evaluate(() => document.documentElement.outerHTML.length);
    const drawn = await f0.evaluate(() => window.evidorMap.objects(document.querySelector('#layerlist .layer').dataset.map).length);
    const bytes = fs.statSync(path.join(path.dirname(decodeURIComponent(new URL((await host.mapFrame()).url()).pathname)), 'mapa.htm')).size;

    const pans = [];
    const zooms = [];
    for (let i = 0; i < rounds; i++) {
      let f = await host.settled();
      const cx = await f.evaluate(() => window.evidorMap.view.cx);
      const box = await f.locator('#map').boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await host.page.mouse.move(x, y);
      await host.page.mouse.down();
      await host.page.mouse.move(x + 60, y + 30, { steps: 4 });
      pans.push(await host.timed(() => host.page.mouse.up(),
        (old) => window.evidorMap && window.evidorMap.view.cx !== old && document.readyState === 'complete', cx));
      f = await host.settled();
      const upp = await f.evaluate(() => window.evidorMap.view.upp);
      await host.page.mouse.move(x, y);
      zooms.push(await host.timed(() => host.page.mouse.wheel(0, i % 2 ? 100 : -100),
        (old) => window.evidorMap && window.evidorMap.view.upp !== old && document.readyState === 'complete', upp));
    }

    // A click on a point of the 100,000 picks it.
    const target = await (await host.settled()).evaluate(() => {
      const o = window.evidorMap.objects(document.querySelector('#layerlist .layer').dataset.map);
      // One with a record, so that the viewer opens it below.
      const withRecord = o.filter((x) => Number(x.eco) <= 120000);
      // From the middle of the list on, the first that lies in the window and is not
      // covered (after an odd number of rounds the view is zoomed in).
      const name = document.querySelector('#layerlist .layer').dataset.map;
      for (let k = 0; k < withRecord.length; k++) {
        const at = window.evidorMap.spot(name, withRecord[(Math.floor(withRecord.length / 2) + k) % withRecord.length].eco);
        if (at) return at;
      }
      return null;
    });
    if (!target) throw new Error('no point with a record can be clicked');
    const box0 = await (await host.mapFrame()).locator('#map').boundingBox();
    const pick = await host.timed(() => host.page.mouse.click(box0.x + target.x, box0.y + target.y),
      (eco) => new RegExp(`Aktuální objekt: EČO ${eco}\\b`).test(document.getElementById('status').textContent), target.eco);

    // "zobrazit v mapě": the list of the whole inventory, then all its objects, then one row.
    await host.settled();
    await host.redrawn(async () => (await host.mapFrame()).locator('.tools a[href="zoom;all"]').click());
    await host.settled();
    await host.menu('Evidor...');
    // The picked object's record first; its list from there.
    await host.shown(/PODROBNÝ VÝPIS/, undefined, 120000);
    const detail = await host.viewer();
    const detailUrl = detail.url();
    await detail.locator('a[href="record;"]').first().click();
    await host.shown(/SEZNAM/, detailUrl, 120000);
    const viewer = await host.viewer();
    // The whole list in, so that the clicks measure the map and not the list's loading.
    await host.waitFor(async () => viewer.evaluate(() => document.readyState === 'complete' &&
      !!document.querySelector('a[href="mapa;100005"]')), 300000);
    const all = await host.timed(await host.pointAt(viewer.locator('a[href="mapa;"]').first()),
      () => document.readyState === 'complete' &&
        /Vybráno: 20000 \| Aktuální objekt/.test(document.getElementById('status').textContent));
    // Every selected object is drawn marked, also where another point hides it.
    const marked = await (await host.mapFrame()).evaluate(() => window.evidorMap.highlighted());
    if (new Set(marked.map(([eco]) => eco)).size !== RECORDS) {
      throw new Error(`${marked.length} objects marked of the ${RECORDS} selected`);
    }
    const row = await host.timed(await host.pointAt(viewer.locator('a[href="mapa;100005"]').first()),
      () => document.readyState === 'complete' &&
        /Vybráno: 1 \| Aktuální objekt: EČO 100005/.test(document.getElementById('status').textContent));
    const memory = host.peakMemoryMB();

    const med = (runs) => Object.fromEntries(['total', 'nav', 'drawn', 'redraws', 'bytes']
      .map((k) => [k, median(runs.map((r) => r[k]))]));
    const report = [
      ['map drawn after its navigation start', { total: draw, nav: 0, drawn: draw, redraws: 1, bytes: firstPage }, 1000],
      [`pan redrawn (median of ${rounds})`, med(pans), 200],
      [`zoom redrawn (median of ${rounds})`, med(zooms), 200],
      ['a click picks a point (pan\'s limit)', pick, 200],
      [`"zobrazit v mapě" of ${RECORDS} objects`, all, 1000],
      ["a row's map icon", row, 1000],
    ];
    console.log(`Mapa ${POINTS} bodů: nakresleno ${drawn} značek (stránka ${(bytes / 1e6).toFixed(1)} MB)`);
    console.log(`${''.padEnd(40)} ${'total'.padStart(7)} ${'→nav'.padStart(7)} ${'drawn'.padStart(7)}  limit  ratio` +
      `  redraws    page`);
    for (const [what, t, limit] of report) {
      console.log(`${what.padEnd(40)} ${t.total.toFixed(0).padStart(7)} ${t.nav.toFixed(0).padStart(7)} ` +
        `${t.drawn.toFixed(0).padStart(7)}  ${String(limit).padStart(5)}  ${(t.total / limit).toFixed(2)}` +
        `  ${String(t.redraws).padStart(7)}  ${(t.bytes / 1e3).toFixed(0).padStart(4)} kB`);
    }
    console.log('(ms; →nav: from the action to the new page\'s navigation, host and desk; ' +
      'drawn: from there until the page had drawn the map; redraws: pages the host wrote for the action)');
    console.log(`host peak memory (VmHWM) ${memory.toFixed(0)} MB  limit ${MEMORY_LIMIT_MB} MB  ratio ` +
      `${(memory / MEMORY_LIMIT_MB).toFixed(2)}`);
  } finally {
    await host.stop().catch(() => {});
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => { console.error(e); process.exit(1); });
