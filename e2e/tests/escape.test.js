// The Escape key in the reference host: Esc that closes a dialog is that dialog's and
// never interrupts the list written after it; Esc pressed while a long list is written
// interrupts it at once.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { Host } = require('../lib/harness');

const QUESTION = 'Chcete přerušit operaci?';
let host;

before(async () => {
  host = await Host.start();
  await host.mapFrame();
  // Every window the desk page ever draws with the interruption question is counted.
  await host.page.evaluate((question) => {
    window.asked = 0;
    new MutationObserver(() => {
      for (const w of document.querySelectorAll('.win')) {
        if (w.textContent.includes(question) && !w.dataset.counted) {
          w.dataset.counted = '1';
          window.asked++;
        }
      }
    }).observe(document.getElementById('desk'), { childList: true, subtree: true, characterData: true });
  }, QUESTION);
});
after(async () => { if (host) await host.stop(); });

const asked = () => host.page.evaluate(() => window.asked);
const rows = async () => (await host.viewer()).locator('a[href^="record;"][title="Podrobný výpis"]').count();

test('Esc that cancels "Výběr polí" is not read as an interruption of the list after it', async () => {
  await host.menu('Evidor...');
  await host.shown(/SEZNAM OBCE[\s\S]*Počet Obce: 12/);
  const dialog = host.page.locator('.win', { hasText: 'Výběr polí' });
  for (let i = 0; i < 4; i++) {
    const old = (await host.viewer()).url();
    await (await host.viewer()).locator('a[href="suma;"]').click();
    await dialog.waitFor();
    // The key is held while the dialog closes and the list is written again.
    await host.page.keyboard.down('Escape');
    await dialog.waitFor({ state: 'detached' });
    const text = await host.shown(/SEZNAM OBCE/, old);
    await host.page.keyboard.up('Escape');
    assert.match(text, /Počet Obce: 12/, `try ${i + 1}`);
    assert.equal(await rows(), 12, `try ${i + 1}`);
    assert.equal(await asked(), 0, `try ${i + 1}: the list asked "${QUESTION}"`);
  }
  await host.closeViewer();
});

test('Esc while a list of 100,000 objects is written interrupts it', async (t) => {
  // The inventory grows by 100,000 towns; the host reads it anew when the viewer opens.
  const inventory = path.join(host.dir, 'demo', 'Evidor', 'Obce.mdb');
  execFileSync('sqlite3', [inventory,
    'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) ' +
    "INSERT INTO Objekty (ECO, [Název], KOD_DRUH, KOD_OKRES, Obyvatel, Rozloha) " +
    "SELECT 200000 + i, 'Obec ' || i, 1, 'CZ0531', i, 1.5 FROM n"]);
  assert.match(await host.status(), /Aktivní mapa: Obce/);
  assert.doesNotMatch(await host.status(), /Aktuální objekt/);
  const box = host.page.locator('.win', { hasText: QUESTION });
  await host.menu('Evidor...');
  // The busy cursor shows while the page is written, and so do its first rows.
  await host.page.waitForFunction(() => document.body.classList.contains('busy'), null,
    { timeout: 10000, polling: 5 });
  await host.waitFor(async () => (await rows().catch(() => 0)) > 0, 10000);
  assert.ok(await host.page.evaluate(() => document.body.classList.contains('busy')),
    'the list was written already');
  // The question comes once the key is up again.
  const pressed = Date.now();
  await host.page.keyboard.press('Escape');
  await box.waitFor({ timeout: 5000 });
  // How long it took is a figure for the benchmarks, not a verdict: under load any
  // bound would fail for reasons of its own. That it came before the list was whole is
  // asserted below (a shorter page).
  t.diagnostic(`the question came ${Date.now() - pressed} ms after Esc`);
  await box.locator('button', { hasText: 'Ano' }).click();
  // A complete, shorter page whose title still counts every record (read from the page
  // file: the frame may take long to take in the tens of thousands of rows written).
  await host.waitFor(async () => !(await host.page.evaluate(() =>
    document.body.classList.contains('busy'))), 60000);
  const file = decodeURIComponent(new URL((await host.viewer()).url()).pathname);
  const page = fs.readFileSync(file, 'latin1');
  assert.match(page, /SEZNAM OBCE/);
  assert.match(page, /Po.et Obce: 100012/);
  assert.match(page, /<a href="suma;"[^]*<\/HTML>\r\n$/);
  const shown = (page.match(/title="Podrobný výpis"/g) || []).length;
  assert.ok(shown > 0 && shown < 100012, `${shown} rows`);
  assert.equal(await asked(), 1);
});
