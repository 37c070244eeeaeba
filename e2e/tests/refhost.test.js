// The reference host against a headless Chromium: the demo workspace, the map window's
// menu from the module's records, picking an object and opening its record.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const readline = require('node:readline');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { LAUNCH_FLAGS } = require('../lib/harness');

const build = process.env.EVIDOR_BUILD_DIR || path.join(__dirname, '..', '..', 'build');
const program = path.join(build, 'evidor');

let host, browser, page, dir, stderr = '';

async function waitFor(fn, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await fn().catch(() => null);
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out\n' + stderr);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const frame = (part) => waitFor(async () => page.frames().find((f) => f.url().includes(part)));
const mapFrame = () => frame('mapa.htm');

async function status() {
  const f = await mapFrame();
  return f.locator('#status').innerText();
}

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'evidor-e2e-host-'));
  host = spawn(program, ['demo', path.join(dir, 'demo'), '--no-browser'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  host.stderr.on('data', (b) => { stderr += b; });
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no address\n' + stderr)), 30000);
    readline.createInterface({ input: host.stdout }).on('line', (line) => {
      if (line.startsWith('Evidor: ')) { clearTimeout(timer); resolve(line.slice(8)); }
    });
  });
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: LAUNCH_FLAGS });
  page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
  await page.goto(address);
});

after(async () => {
  if (browser) await browser.close();
  if (host) host.kill('SIGTERM');
  fs.rmSync(dir, { recursive: true, force: true });
});

test('the menu "Evidory" holds the module\'s items with a separator between them', async () => {
  const f = await mapFrame();
  await f.locator('[data-menu="Evidory"]').click();
  const drop = f.locator('[data-menu="Evidory"] .drop');
  assert.deepEqual((await drop.locator('a').allInnerTexts()).map((s) => s.trim()),
    ['Nastavení', 'Evidor...']);
  assert.equal(await drop.locator('hr').count(), 1);
  assert.match(await status(), /Aktivní mapa: Obce/);
});

test('a clicked object becomes current and "Evidor..." opens its record', async () => {
  let f = await mapFrame();
  await f.locator('#layers > g[data-map="Obce"] a[data-eco="1002"]').click();
  await waitFor(async () => /Aktuální objekt: EČO 1002/.test(await status()));
  f = await mapFrame();
  await f.locator('[data-menu="Evidory"]').click();
  await f.locator('[data-menu="Evidory"] a', { hasText: 'Evidor...' }).click();
  const viewer = await frame('Tisk.htm');
  const text = await waitFor(async () => {
    const t = await viewer.locator('body').innerText();
    return /Čáslav/.test(t) ? t : null;
  });
  assert.doesNotMatch(text, /SEZNAM OBCE/, 'the record itself, not the list');
});
