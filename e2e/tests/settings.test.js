// The settings dialog of the reference host: its two check boxes kept across openings,
// and the columns chosen with "Položky..." shown by the next list.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Host } = require('../lib/harness');

let host;

before(async () => { host = await Host.start(); });
after(async () => { if (host) await host.stop(); });

const dialog = () => host.page.locator('.win', { hasText: 'Stromová struktura' });
const sortBox = () => dialog().locator('label', { hasText: 'dopravní značky podle názvu' }).locator('input');
const treeBox = () => dialog().locator('label', { hasText: 'Stromová struktura' }).locator('input');

async function openSettings() {
  await host.menu('Nastavení');
  await dialog().waitFor();
}

async function closeWithEsc() {
  await host.page.keyboard.press('Escape');
  await dialog().waitFor({ state: 'detached' });
}

const userReg = () => fs.readFileSync(path.join(host.dir, 'demo', 'user.reg'), 'utf8');

// The value of a setting as the registry file holds it (null when absent).
function stored(name) {
  const m = userReg().match(new RegExp(`^"${name.replace('.', '\\.')}"=(.*)$`, 'm'));
  return m ? m[1] : null;
}

// Clicks a check box and waits until it shows `want`.
async function setBox(box, want) {
  assert.notEqual(await box.isChecked(), want);
  await box.click();
  await host.waitFor(async () => await box.isChecked() === want);
}

test('both check boxes are shown as stored and stored when closed with Esc', async () => {
  await openSettings();
  assert.equal(await host.page.locator('.win .cap span', { hasText: 'Evidor Obce' }).count(), 1);
  assert.deepEqual([await sortBox().isChecked(), await treeBox().isChecked()], [false, false]);
  await setBox(sortBox(), true);
  await setBox(treeBox(), true);
  await closeWithEsc();
  await host.waitFor(async () => stored('Evd.ZnackySort') === 'dword:00000001' &&
    stored('Evd.TreeType') === 'dword:00000001');

  await openSettings();
  assert.deepEqual([await sortBox().isChecked(), await treeBox().isChecked()], [true, true]);
  // Back to the demo's values: the tree layout would look for inventories by the maps.
  await setBox(sortBox(), false);
  await setBox(treeBox(), false);
  await closeWithEsc();
  await host.waitFor(async () => stored('Evd.ZnackySort') === 'dword:00000000' &&
    stored('Evd.TreeType') === 'dword:00000000');
});

// Each item of the field selection dialog with its check.
const fieldItems = (win) => win.locator('.item').evaluateAll((its) =>
  its.map((i) => [i.textContent, i.querySelector('input').checked]));

test('columns chosen with "Položky..." are the ones the next list shows', async () => {
  await openSettings();
  assert.deepEqual([await sortBox().isChecked(), await treeBox().isChecked()], [false, false]);
  const fields = host.page.locator('.win', { hasText: 'Výběr polí' });
  await dialog().locator('button', { hasText: 'Položky...' }).click();
  await fields.waitFor();
  const shown = (await fieldItems(fields)).filter(([, on]) => on).map(([name]) => name);
  assert.deepEqual(shown, ['Název', 'Obyvatel', 'Rozloha', 'Založeno', 'Druh', 'Okres']);
  const box = fields.locator('.item', { hasText: /^Rozloha$/ }).locator('input');
  await box.click();
  await host.waitFor(async () => !(await box.isChecked()));
  await fields.locator('button', { hasText: 'OK' }).click();
  await fields.waitFor({ state: 'detached' });

  // The choice is kept: the dialog opened again shows it.
  await dialog().locator('button', { hasText: 'Položky...' }).click();
  await fields.waitFor();
  assert.deepEqual((await fieldItems(fields)).filter(([, on]) => on).map(([name]) => name),
    ['Název', 'Obyvatel', 'Založeno', 'Druh', 'Okres']);
  await fields.locator('button', { hasText: 'Storno' }).click();
  await fields.waitFor({ state: 'detached' });
  await dialog().locator('button', { hasText: 'Zavřít' }).click();
  await dialog().waitFor({ state: 'detached' });

  await host.menu('Evidor...');
  const viewer = await host.frame('Tisk.htm');
  await host.waitFor(async () => /SEZNAM OBCE/.test(await viewer.locator('body').innerText()));
  const heads = await viewer.locator('tr.head td').allInnerTexts();
  assert.deepEqual(heads.map((t) => t.trim()).filter(Boolean),
    ['Název', 'Obyvatel', 'Založeno', 'Druh', 'Okres']);
  assert.equal(await viewer.locator('tr.head a[href="sort;Rozloha"]').count(), 0);
  assert.match(await viewer.locator('body').innerText(), /Počet Obce: 12/);
});
