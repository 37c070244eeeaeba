// The Escape key in the reference host: Esc that closes a dialog is that dialog's and
// never interrupts the list written after it; Esc pressed while a long list is written
// interrupts it at once.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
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
  // The busy cursor shows while the page is written; no list page is shown yet.
  await host.page.waitForFunction(() => document.body.classList.contains('busy'), null,
    { timeout: 10000, polling: 5 });
  assert.equal(await host.page.locator('iframe[src*="Tisk.htm"]').count(), 0);
  // The question comes once the key is up again.
  const pressed = Date.now();
  await host.page.keyboard.press('Escape');
  await box.waitFor({ timeout: 5000 });
  // How long it took is a figure for the benchmarks, not a verdict: under load any
  // bound would fail for reasons of its own. That it came before the list was whole is
  // asserted below (a shorter page).
  t.diagnostic(`the question came ${Date.now() - pressed} ms after Esc`);
  await box.locator('button', { hasText: 'Ano' }).click();
  // A complete, shorter page whose title still counts every record.
  const text = await host.shown(/SEZNAM OBCE/);
  assert.match(text, /Počet Obce: 100012/);
  const shown = await rows();
  assert.ok(shown < 100012, `${shown} rows`);
  assert.equal(await asked(), 1);
  await host.closeViewer();
});
