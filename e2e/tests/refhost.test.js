// The reference host against a headless Chromium: the demo workspace, the map window's
// menu from the module's records, picking an object and opening its record.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Host } = require('../lib/harness');

let host;

before(async () => { host = await Host.start(); });
after(async () => { if (host) await host.stop(); });

test('the menu "Evidory" holds the module\'s items with a separator between them', async () => {
  const f = await host.mapFrame();
  await f.locator('[data-menu="Evidory"]').click();
  const drop = f.locator('[data-menu="Evidory"] .drop');
  assert.deepEqual((await drop.locator('a').allInnerTexts()).map((s) => s.trim()),
    ['Nastavení', 'Evidor...']);
  assert.equal(await drop.locator('hr').count(), 1);
  assert.match(await host.status(), /Aktivní mapa: Obce/);
});

// Clicks the map where a click picks the area of `eco`: its centre may lie under a
// street of the other map, and streets are picked before areas.
async function clickArea(eco) {
  const f = await host.mapFrame();
  const at = await f.evaluate((e) => window.evidorMap.spot('Obce', e), eco);
  assert.ok(at, `no point of EČO ${eco} picks it`);
  await f.locator('#map').click({ position: { x: at.x, y: at.y } });
}

test('a clicked object becomes current and "Evidor..." opens its record', async () => {
  await clickArea(1002);
  await host.waitFor(async () => /Aktuální objekt: EČO 1002/.test(await host.status()));
  await host.menu('Evidor...');
  const viewer = await host.frame('Tisk.htm');
  const text = await host.waitFor(async () => {
    const t = await viewer.locator('body').innerText();
    return /Čáslav/.test(t) ? t : null;
  });
  assert.doesNotMatch(text, /SEZNAM OBCE/, 'the record itself, not the list');
});
