// Editing journeys in the reference host where a save used to fail or change data: a new
// code added from an edit form (also after a refused save), a new record that must not
// take a map number another record carries, and sums and values shown to 15 digits
// whose unchanged post-back keeps what is stored, and the demo's buildings on the map.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Host } = require('../lib/harness');

let host;

before(async () => { host = await Host.start(); });
after(async () => { if (host) await host.stop(); });

const viewer = () => host.viewer();
const shown = (expect, old) => host.shown(expect, old);
const follow = (href, expect) => host.follow(href, expect);
const statusMatching = (re) => host.statusMatching(re);
const closeViewer = () => host.closeViewer();

async function submit(button, expect) {
  const f = await viewer();
  const old = f.url();
  await f.locator(`input[type="submit"][value="${button}"]`).click();
  return shown(expect, old);
}

// Answers the message box that holds `text` with `button`, and waits until it is gone.
async function answer(text, button) {
  const box = host.page.locator('.win', { hasText: text });
  await box.waitFor();
  await box.locator('button', { hasText: button }).click();
  await box.waitFor({ state: 'detached' });
  await host.waitFor(async () => await host.page.locator('.win.closing').count() === 0);
}

// Saves a form that the program refuses: the message names `reason`, and the form stays
// on screen with what was typed.
async function refusedSave(reason) {
  const f = await viewer();
  const old = f.url();
  await f.locator('input[type="submit"][value="Uložit"]').click();
  await answer(reason, 'OK');
  assert.equal((await viewer()).url(), old, 'the form stays open');
}

const clickObject = (map, eco) => host.clickObject(map, eco);

async function summaryOf(items) {
  await (await viewer()).locator('a[href="suma;"]').click();
  const dlg = host.page.locator('.win', { hasText: 'Výběr polí' });
  await dlg.waitFor();
  for (const item of await dlg.locator('.item').all()) {
    const want = items.includes((await item.innerText()).trim());
    const box = item.locator('input');
    if (await box.isChecked() !== want) await box.click();
    await host.waitFor(async () => await box.isChecked() === want);
  }
  await dlg.locator('button', { hasText: 'OK' }).click();
  await shown(/SUMARIZACE OBCE/);
  return (await viewer()).locator('table:has(tr.head) tr').evaluateAll((trs) =>
    trs.map((tr) => [...tr.cells].map((c) => c.innerText.trim())));
}

test('a new code is added from an edit form, also after a save the database refused', async () => {
  await host.menu('Evidor...');
  await shown(/SEZNAM OBCE/);
  await follow('record;9', /PODROBNÝ VÝPIS[\s\S]*Zlín/);
  await follow('edit;Objekty;ID=9', /POLOŽKY TABULKY Obce a města/);

  // A numeric code list numbers its new codes itself.
  await follow('edit;CisDruh;[KOD]=-1', /POLOŽKY TABULKY Druhy obcí/);
  let f = await viewer();
  assert.equal(await f.locator('input[name="id0"]').inputValue(), '');
  assert.ok(await f.locator('input[name="id0"]').isDisabled(), 'an automatic number is not typed');
  await f.locator('input[name="id1"]').fill('Obec s rozšířenou působností');
  await submit('Uložit', /POLOŽKY TABULKY Obce a města/);
  f = await viewer();
  await f.locator('select[name="id3"]').selectOption({ label: 'Obec s rozšířenou působností' });
  assert.match(await submit('Uložit', /PODROBNÝ VÝPIS/), /Obec s rozšířenou působností/);

  // A code list with a text key: the key is typed; without it the save is refused and
  // the form keeps what was typed.
  await follow('edit;Objekty;ID=9', /POLOŽKY TABULKY Obce a města/);
  await follow("edit;CisOkres;[KOD]='-1'", /POLOŽKY TABULKY Okresy/);
  f = await viewer();
  assert.ok(await f.locator('input[name="id0"]').isEditable(), 'the new code is typed');
  await f.locator('input[name="id1"]').fill('Nový okres');
  await refusedSave('povinné pole není vyplněno');
  f = await viewer();
  assert.equal(await f.locator('input[name="id1"]').inputValue(), 'Nový okres');
  await f.locator('input[name="id0"]').fill('CZ0999');
  await submit('Uložit', /POLOŽKY TABULKY Obce a města/);
  f = await viewer();
  await f.locator('select[name="id4"]').selectOption('CZ0999');
  assert.match(await submit('Uložit', /PODROBNÝ VÝPIS/), /Nový okres/);
  await closeViewer();
});

test('a new record neither takes nor accepts the number another record carries', async () => {
  await statusMatching(/Vybráno: \d+/);  // the map page is drawn, showing every object
  await clickObject('Obce', 1001);
  await host.menu('Evidor...');
  await shown(/PODROBNÝ VÝPIS[\s\S]*Chrudim/);
  await follow('record;', /SEZNAM OBCE[\s\S]*Počet Obce: 12/);
  await (await viewer()).locator('a[href="edit;"]').click();
  // 1001 has its record: it is not filled in, the user is asked as for any new record.
  await answer('EČO objektu není platné', 'Ano');
  await shown(/POLOŽKY TABULKY Obce a města/);
  let f = await viewer();
  assert.equal(await f.locator('input[name="id1"]').inputValue(), '');
  await f.locator('input[name="id1"]').fill('1002');
  await f.locator('input[name="id2"]').fill('Nové Město');
  await refusedSave('EČO 1002 již nese jiný záznam');
  f = await viewer();
  await f.locator('input[name="id1"]').fill('1013');
  const detail = await submit('Uložit', /PODROBNÝ VÝPIS/);
  assert.match(detail, /Nové Město/);
  assert.match(await follow('record;', /SEZNAM OBCE/), /Počet Obce: 13/);
  await closeViewer();
});

test('values and sums show 15 digits, and a form saved unchanged keeps the stored value', async () => {
  await host.menu('Evidor...');
  const first = await shown(/SEZNAM OBCE|PODROBNÝ VÝPIS/);
  if (!/SEZNAM OBCE/.test(first)) await follow('record;', /SEZNAM OBCE/);
  await follow('record;9', /PODROBNÝ VÝPIS[\s\S]*Zlín/);
  await follow('edit;Objekty;ID=9', /POLOŽKY TABULKY/);
  let f = await viewer();
  await f.locator('input[name="id6"]').fill('13,6550000000000012');
  const detail = await submit('Uložit', /PODROBNÝ VÝPIS/);
  assert.match(detail, /ROZLOHA\s+13,655\s/);
  assert.doesNotMatch(detail, /13,65500000/);

  // Shown as 13,655 and saved with another field changed: the area stays as stored.
  await follow('edit;Objekty;ID=9', /POLOŽKY TABULKY/);
  f = await viewer();
  assert.equal(await f.locator('input[name="id6"]').inputValue(), '13,655');
  await f.locator('input[name="id8"]').fill('Aneta Bártová-Nová');
  await submit('Uložit', /PODROBNÝ VÝPIS[\s\S]*Bártová-Nová/);
  await follow('record;', /SEZNAM OBCE/);
  await follow('find;', /POLOŽKY TABULKY/);
  f = await viewer();
  await f.locator('input[name="id2"]').fill('Zlín');
  await f.locator('select[name="ir6"]').selectOption('>');
  await f.locator('input[name="id6"]').fill('13,655');
  assert.match(await submit('Vyhledat', /SEZNAM OBCE/), /Počet Obce: 1\b/);

  assert.deepEqual(await summaryOf(['Rozloha', 'Celkový počet']),
    [['Rozloha', 'Celkový počet'], ['13,655', '1']]);
  await submit('Návrat', /SEZNAM OBCE/);

  // A sum of several areas without the noise of binary arithmetic.
  await follow('find;', /POLOŽKY TABULKY/);
  await (await viewer()).locator('input[name="id2"]').fill('Ch');
  assert.match(await submit('Vyhledat', /SEZNAM OBCE/), /Počet Obce: 3\b/);
  assert.deepEqual(await summaryOf(['Rozloha', 'Celkový počet']),
    [['Rozloha', 'Celkový počet'], ['139,54', '3']]);
  await submit('Návrat', /SEZNAM OBCE/);
  await closeViewer();
});

test('the demo\'s buildings are on the map: their map link selects them, a pick shows their town', async () => {
  await host.menu('Evidor...');
  const first = await shown(/SEZNAM OBCE|PODROBNÝ VÝPIS/);
  if (!/SEZNAM OBCE/.test(first)) await follow('record;', /SEZNAM OBCE/);
  await follow('record;1', /PODROBNÝ VÝPIS[\s\S]*Chrudim/);
  await (await viewer()).locator('a[href="mapa;2001"]').click();
  await statusMatching(/Vybráno: 1 \| Aktuální objekt: EČO 2001\b/);
  await closeViewer();
  // The building is the current object now: the viewer opens on its town.
  await host.menu('Evidor...');
  const detail = await shown(/PODROBNÝ VÝPIS/);
  assert.match(detail, /NÁZEV\s+Chrudim/);
  const f = await viewer();
  assert.equal(await f.locator('tr.lineobj').count(), 1);
  assert.match(await f.locator('tr.lineobj').innerText(), /Radnice/);
  await closeViewer();
});
