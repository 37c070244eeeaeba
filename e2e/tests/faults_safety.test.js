// Faults a user met in the reference host: attaching a file whose name differs only in
// letter case, the viewer command with no map open, and a document that cannot be
// opened.
'use strict';
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Host } = require('../lib/harness');

const GIF = Buffer.from('R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7', 'base64');

// The reference host on its own maps (none here), with a settings store of its own.
const startBareHost = () => Host.start({
  args: () => [], cwd: true, env: (dir) => ({ EVIDOR_REGISTRY_DIR: dir }),
});

// The page the module's window shows, once its text matches (and it is not `old`).
async function shown(host, expect, old) {
  return host.waitFor(async () => {
    const f = await host.frame('Tisk.htm');
    if (old && f.url() === old) return null;
    const t = await f.locator('body').innerText();
    return expect.test(t) ? t : null;
  });
}

async function follow(host, href, expect) {
  const f = await host.frame('Tisk.htm');
  const old = f.url();
  await f.locator(`a[href="${href}"]`).first().click();
  return shown(host, expect, old);
}

const clickObject = (host, map, eco) => host.clickObject(map, eco);

// The message box showing `text`: its caption and text, after which OK closes it.
async function answer(host, text, button = 'OK') {
  const box = host.page.locator('.win', { hasText: text });
  await box.waitFor({ timeout: 10000 });
  const seen = { caption: await box.locator('.cap span').textContent(), text: await box.locator('.lbl').textContent() };
  await box.locator('button.btn', { hasText: button }).click();
  await box.waitFor({ state: 'detached' });
  return seen;
}

describe('in the demo workspace', () => {
  let host;
  before(async () => { host = await Host.start(); });
  after(async () => { if (host) await host.stop(); });

  test('a document that cannot be opened is reported in the browser and the record stays', async () => {
    // The user's opener fails as xdg-open does without a program for the type.
    const opener = path.join(host.dir, 'otevri.sh');
    fs.writeFileSync(opener, '#!/bin/sh\necho "no method available for opening \'$1\'" >&2\nexit 3\n', { mode: 0o755 });
    const store = path.join(host.dir, 'demo', 'user.reg');
    const key = `\r\n[HKEY_CURRENT_USER\\Software\\Evidor\\Shell]\r\n"OpenProgram"="${opener}"\r\n`;
    const utf16 = fs.readFileSync(store).subarray(0, 2).equals(Buffer.from([0xff, 0xfe]));
    fs.appendFileSync(store, Buffer.from(key, utf16 ? 'utf16le' : 'utf8'));
    await host.menu('Evidor...');
    await shown(host, /SEZNAM OBCE/);
    await follow(host, 'record;1', /PODROBNÝ VÝPIS[\s\S]*Chrudim/);
    const f = await host.frame('Tisk.htm');
    const old = f.url();
    await f.locator('a[href="doc;zprava_2023.pdf"]').click();
    const box = await answer(host, 'nelze otevřít');
    assert.equal(box.caption, 'Chyba');
    assert.match(box.text, /zprava_2023\.pdf nelze otevřít: no method available for opening/);
    // The viewer is still there, on the same record.
    assert.match(await shown(host, /PODROBNÝ VÝPIS/, old), /Chrudim/);
    await (await host.frame('Tisk.htm')).locator('a[href="record;"]').first().click();
    await shown(host, /SEZNAM OBCE/);
  });

  test('attaching PLAN.JPG beside plan.jpg asks to overwrite and keeps the listed name', async () => {
    await host.page.locator('.win .cap', { hasText: 'Evidor Viewer' }).locator('.xbox').click();
    await host.waitFor(async () => await host.page.locator('.win.inactive, .win.closing').count() === 0);
    await (await host.mapFrame()).locator('.tools a', { hasText: 'EvdDopZn' }).click();
    await host.waitFor(async () => /Aktivní mapa: EvdDopZn/.test(await host.status()));
    await clickObject(host, 'EvdDopZn', 5005);  // the street section with sign post 4
    await host.menu('Evidor...');
    await shown(host, /PODROBNÝ VÝPIS/);
    await follow(host, 'edit;Objekty;ID=4', /POLOŽKY TABULKY/);
    const f = await host.frame('Tisk.htm');
    assert.equal(await f.locator('input[name="id7"]').inputValue(), 'sloupek_4.gif');
    const docs = path.join(host.dir, 'demo', 'Evidor', 'EvdDopZn');
    const before = fs.readFileSync(path.join(docs, 'sloupek_4.gif'));
    assert.notDeepEqual(before, GIF);
    const upper = path.join(host.dir, 'SLOUPEK_4.GIF');
    fs.writeFileSync(upper, GIF);
    await f.locator('a[href="file;7"]').click();
    await host.page.locator('.filedlg input[type="file"]').setInputFiles(upper);
    const box = await answer(host, 'Soubor již existuje', 'Ano');
    assert.equal(box.text, `${path.join(docs, 'sloupek_4.gif')}\r\nSoubor již existuje. Přepsat?`);
    // The listed file now holds the chosen one; no second file beside it.
    await host.waitFor(async () => fs.readFileSync(path.join(docs, 'sloupek_4.gif')).equals(GIF));
    assert.ok(!fs.existsSync(path.join(docs, 'SLOUPEK_4.GIF')));
    assert.equal(await f.locator('input[name="id7"]').inputValue(), 'sloupek_4.gif');
  });
});

describe('with no map open', () => {
  let host;
  before(async () => { host = await startBareHost(); });
  after(async () => { if (host) await host.stop(); });

  test('the viewer command says so in Czech and the host keeps running', async () => {
    for (let round = 0; round < 2; round++) {
      await host.menu('Evidor...');
      const box = await answer(host, 'mapa');
      assert.equal(box.caption, 'Chyba');
      assert.equal(box.text, 'Není otevřena žádná mapa. Otevřete mapu a evidenci spusťte znovu.');
    }
    assert.equal(host.exited, null, host.stderr);
    assert.equal(await host.page.locator('.win .cap', { hasText: 'Evidor Viewer' }).count(), 0);
    await host.status();  // the map window still answers
  });
});
