// The reference host's map window with a user's own maps in two coordinate systems:
// sign posts in WGS84 (GeoJSON without "crs") over municipalities in S-JTSK (EPSG:5514).
// Picking by geometry, labels, the layer list, identify, the cursor's coordinates, and
// the window that fills the tab and ends the program when it or the tab is closed.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const readline = require('node:readline');
const fs = require('node:fs');
const path = require('node:path');
const { Host } = require('../lib/harness');

const build = process.env.EVIDOR_BUILD_DIR || path.join(__dirname, '..', '..', 'build');

// S-JTSK: a square of 3 km around the square of Čáslav (15.3897 E, 49.9109 N), and one
// more municipality 12 km west of it.
const square = (cx, cy, r) => [[[cx - r, cy - r], [cx + r, cy - r], [cx + r, cy + r], [cx - r, cy + r], [cx - r, cy - r]]];
const OBCE = {
  type: 'FeatureCollection',
  crs: { type: 'name', properties: { name: 'urn:ogc:def:crs:EPSG::5514' } },
  features: [
    { type: 'Feature', properties: { ECO: 1002, NAZEV: 'Čáslav' },
      geometry: { type: 'Polygon', coordinates: square(-676521, -1071504, 1500) } },
    { type: 'Feature', properties: { ECO: 1001, NAZEV: 'Chrudim' },
      geometry: { type: 'Polygon', coordinates: square(-688521, -1071504, 1500) } },
  ],
};
// WGS84: a sign post north-east of the centre and a street section inside Čáslav.
const POSTS = {
  type: 'FeatureCollection',
  features: [
    { type: 'Feature', properties: { ECO: 5005, NAZEV: 'Kutnohorská' },
      geometry: { type: 'Point', coordinates: [15.396, 49.9155] } },
    { type: 'Feature', properties: { ECO: 5001 },
      geometry: { type: 'LineString', coordinates: [[15.378, 49.905], [15.386, 49.9065]] } },
  ],
};

// The host on the demo workspace's inventories with the maps above.
class MapHost extends Host {
  init() {
    return super.init({
      // The demo writes the inventories and the registry with their alias, then ends.
      prepare: async (dir) => {
        const demo = path.join(dir, 'demo');
        await new Promise((resolve, reject) => {
          const p = spawn(path.join(build, 'evidor'), ['demo', demo, '--no-browser'], { stdio: ['ignore', 'pipe', 'pipe'] });
          readline.createInterface({ input: p.stdout }).on('line', (l) => { if (l.startsWith('Evidor: ')) p.kill('SIGTERM'); });
          p.on('exit', resolve);
          p.on('error', reject);
        });
        const maps = path.join(dir, 'mapy');
        fs.mkdirSync(maps);
        fs.writeFileSync(path.join(maps, 'Obce.geojson'), JSON.stringify(OBCE));
        fs.writeFileSync(path.join(maps, 'EvdDopZn.geojson'), JSON.stringify(POSTS));
      },
      args: (dir) => ['--map', path.join(dir, 'mapy', 'Obce.geojson'),
        '--map', path.join(dir, 'mapy', 'EvdDopZn.geojson')],
      env: (dir) => ({ EVIDOR_REGISTRY_DIR: path.join(dir, 'demo') }),
    });
  }
}

let host;
before(async () => {
  host = new MapHost();
  await host.init();
  await host.statusMatching(/Měřítko/);
});
after(async () => { if (host) await host.stop(); });

const map = () => host.mapFrame();
// Runs `fn` in the map page once it is drawn; a page the host replaces meanwhile is
// asked again.
async function inMap(fn, arg) {
  const r = await host.waitFor(async () => {
    const f = await map();
    // Drawn, and for the map area's present size (else the page reports it and is
    // replaced).
    const ready = await f.evaluate(() => document.readyState === 'complete' && !!window.evidorMap &&
      Math.abs(document.getElementById('map').getBoundingClientRect().width - window.evidorMap.view.w) <= 2);
    return ready ? { v: await f.evaluate(fn, arg) } : null;
  });
  return r.v;
}
const spot = (name, eco) => inMap(([n, e]) => window.evidorMap.spot(n, e), [name, eco]);
async function click(at) { await (await map()).locator('#map').click({ position: { x: at.x, y: at.y } }); }

test('the WGS84 post lands inside its S-JTSK municipality; a click on it opens its record', async () => {
  assert.match(await host.status(), /EPSG:5514/);
  const post = await spot('EvdDopZn', 5005);
  assert.ok(post, 'the post is drawn where it can be clicked');
  // The post lies inside the square of Čáslav as drawn, not hundreds of kilometres away.
  const under = await inMap(([x, y]) => window.evidorMap.hitsAt(x, y), [post.x, post.y]);
  assert.deepEqual(under.map((h) => `${h.map} ${h.eco}`).sort(), ['EvdDopZn 5005', 'Obce 1002']);

  await click(post);
  await host.statusMatching(/Aktuální objekt: EČO 5005\b/);
  await host.menu('Evidor...');
  const text = await host.shown(/PODROBNÝ VÝPIS/);
  assert.match(text, /OBEC\s+Čáslav\s+ULICE\s+Kutnohorská/);
  await host.closeViewer();
});

test('labels are drawn from NAZEV of both maps without overlapping', async () => {
  const labels = await inMap(() => window.evidorMap.labels());
  const texts = labels.map((l) => l.text);
  assert.ok(texts.includes('Čáslav') && texts.includes('Chrudim'), JSON.stringify(texts));
  assert.ok(texts.includes('Kutnohorská'), JSON.stringify(texts));
  for (const a of labels) {
    for (const b of labels) {
      const apart = a === b || a.box[2] <= b.box[0] || b.box[2] <= a.box[0] ||
        a.box[3] <= b.box[1] || b.box[3] <= a.box[1];
      assert.ok(apart, `${a.text} over ${b.text}`);
    }
  }
});

test('a line inside a selected area is picked; a click on empty map clears the pick', async () => {
  await click(await spot('Obce', 1002));
  await host.statusMatching(/Vybráno: 1 \| Aktuální objekt: EČO 1002\b/);
  const line = await spot('EvdDopZn', 5001);
  assert.ok(line, 'the section can be clicked');
  // The section lies inside the selected area: the area would take the click without
  // picking by geometry.
  await click(line);
  await host.statusMatching(/Vybráno: 1 \| Aktuální objekt: EČO 5001\b/);

  const empty = await inMap(() => {
    const v = window.evidorMap.view;
    for (let y = 10; y < v.h; y += 20) for (let x = 10; x < v.w; x += 20) {
      if (!window.evidorMap.pickAt(x, y)) return { x, y };
    }
    return null;
  });
  await click(empty);
  const s = await host.statusMatching(/Vybráno: 0/);
  assert.doesNotMatch(s, /Aktuální objekt/);
});

test('the identify tool shows the attributes; the cursor shows S-JTSK coordinates', async () => {
  await host.redrawn(async () => (await map()).locator('#infotool').click());
  await click(await spot('Obce', 1002));
  const panel = (await map()).locator('#identify');
  await panel.waitFor();
  assert.match(await panel.innerText(), /NAZEV\s+Čáslav/);
  assert.doesNotMatch(await host.status(), /Aktuální objekt/, 'identifying does not pick');
  await host.redrawn(async () => (await map()).locator('#infotool').click());

  const at = await spot('Obce', 1002);
  const f = await map();
  await f.locator('#map').hover({ position: { x: at.x, y: at.y } });
  const coords = await f.locator('#coords').innerText();
  const m = /X: (-?[\d.]+)\s+Y: (-?[\d.]+)/.exec(coords);
  assert.ok(m, coords);
  assert.ok(Math.abs(Number(m[1]) + 676521) < 1600 && Math.abs(Number(m[2]) + 1071504) < 1600, coords);
  assert.match(await f.locator('#scalebar').innerText(), /\d+ (m|km)/);
});

test('the layer list hides a map and changes its labels', async () => {
  const f = await map();
  await host.redrawn(() => f.locator('.layer[data-map="EvdDopZn"] input[type=checkbox]').uncheck());
  assert.equal((await inMap(() => window.evidorMap.objects('EvdDopZn'))).length, 0);
  await host.redrawn(async () => (await map()).locator('.layer[data-map="EvdDopZn"] input[type=checkbox]').check());
  assert.ok((await inMap(() => window.evidorMap.objects('EvdDopZn'))).length > 0);

  await host.redrawn(async () => (await map()).locator('.layer[data-map="Obce"] select').selectOption({ label: 'ECO' }));
  const texts = (await inMap(() => window.evidorMap.labels())).map((l) => l.text);
  assert.ok(texts.includes('1002') && !texts.includes('Čáslav'), JSON.stringify(texts));
  await host.redrawn(async () => (await map()).locator('.layer[data-map="Obce"] select').selectOption({ label: 'NAZEV' }));
});

test('"zobrazit v mapě" and a row\'s map icon: the map drawn once each, with the selection and the current object', async () => {
  await host.menu('Evidor...');
  await host.shown(/SEZNAM OBCE/);
  const viewer = await host.viewer();
  const drawing = () => inMap(() => window.evidorMap.drawing);
  const marked = async () => (await inMap(() => window.evidorMap.highlighted())).map(([eco]) => eco).sort();
  // Not busy any more: the viewer's page takes the pointer again.
  const idle = () => host.waitFor(async () => viewer.evaluate(() =>
    !document.elementFromPoint(5, 5).hasAttribute('data-evidor')));

  // The list's link: every object of the list that the map has (two of its twelve).
  let before = await drawing();
  await viewer.locator('a[href="mapa;"]').click();
  await host.statusMatching(/Vybráno: 2 \| Aktuální objekt: EČO 1002\b/);
  assert.equal(await drawing(), before + 1, 'one page for selecting, zooming and the current object');
  assert.deepEqual(await marked(), ['1001', '1002']);
  await idle();

  // A row's icon: that object alone.
  before = await drawing();
  await viewer.locator('a[href="mapa;1001"]').click();
  await host.statusMatching(/Vybráno: 1 \| Aktuální objekt: EČO 1001\b/);
  assert.equal(await drawing(), before + 1);
  assert.deepEqual(await marked(), ['1001']);
  await idle();
  await host.closeViewer();
  // The whole map again for the tests after this one.
  await host.redrawn(async () => (await map()).locator('.tools a[href="zoom;all"]').click());
});

test('the main window fills the tab and follows its size', async () => {
  const size = async () => host.page.evaluate(() => {
    const w = [...document.querySelectorAll('.win')].find((e) => /Tervan 7/.test(e.textContent));
    const r = w.getBoundingClientRect();
    return { w: r.width, h: r.height };
  });
  assert.deepEqual(await size(), { w: 1280, h: 800 });
  const before = (await inMap(() => window.evidorMap.view)).w;
  await host.page.setViewportSize({ width: 1000, height: 700 });
  await host.waitFor(async () => {
    const s = await size();
    return s.w === 1000 && s.h === 700;
  });
  // The map area is drawn again for its new size.
  await host.waitFor(async () => {
    const v = await (await map()).evaluate(() => window.evidorMap && window.evidorMap.view);
    return v && v.w < before - 200;
  });
});

test('closing the main window shuts the module down and ends the program with status 0', async () => {
  const cap = host.page.locator('.win .cap', { hasText: 'Tervan 7' });
  await cap.locator('.xbox').click();
  const r = await host.exit();
  assert.deepEqual(r, { code: 0, signal: null }, host.stderr);
});

test('closing the tab ends the program with status 0', async () => {
  const other = new MapHost();
  try {
    await other.init();
    await other.statusMatching(/Měřítko/);
    await other.page.close();
    const r = await other.exit();
    assert.deepEqual(r, { code: 0, signal: null }, other.stderr);
  } finally {
    await other.stop();
  }
});
