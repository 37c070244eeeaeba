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

test('a clicked object becomes current and "Evidor..." opens its record', async () => {
  const f = await host.mapFrame();
  await f.locator('#layers > g[data-map="Obce"] a[data-eco="1002"]').click();
  await host.waitFor(async () => /Aktuální objekt: EČO 1002/.test(await host.status()));
  await host.menu('Evidor...');
  const viewer = await host.frame('Tisk.htm');
  const text = await host.waitFor(async () => {
    const t = await viewer.locator('body').innerText();
    return /Čáslav/.test(t) ? t : null;
  });
  assert.doesNotMatch(text, /SEZNAM OBCE/, 'the record itself, not the list');
});
