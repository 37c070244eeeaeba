// A list of 100,000 objects in the reference host: its first rows show while the page is
// still being written, a row's link clicked then opens its record, and what the browser
// gets is the page file on disk, byte for byte, with only the desk's bridge added.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { Host } = require('../lib/harness');

let host;

before(async () => {
  host = await Host.start();
  await host.mapFrame();
});
after(async () => { if (host) await host.stop(); });

const DETAIL = 'a[href^="record;"][title="Podrobný výpis"]';
const busy = () => host.page.evaluate(() => document.body.classList.contains('busy'));

test('a list of 100,000 objects shows its first rows while it is written; a row link works then', async () => {
  const inventory = path.join(host.dir, 'demo', 'Evidor', 'Obce.mdb');
  execFileSync('sqlite3', [inventory,
    'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) ' +
    'INSERT INTO Objekty (ECO, [Název], KOD_DRUH, KOD_OKRES, Obyvatel, Rozloha) ' +
    "SELECT 200000 + i, 'Obec ' || i, 1, 'CZ0531', i, 1.5 FROM n"]);
  await host.menu('Evidor...');
  await host.waitFor(async () => (await host.viewer()).evaluate((sel) =>
    !!document.querySelector(sel), DETAIL), 120000);
  // The writer's busy cursor still shows: the rows came while the page was written.
  assert.ok(await busy(), 'the first rows came only once the page was written');
  const viewer = await host.viewer();
  const state = await viewer.evaluate((sel) => ({
    loading: document.readyState === 'loading',
    rows: document.querySelectorAll(sel).length,
  }), DETAIL);
  assert.equal(state.loading, true, 'the list had loaded already');
  assert.ok(state.rows > 0 && state.rows < 100012, `${state.rows} rows in`);

  // A row's link clicked now opens its record as soon as the list is whole. The click
  // is the page's own: once the list is whole the frame takes in the rest of it, and an
  // input event from outside may wait long for the frame's turn.
  const old = viewer.url();
  await viewer.evaluate((sel) => document.querySelector(sel).click(), DETAIL);
  const text = await host.shown(/PODROBNÝ VÝPIS/, old, 120000);
  assert.match(text, /PODROBNÝ VÝPIS/);

  // Back to the list. Once it is written, the desk sends the page file as it is on disk
  // with the bridge (the first script, right after the head tag) added, nothing else.
  const detail = (await host.viewer()).url();
  await (await host.viewer()).locator('a[href="record;"]').click();
  const list = await host.waitFor(async () => {
    const f = await host.viewer();
    return f.url() !== detail ? f.url() : null;
  }, 60000);
  await host.waitFor(async () => !(await busy()), 120000);
  const file = decodeURIComponent(new URL(list).pathname);
  const onDisk = fs.readFileSync(file);
  assert.match(onDisk.subarray(-20).toString('latin1'), /<\/HTML>\r\n$/);
  const served = await (await host.page.context().request.get(list)).body();
  const head = served.subarray(0, 20000).toString('latin1');
  const from = head.indexOf('<script>');
  const to = head.indexOf('</script>', from) + '</script>'.length;
  assert.ok(from > 0 && to > from, 'no bridge script');
  const page = Buffer.concat([served.subarray(0, from), served.subarray(to)]);
  assert.equal(page.length, onDisk.length);
  assert.equal(crypto.createHash('sha256').update(page).digest('hex'),
    crypto.createHash('sha256').update(onDisk).digest('hex'));
});
