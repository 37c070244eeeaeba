// A long session in the reference host: round after round the user opens the viewer,
// goes to the list and a record, closes it, switches the map, zooms and picks an
// object, with short random pauses in between. Every click must change what it should:
// a window that keeps showing an old page answers nothing and fails the round.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Host } = require('../lib/harness');

const ROUNDS = 50;
// Objects with a record in the demo inventories.
const WITH_RECORD = {
  Obce: new Set(Array.from({ length: 12 }, (_, i) => String(1001 + i))),
  EvdDopZn: new Set(Array.from({ length: 8 }, (_, i) => String(5001 + i))),
};

let host;
before(async () => { host = await Host.start(); });
after(async () => { if (host) await host.stop(); });

// A seeded generator, so that a failing run can be repeated.
const seed = Number(process.env.EVIDOR_ROUNDS_SEED || Date.now() % 100000);
let state = seed;
function random() {
  state = (state * 1103515245 + 12345) % 2147483648;
  return state / 2147483648;
}
const pause = () => new Promise((r) => setTimeout(r, Math.floor(random() * 120)));

const scale = (status) => Number(/Měřítko 1:(\d+)/.exec(status)[1]);
const activeMap = (status) => /Aktivní mapa: (\S+)/.exec(status)[1];

// An object of the active map with a record, other than the current one, and a point
// where a click on the map picks it.
async function pickable(map, current) {
  const f = await host.mapFrame();
  const ecos = (await f.evaluate((m) => window.evidorMap.objects(m), map))
    .map((o) => o.eco).filter((eco) => WITH_RECORD[map].has(eco) && eco !== current);
  const spots = [];
  for (const eco of new Set(ecos)) {
    const at = await f.evaluate(([m, e]) => window.evidorMap.spot(m, e), [map, eco]);
    if (at) spots.push({ eco, x: at.x, y: at.y });
  }
  return spots.length ? spots[Math.floor(random() * spots.length)] : null;
}

// Fifty rounds take about two minutes: longer than the suite's default limit per test.
test(`${ROUNDS} rounds of viewer, list, record, close, map, zoom and pick`, { timeout: 600000 }, async () => {
  await host.statusMatching(/Měřítko/);
  for (let round = 1; round <= ROUNDS; round++) {
    const where = `round ${round} (seed ${seed})`;
    // The viewer: the current object's record, or the list of the active map.
    await host.menu('Evidor...');
    const first = await host.shown(/SEZNAM|PODROBNÝ VÝPIS/);
    await pause();
    if (!/SEZNAM/.test(first)) await host.follow('record;', /SEZNAM/);
    await pause();
    const list = await host.viewer();
    const records = await list.locator('a[href^="record;"][title="Podrobný výpis"]').evaluateAll(
      (as) => as.map((a) => a.getAttribute('href')));
    assert.ok(records.length > 0, `${where}: the list has no records`);
    const record = records[Math.floor(random() * records.length)];
    await host.follow(record, /PODROBNÝ VÝPIS/);
    await pause();
    await host.closeViewer();
    await pause();

    // Another map becomes the active one.
    const before = await host.status();
    const other = activeMap(before) === 'Obce' ? 'EvdDopZn' : 'Obce';
    await (await host.mapFrame()).locator('.tools a', { hasText: other }).click();
    await host.statusMatching(new RegExp(`Aktivní mapa: ${other}\\b`))
      .catch((e) => { throw new Error(`${where}: the map button did nothing\n${e.message}`); });
    await pause();

    // Zoom in, the next round out again: the scale changes either way.
    const was = scale(await host.status());
    const zoomIn = round % 2 === 1;
    await (await host.mapFrame()).locator(`.tools a[href="zoom;${zoomIn ? 'in' : 'out'}"]`).click();
    await host.waitFor(async () => {
      const now = scale(await host.status());
      return zoomIn ? now < was : now > was;
    }).catch((e) => { throw new Error(`${where}: zoom did nothing (1:${was})\n${e.message}`); });
    await pause();

    // Pick an object of the active map.
    const current = (/Aktuální objekt: EČO (\d+)/.exec(await host.status()) || [])[1];
    const spot = await pickable(other, current);
    assert.ok(spot, `${where}: no object of ${other} to pick`);
    await (await host.mapFrame()).locator('#map').click({ position: { x: spot.x, y: spot.y } });
    await host.statusMatching(new RegExp(`Aktuální objekt: EČO ${spot.eco}\\b`))
      .catch((e) => { throw new Error(`${where}: the pick of ${spot.eco} did nothing\n${e.message}`); });
    await pause();
  }
});
