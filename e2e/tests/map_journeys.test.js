// Journeys between the map and the inventories in the reference host: a row's map link,
// zooming to the shown objects, a picked object without a record, the sign posts found
// through their street sections, and a picture attached in the edit form.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Host } = require('../lib/harness');

const GIF = Buffer.from('R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7', 'base64');
let host;

before(async () => { host = await Host.start(); });
after(async () => { if (host) await host.stop(); });

const viewer = () => host.viewer();
const shown = (expect, old) => host.shown(expect, old);
const follow = (href, expect) => host.follow(href, expect);
const statusMatching = (re) => host.statusMatching(re);

const scale = (status) => Number(/Měřítko 1:(\d+)/.exec(status)[1]);

// The ECO numbers of the highlighted objects, and whether each lies whole in the map.
async function highlighted() {
  return (await host.mapFrame()).evaluate(() => window.evidorMap.highlighted());
}

const clickObject = (map, eco) => host.clickObject(map, eco);

const redrawn = (step) => host.redrawn(step);
const closeViewer = () => host.closeViewer();

test('a row\'s map link selects that one object and zooms to it; the list\'s link zooms to all', async () => {
  const full = scale(await statusMatching(/Vybráno: 0/));
  await host.menu('Evidor...');
  await shown(/SEZNAM OBCE[\s\S]*Počet Obce: 12/);
  await (await viewer()).locator('a[href="mapa;1005"]').click();
  // The current object is set last, after the zoom.
  const one = await statusMatching(/Vybráno: 1 \| Aktuální objekt: EČO 1005/);
  assert.deepEqual(await highlighted(), [['1005', true]]);
  assert.ok(scale(one) * 3 < full, `1:${scale(one)} against the full map's 1:${full}`);

  await (await viewer()).locator('a[href="mapa;"]').click();
  const all = await statusMatching(/Vybráno: 12 \| Aktuální objekt: EČO 1001/);
  const marked = await highlighted();
  assert.equal(new Set(marked.map(([eco]) => eco)).size, 12);
  assert.ok(marked.every(([, inside]) => inside), JSON.stringify(marked));
  assert.ok(scale(all) > scale(one), `1:${scale(all)} after 1:${scale(one)}`);
  await closeViewer();
});

test('an object without a record offers the new-record form with its number', async () => {
  await redrawn(async () => (await host.mapFrame()).locator('.tools a[href="zoom;all"]').click());
  await clickObject('Obce', 9999);
  await host.menu('Evidor...');
  await shown(/POLOŽKY TABULKY/);
  const f = await viewer();
  assert.equal(await f.locator('input[name="id1"]').inputValue(), '9999');
  assert.equal(await f.locator('input[name="id2"]').inputValue(), '');
  await f.locator('input[name="id2"]').fill('Nová obec');
  const old = f.url();
  await f.locator('input[type="submit"][value="Uložit"]').click();
  const detail = await shown(/PODROBNÝ VÝPIS/, old);
  assert.match(detail, /Nová obec/);
  await closeViewer();
  // The object has its record now.
  await host.menu('Evidor...');
  assert.match(await shown(/PODROBNÝ VÝPIS/), /Nová obec/);
  await closeViewer();
});

test('the sign posts without ECO: a picked street section opens its post', async () => {
  await redrawn(async () => (await host.mapFrame()).locator('.tools a', { hasText: 'EvdDopZn' }).click());
  assert.match(await host.status(), /Aktivní mapa: EvdDopZn/);
  await clickObject('EvdDopZn', 5005);
  await host.menu('Evidor...');
  const text = await shown(/PODROBNÝ VÝPIS/);
  assert.match(text, /OBEC\s+Čáslav\s+ULICE\s+Kutnohorská/);
  assert.doesNotMatch(text, /SEZNAM/);
});

test('a picture attached in the edit form shows on the photo page', async () => {
  const picture = path.join(host.dir, 'Nový sloupek.gif');
  fs.writeFileSync(picture, GIF);
  await follow('edit;Objekty;ID=4', /POLOŽKY TABULKY/);
  const f = await viewer();
  await f.locator('a[href="file;7"]').click();
  await host.page.locator('.filedlg input[type="file"]').setInputFiles(picture);
  // The post had one picture; the chosen one is added to it.
  await host.waitFor(async () =>
    await f.locator('input[name="id7"]').inputValue() === 'sloupek_4.gif;Nový sloupek.gif');
  const old = f.url();
  await f.locator('input[type="submit"][value="Uložit"]').click();
  const detail = await shown(/PODROBNÝ VÝPIS/, old);
  assert.match(detail, /FOTO\s+sloupek_4\.gif\s+Nový sloupek\.gif/);
  const link = await (await viewer()).locator('a', { hasText: 'Nový sloupek.gif' }).getAttribute('href');
  assert.equal(link, 'foto;Nový sloupek.gif;0;');
  await follow(link, /OBRÁZEK[\s\S]*Nový sloupek/);
  // The picture was copied into the inventory's own directory and is shown from there.
  const copy = path.join(host.dir, 'demo', 'Evidor', 'EvdDopZn', 'Nový sloupek.gif');
  assert.deepEqual(fs.readFileSync(copy), GIF);
  const img = (await viewer()).locator('img[src$="/Nový sloupek.gif"]');
  assert.equal(await img.getAttribute('src'), copy);
  await host.waitFor(async () => img.evaluate((i) => i.complete && i.naturalWidth === 1));
  await closeViewer();
});
