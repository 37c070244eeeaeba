// Journeys of a user through the demo inventories in the reference host: one host for
// the file, each journey going on from the page the one before it left.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Host } = require('../lib/harness');

let host;

before(async () => { host = await Host.start(); });
after(async () => { if (host) await host.stop(); });

const viewer = () => host.viewer();
const follow = (href, expect) => host.follow(href, expect);
const shown = (expect, old) => host.shown(expect, old);

async function submit(button, expect) {
  const f = await viewer();
  const old = f.url();
  await f.locator(`input[type="submit"][value="${button}"]`).click();
  return shown(expect, old);
}

// Name and population of every row of the shown list.
async function rows() {
  const f = await viewer();
  return f.locator('tr:has(a[href^="record;"][title="Podrobný výpis"])').evaluateAll((trs) =>
    trs.map((tr) => [tr.cells[0].innerText.trim(), tr.cells[1].innerText.trim()]));
}

test('list, record, edit, save: the list shows the change', async () => {
  await host.menu('Evidor...');
  await shown(/SEZNAM OBCE[\s\S]*Počet Obce: 12/);
  await follow('record;3', /PODROBNÝ VÝPIS[\s\S]*Cheb/);
  await follow('edit;Objekty;ID=3', /POLOŽKY TABULKY/);
  const f = await viewer();
  assert.equal(await f.locator('input[name="id5"]').inputValue(), '31900');
  await f.locator('input[name="id5"]').fill('32050');
  const detail = await submit('Uložit', /PODROBNÝ VÝPIS/);
  assert.match(detail, /OBYVATEL\s+32050/);
  await follow('record;', /SEZNAM OBCE/);
  const list = await rows();
  assert.equal(list.length, 12);
  assert.deepEqual(list.find((r) => r[0] === 'Cheb'), ['Cheb', '32050']);
});

test('a search narrows the list', async () => {
  await follow('find;', /POLOŽKY TABULKY/);
  await (await viewer()).locator('input[name="id2"]').fill('Ch');
  const text = await submit('Vyhledat', /SEZNAM OBCE/);
  assert.match(text, /Počet Obce: 3/);
  assert.deepEqual(await rows(), [['Chrudim', '22800'], ['Cheb', '32050'], ['Chotusice', '800']]);
});

test('"zobrazit v mapě" selects the listed objects in the map', async () => {
  const f = await viewer();
  const listed = await f.locator('a[href^="mapa;"][title="zobrazit v mapě"]').evaluateAll(
    (as) => as.map((a) => a.getAttribute('href').slice(5)));
  assert.deepEqual(listed, ['1001', '1003', '1010']);
  await f.locator('a[href="mapa;"]').click();
  // The first of them becomes current, last of all.
  await host.waitFor(async () => /Vybráno: 3 \| Aktuální objekt: EČO 1001/.test(await host.status()));
  const m = await host.mapFrame();
  const selected = (await m.evaluate(() => window.evidorMap.highlighted())).map(([eco]) => eco);
  assert.deepEqual([...new Set(selected)].sort(), listed);
});

test('the summary of the narrowed list shows its sums', async () => {
  await (await viewer()).locator('a[href="suma;"]').click();
  const dlg = host.page.locator('.win', { hasText: 'Výběr polí' });
  // The dialog comes with the count checked; a click toggles an item.
  for (const [name, want] of [['Obyvatel', true], ['Rozloha', false], ['Celkový počet', true]]) {
    const box = dlg.locator('.item', { hasText: name }).locator('input');
    if (await box.isChecked() !== want) await box.click();
    await host.waitFor(async () => await box.isChecked() === want);
  }
  await dlg.locator('button', { hasText: 'OK' }).click();
  const text = await shown(/SUMARIZACE OBCE/);
  const f = await viewer();
  const cells = await f.locator('table:has(tr.head) tr').evaluateAll((trs) =>
    trs.map((tr) => [...tr.cells].map((c) => c.innerText.trim())));
  assert.deepEqual(cells, [['Obyvatel', 'Celkový počet'], [String(22800 + 32050 + 800), '3']], text);
  const list = await submit('Návrat', /SEZNAM OBCE/);
  assert.match(list, /Počet Obce: 3/);
});

test('a link to another inventory opens that inventory', async () => {
  await follow('record;1', /PODROBNÝ VÝPIS[\s\S]*Chrudim/);
  const text = await follow("evd;EvdDopZn;[Obec]='Chrudim'", /SEZNAM DOPRAVNÍ ZNAČENÍ/);
  assert.match(text, /Počet Dopravní značení: 3/);
  const towns = await (await viewer()).locator('a[title="Podrobný výpis"]').allInnerTexts();
  assert.deepEqual(towns.map((t) => t.trim()), ['Chrudim', 'Chrudim', 'Chrudim']);
});
