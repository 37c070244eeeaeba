// Linking a table into an inventory through the reference host: settings → "Propojit
// tabulku..." → the host's own file dialog over the machine's files → a table of another
// inventory, of a dBase folder or of an Excel workbook. The linked table is then read
// through the inventory; a table of the inventory itself is refused.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { Host, cp1250 } = require('../lib/harness');

let host;
let demo;

// A dBase III table: numeric KOD and text Druh, texts in windows-1250.
function writeDbf(file, rows) {
  const fields = [['KOD', 'N', 4], ['Druh', 'C', 40]];
  const recordSize = 1 + fields.reduce((s, f) => s + f[2], 0);
  const headerSize = 32 + 32 * fields.length + 1;
  const out = Buffer.alloc(headerSize + recordSize * rows.length + 1, 0);
  out[0] = 0x03;
  out[1] = 126; out[2] = 12; out[3] = 13;
  out.writeUInt32LE(rows.length, 4);
  out.writeUInt16LE(headerSize, 8);
  out.writeUInt16LE(recordSize, 10);
  fields.forEach(([name, type, len], i) => {
    const at = 32 + 32 * i;
    out.write(name, at, 'latin1');
    out.write(type, at + 11, 'latin1');
    out[at + 16] = len;
  });
  out[headerSize - 1] = 0x0d;
  rows.forEach(([kod, druh], r) => {
    const at = headerSize + r * recordSize;
    out.fill(0x20, at, at + recordSize);
    out.write(String(kod).padStart(4, ' '), at + 1, 'latin1');
    cp1250(druh).copy(out, at + 5);
  });
  out[out.length - 1] = 0x1a;
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, out);
}

before(async () => {
  host = await Host.start();
  demo = path.join(host.dir, 'demo');
  // Another inventory: a copy of the sample with its own names of the kinds of towns.
  fs.mkdirSync(path.join(demo, 'Archiv'));
  const archive = path.join(demo, 'Archiv', 'Archiv.mdb');
  fs.copyFileSync(path.join(demo, 'Evidor', 'Obce.mdb'), archive);
  execFileSync('sqlite3', [archive, "update CisDruh set Druh = Druh || ' (archiv)'"]);
  // A dBase folder holding the same code list, and a workbook with a sheet of lamps.
  writeDbf(path.join(demo, 'Dbf', 'CisDruh.dbf'), [[1, 'Město (dBase)'], [2, 'Městys (dBase)'],
    [3, 'Obec (dBase)'], [4, 'Statutární město (dBase)']]);
  fs.mkdirSync(path.join(demo, 'Sesity'));
  fs.copyFileSync(path.join(__dirname, '..', '..', 'settings', 'testdata', 'Lampy.xls'),
    path.join(demo, 'Sesity', 'Lampy.xls'));
});
after(async () => { if (host) await host.stop(); });

const settings = () => host.page.locator('.win', { hasText: 'Stromová struktura' });
const dialogWin = () => host.page.locator('.win', { has: host.page.locator('iframe[name="FileBrowser"]') });
const chooser = () => host.frame('vyber.htm');

async function openDialog() {
  await host.menu('Nastavení');
  await settings().waitFor();
  await settings().locator('button', { hasText: 'Propojit tabulku...' }).click();
  await dialogWin().waitFor();
  assert.match(await dialogWin().locator('.cap').innerText(), /Nalistování souboru/);
  return chooser();
}

// Clicks a link of the dialog's page and waits until the dialog has drawn the next page.
async function click(locate) {
  const f = await chooser();
  const before = f.url();
  await locate(f).first().click();
  await host.waitFor(async () => {
    const g = await chooser();
    return g.url() !== before && await g.evaluate(() => document.readyState === 'complete');
  });
  return chooser();
}
const place = (label) => click((f) => f.locator('nav.places a', { hasText: label }));
const entry = (name) => click((f) => f.locator('.list li a').filter({ hasText: new RegExp(`^${name.replace('.', '\\.')}$`) }));

// Walks from the workspace through `names` (folders, then a database) to `table`.
async function choose(names, table) {
  await place('Pracovní složka');
  for (const n of names) await entry(n);
  const f = await entry(table);
  assert.equal(await f.locator('.chosen b').innerText(), table);
  return f;
}

// Answers the message box that holds `text` with `button`, and waits until it is gone.
async function answer(text, button) {
  const box = host.page.locator('.win', { hasText: text });
  await box.waitFor();
  await box.locator('button', { hasText: button }).click();
  await box.waitFor({ state: 'detached' });
}

async function closeSettings() {
  await dialogWin().waitFor({ state: 'detached' });
  await settings().locator('button', { hasText: 'Zavřít' }).click();
  await settings().waitFor({ state: 'detached' });
  await host.waitFor(async () => await host.page.locator('.win.closing').count() === 0);
}

// The kinds of towns the list of the inventory "Obce" shows.
async function listedKinds(expect) {
  await host.menu('Evidor...');
  const text = await host.waitFor(async () => {
    const t = await (await host.frame('Tisk.htm')).locator('body').innerText();
    return /SEZNAM OBCE/.test(t) && expect.test(t) ? t : null;
  });
  const cap = host.page.locator('.win .cap', { hasText: 'Evidor Viewer' });
  await cap.locator('.xbox').click();
  await cap.waitFor({ state: 'detached' });
  await host.waitFor(async () => await host.page.locator('.win.inactive, .win.closing').count() === 0);
  return text;
}

test('a table of another inventory replaces the code list and is read through the link', async () => {
  const f = await openDialog();
  assert.match(await f.locator('nav.places').innerText(), /Pracovní složka[\s\S]*Alias Evidor/);
  await choose(['Archiv', 'Archiv.mdb'], 'CisDruh');
  assert.match(await (await chooser()).locator('.preview').innerText(), /Sloupce: KOD, Druh; 4 záznamy/);
  await dialogWin().locator('button', { hasText: 'Otevřít' }).click();
  await answer("Tabulka 'CisDruh' již existuje. Přepsat?", 'Ano');
  await closeSettings();
  const text = await listedKinds(/\(archiv\)/);
  assert.match(text, /Město \(archiv\)/);
});

// Chooses a file type of the dialog and waits until the folder is listed with it.
const fileType = (label) => click((f) => ({
  first: () => ({ click: () => f.locator('select[name="filter"]').selectOption({ label }) }),
}));

test('a dBase folder\'s table is chosen in its folder and read through the link', async () => {
  await openDialog();
  await place('Pracovní složka');
  await fileType('Tabulky dBase (*.dbf)');
  await entry('Dbf');
  const f = await entry('CisDruh.dbf');
  assert.match(await f.locator('.source').innerText(), /Tabulky dBase ve složce Dbf/);
  assert.equal(await f.locator('.chosen b').innerText(), 'CisDruh');
  assert.match(await f.locator('.preview').innerText(), /Sloupce: KOD, Druh; 4 záznamy/);
  await dialogWin().locator('button', { hasText: 'Otevřít' }).click();
  await answer("Tabulka 'CisDruh' již existuje. Přepsat?", 'Ano');
  await closeSettings();
  const text = await listedKinds(/\(dBase\)/);
  assert.match(text, /Město \(dBase\)/);
  assert.doesNotMatch(text, /\(archiv\)/);
});

test('a sheet of an .xls workbook is linked and the inventory reads it', async () => {
  await openDialog();
  await place('Pracovní složka');
  await fileType('Sešit Excel (*.xls)');
  await choose(['Sesity', 'Lampy.xls'], 'Lampy');
  await dialogWin().locator('button', { hasText: 'Otevřít' }).click();
  await dialogWin().waitFor({ state: 'detached' });
  // The inventory now holds the sheet: the dialog reads it through the inventory itself.
  await settings().locator('button', { hasText: 'Propojit tabulku...' }).click();
  await dialogWin().waitFor();
  await place('Alias Evidor');
  const f = await entry('Obce.mdb');
  assert.ok((await f.locator('.tables a').allInnerTexts()).includes('Lampy'));
  await entry('Lampy');
  assert.match(await (await chooser()).locator('.preview').innerText(),
    /Sloupce: ID, Ulice, Vyska, Poznamka; 3 záznamy/);
  await dialogWin().locator('button', { hasText: 'Storno' }).click();
  await closeSettings();
});

test('a table of the inventory itself is refused with "Tatáž tabulka"', async () => {
  const before = fs.readFileSync(path.join(demo, 'Evidor', 'Obce.mdb'));
  await openDialog();
  await choose(['Evidor', 'Obce.mdb'], 'Objekty');
  await dialogWin().locator('button', { hasText: 'Otevřít' }).click();
  await answer('Tatáž tabulka', 'OK');
  await closeSettings();
  assert.ok(before.equals(fs.readFileSync(path.join(demo, 'Evidor', 'Obce.mdb'))), 'nothing changed');
});

test('the dialog keeps to its places: a path outside is refused in Czech', async () => {
  const outside = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'evidor-outside-'));
  try {
    fs.writeFileSync(path.join(outside, 'cizi.mdb'), '');
    fs.symlinkSync(outside, path.join(demo, 'ven'));
    await openDialog();
    let f = await place('Pracovní složka');
    assert.equal(await f.locator('.list li a').filter({ hasText: /^ven$/ }).count(), 0,
      'a link leading out is not listed');
    const typed = path.join(outside, 'cizi.mdb');
    await f.locator('input[name="path"]').fill(typed);
    f = await click((g) => g.locator('button[name="go"]'));
    assert.equal(await f.locator('.message').innerText(),
      `Cesta ${typed} neleží v žádném z míst, která dialog nabízí`);
    await dialogWin().locator('button', { hasText: 'Otevřít' }).click();
    f = await host.waitFor(async () => {
      const g = await chooser();
      return /Vyberte/.test(await g.locator('.message').innerText().catch(() => '')) ? g : null;
    });
    await host.page.keyboard.press('Escape');
    await closeSettings();
  } finally {
    fs.rmSync(path.join(demo, 'ven'), { force: true });
    fs.rmSync(outside, { recursive: true, force: true });
  }
});
