// The desk in Chromium: pages with their links, images, forms, the file dialog, message
// boxes, access rules and the closing of the tab.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');
const { Desk, cp1250 } = require('../lib/harness');

const GIF = Buffer.from('R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7', 'base64');
let desk;
let dir;
let listPage;
let formPage;
let searchPage;

function listMarkup(root) {
  return `<html><head><meta content="text/html; charset=windows-1250"><title>Evidor</title></head>
<body><p id="title">Dopravní značení – Číslo značky, Žluťoučký kůň úpěl ďábelské ódy</p>
<table><tr><td><a href="sort;Název">Název</a></td><td><a href="sort;Číslo">Číslo</a></td></tr>
<tr><td align="center"><a id="rec" href="record;12">12</a></td>
<td><a id="mapa" href="mapa;5" title="zobrazit v mapě"><b>M</b></a></td></tr>
<tr><td><a id="foto" href="foto;sub\\p.jpg;0;">foto</a></td>
<td><a id="pct" href="find;100%">procenta</a> <a id="hash" href="record;5#x">mřížka</a>
<a id="bare" href="x">bez středníku</a></td></tr></table>
<img id="in" src="${root}/img/a.gif"><img id="rel" src="img/b.gif">
<img id="link" src="${root}/img/link.gif"><img id="out" src="${root}/secret/s.gif">
</body></html>`;
}

const FORM = `<html><head><title>Formulář</title></head><body>
<form method="get" target="_target"><table>
<tr><td>Název</td><td><INPUT type="text" name="id0" value="Stará"></td></tr>
<tr><td>Poznámka</td><td><textarea name="id1">řádek</textarea></td></tr>
<tr><td>Druh</td><td><select name="id2"><option value="A1">A1</option><option value="B2">B2</option></select></td></tr>
<tr><td>Platí</td><td><INPUT type="text" name="id3" value="ano"></td></tr>
<tr><td>Soubor</td><td><INPUT type="text" name="id4" value=""> <a id="attach" href="file;4">připojit</a>
<a id="mapa" href="mapa;5">mapa</a> <a id="back" href="record;">zpět</a></td></tr>
<tr><td></td><td><INPUT type="submit" name="OK" value="Uložit">&nbsp;&nbsp;<INPUT type="submit" value="Storno" onClick={OK.value="0"}></td></tr>
</table></form></body></html>`;

const SEARCH = `<html><head><title>Hledání</title></head><body>
<form method="get" target="_target"><table>
<tr><td><select name="ir0"><option>=</option><option>&gt;=</option><option>like</option></select></td>
<td><INPUT type="text" name="id0" value=""></td></tr>
<tr><td><INPUT id="rb1" name="rb" type="radio" checked><LABEL for="rb1">a</LABEL>
<INPUT id="rb2" name="rb" type="radio"><LABEL for="rb2">nebo</LABEL></td></tr>
<tr><td><INPUT type="submit" name="OK" value="Hledat">
<INPUT type="submit" value="Všechny záznamy" onClick={OK.value="0"}></td></tr>
</table></form></body></html>`;

before(async () => {
  desk = await Desk.start();
  dir = desk.dir;
  desk.file('img/a.gif', GIF);
  desk.file('img/b.gif', GIF);
  desk.file('secret/s.gif', GIF);
  fs.symlinkSync(path.join(dir, 'secret/s.gif'), path.join(dir, 'img/link.gif'));
  listPage = desk.file('Tisk.htm', cp1250(listMarkup(dir)));
  formPage = desk.file('form/Tisk.htm', cp1250(FORM));
  searchPage = desk.file('search/Tisk.htm', cp1250(SEARCH));
});

after(async () => {
  if (desk) await desk.stop();
});

test('a list page shows its Czech text and every link comes back as the page wrote it', async () => {
  const cases = [
    ['#rec', 'record;12'],
    ['#foto', 'foto;sub/p.jpg;0;'],
    ['a[href^="sort;N"]', 'sort;Název'],
    ['#pct', 'find;100%'],
    ['#hash', 'record;5#x'],
    ['#bare', 'x'],
  ];
  for (const [selector, link] of cases) {
    await desk.showPage(listPage, [path.join(dir, 'img')]);
    const title = await desk.frame().locator('#title').textContent();
    assert.equal(title, 'Dopravní značení – Číslo značky, Žluťoučký kůň úpěl ďábelské ódy');
    await desk.frame().locator(selector).click();
    const done = await desk.next((m) => m.done === 'page');
    assert.equal(done.link, link, selector);
    assert.equal(done.result, 1);
  }
});

test('images load from the allowed directories only; a link out of them is 404', async () => {
  const statuses = {};
  const onResponse = (r) => { statuses[new URL(r.url()).pathname] = r.status(); };
  desk.page.on('response', onResponse);
  await desk.showPage(listPage, [path.join(dir, 'img')]);
  const sizes = await desk.frame().locator('img').evaluateAll(
    (imgs) => Promise.all(imgs.map((i) => (i.complete ? Promise.resolve() : new Promise((r) => { i.onload = i.onerror = r; })).then(() => [i.id, i.naturalWidth]))));
  desk.page.off('response', onResponse);
  assert.deepEqual(Object.fromEntries(sizes), { in: 1, rel: 1, link: 0, out: 0 });
  assert.equal(statuses[`${dir}/secret/s.gif`], 404);
  assert.equal(statuses[`${dir}/img/link.gif`], 404);
  assert.equal(statuses[`${dir}/img/a.gif`], 200);
  await desk.frame().locator('#rec').click();
  await desk.next((m) => m.done === 'page');
});

test('a page is shown as it was when shown, whatever happens to the file later', async () => {
  const file = desk.file('swap/Tisk.htm', cp1250('<html><body><p id="v">první</p><a id="r" href="record;1">r</a></body></html>'));
  await desk.showPage(file);
  fs.writeFileSync(file, cp1250('<html><body><p id="v">podvržená</p></body></html>'));
  await desk.frame().locator('#v').waitFor();
  await desk.page.evaluate(() => document.querySelector('iframe').contentWindow.location.reload());
  await desk.frame().locator('#r').waitFor();
  assert.equal(await desk.frame().locator('#v').textContent(), 'první');
  await desk.frame().locator('#r').click();
  assert.equal((await desk.next((m) => m.done === 'page')).link, 'record;1');
});

test('a "mapa" link keeps the page with what the user typed in it', async () => {
  await desk.showPage(formPage);
  await desk.frame().locator('input[name="id0"]').fill('Nová značka');
  await desk.frame().locator('#mapa').click();
  assert.equal((await desk.next((m) => m.event === 'mapa')).link, 'mapa;5');
  assert.equal(await desk.frame().locator('input[name="id0"]').inputValue(), 'Nová značka');
  await desk.frame().locator('#back').click();
  assert.equal((await desk.next((m) => m.done === 'page')).link, 'record;');
});

test('a "file" link uploads the chosen file and sets the input; Storno chooses nothing', async () => {
  await desk.showPage(formPage);
  const chosen = desk.file('upload/Foto1.JPG', Buffer.alloc(70000, 7));
  await desk.frame().locator('#attach').click();
  const input = desk.page.locator('.filedlg input[type="file"]');
  await input.waitFor();
  // The browser's own input speaks the browser's language: a Czech button stands in.
  assert.equal(await desk.page.locator('.filedlg button.pick').innerText(), 'Vybrat soubor\u2026');
  assert.equal(await input.evaluate((i) => getComputedStyle(i).opacity), '0');
  assert.equal(await input.getAttribute('accept'), '.bmp,.gif,.jpg,.tif');
  await input.setInputFiles(chosen);
  const ev = await desk.next((m) => m.event === 'file');
  assert.deepEqual([ev.chosen, ev.name, ev.size], [true, 'Foto1.JPG', 70000]);
  await desk.page.waitForFunction(() => document.querySelector('iframe').contentDocument
    .getElementsByName('id4')[0].value === 'Foto1.JPG');
  await desk.page.locator('.filedlg').waitFor({ state: 'detached' });

  await desk.frame().locator('#attach').click();
  await desk.page.locator('.filedlg button', { hasText: 'Storno' }).click();
  assert.equal((await desk.next((m) => m.event === 'file')).chosen, false);
  await desk.frame().locator('#back').click();
  await desk.next((m) => m.done === 'page');
});

test('an edit form sends every element; Storno sends OK as "0"', async () => {
  await desk.showPage(formPage);
  const f = desk.frame();
  await f.locator('input[name="id0"]').fill('Žlutá – přednost');
  await f.locator('textarea[name="id1"]').fill('první\nдруга');
  await f.locator('select[name="id2"]').selectOption('B2');
  await f.locator('input[name="id3"]').fill('ne');
  await f.locator('input[value="Uložit"]').click();
  const sub = await desk.next((m) => m.event === 'submit');
  const byName = Object.fromEntries(sub.doc.filter((e) => e.name).map((e) => [e.name, e]));
  assert.equal(byName.id0.value, 'Žlutá – přednost');
  assert.equal(byName.id0.kind, 'text');
  assert.equal(byName.id1.value, 'první\nдруга');
  assert.equal(byName.id1.kind, 'textarea');
  assert.deepEqual([byName.id2.kind, byName.id2.value], ['select-one', 'B2']);
  assert.equal(byName.id3.value, 'ne');
  assert.equal(byName.OK.value, 'Uložit');
  assert.equal(sub.submitter, 'OK');
  assert.equal((await desk.next((m) => m.done === 'page')).link, 'OK');

  await desk.showPage(formPage);
  await desk.frame().locator('input[value="Storno"]').click();
  const cancel = await desk.next((m) => m.event === 'submit');
  assert.equal(cancel.doc.find((e) => e.name === 'OK').value, '0');
  assert.equal(cancel.submitter, '');
  assert.equal((await desk.next((m) => m.done === 'page')).link, '*');
});

test('a search form tells the operator and which radio button is checked', async () => {
  await desk.showPage(searchPage);
  const f = desk.frame();
  await f.locator('select[name="ir0"]').selectOption('>=');
  await f.locator('input[name="id0"]').fill('5');
  await f.locator('#rb2').check();
  await f.locator('input[name="id0"]').press('Enter');
  const sub = await desk.next((m) => m.event === 'submit');
  const get = (k) => sub.doc.find((e) => e.name === k || e.id === k);
  assert.equal(get('ir0').value, '>=');
  assert.equal(get('id0').value, '5');
  assert.deepEqual([get('rb1').checked, get('rb2').checked], [false, true]);
  assert.equal((await desk.next((m) => m.done === 'page')).link, 'OK');
});

test('message boxes: captions, buttons, and answers by click, Enter and Esc', async () => {
  const box = desk.page.locator('.win', { hasText: 'Smazat záznam?' });
  const cases = [
    ['click Ne', 3, async () => box.locator('button', { hasText: 'Ne' }).click(), 7],
    ['click Ano', 3, async () => box.locator('button', { hasText: 'Ano' }).click(), 6],
    ['Enter', 3, async () => desk.page.keyboard.press('Enter'), 6],
    ['Esc', 3, async () => desk.page.keyboard.press('Escape'), 7],
    ['Esc with Storno', 11, async () => desk.page.keyboard.press('Escape'), 2],
    ['access key N', 3, async () => desk.page.keyboard.press('n'), 7],
  ];
  for (const [name, buttons, act, result] of cases) {
    desk.send({ cmd: 'message', text: 'Smazat záznam?', kind: 'confirmation', buttons });
    await box.waitFor();
    assert.equal(await box.locator('.cap').textContent(), 'Potvrzení\u2715', name);
    const captions = await box.locator('button.btn').allTextContents();
    assert.deepEqual(captions, buttons === 3 ? ['Ano', 'Ne'] : ['Ano', 'Ne', 'Storno'], name);
    await act();
    assert.equal((await desk.next((m) => m.done === 'message')).result, result, name);
    await box.waitFor({ state: 'detached' });
  }
});

test('a dialog: check boxes, a check-list box reordered by dragging, moving by the caption', async () => {
  desk.send({ cmd: 'fields', items: ['ID', 'Název', 'Číslo', 'Poznámka', 'Datum'] });
  const win = desk.page.locator('.win', { hasText: 'Výběr polí' });
  await win.waitFor();
  const items = win.locator('.item');
  assert.deepEqual(await items.allTextContents(), ['ID', 'Název', 'Číslo', 'Poznámka', 'Datum']);
  // The list fills its panel less the panel's padding of 8 on every side.
  const list = await win.locator('.list').boundingBox();
  const client = await win.locator('.client').boundingBox();
  assert.deepEqual([Math.round(list.x - client.x), Math.round(list.y - client.y),
    Math.round(list.width), Math.round(list.height)], [8, 8, 193, 135]);
  await items.nth(1).locator('input').click();
  await win.locator('label', { hasText: 'Třídit' }).click();
  await desk.page.waitForFunction(() => document.querySelectorAll('.item input')[1].checked);
  // Item 0 dragged onto item 3.
  const from = await items.nth(0).boundingBox();
  const to = await items.nth(3).boundingBox();
  await desk.page.mouse.move(from.x + 60, from.y + 6);
  await desk.page.mouse.down();
  await desk.page.mouse.move(from.x + 60, from.y + 20, { steps: 4 });
  await desk.page.mouse.move(to.x + 60, to.y + 6, { steps: 6 });
  await desk.page.waitForTimeout(150);
  assert.equal(await win.locator('.mark').count(), 0, 'the marker is the program\'s to draw');
  await desk.page.mouse.up();
  await desk.page.waitForFunction(() => document.querySelectorAll('.item')[3].textContent === 'ID');
  // The window moves by its caption.
  const cap = await win.locator('.cap').boundingBox();
  await desk.page.mouse.move(cap.x + 40, cap.y + 8);
  await desk.page.mouse.down();
  await desk.page.mouse.move(cap.x + 90, cap.y + 28, { steps: 5 });
  await desk.page.mouse.up();
  await desk.page.waitForTimeout(200);
  await win.locator('button', { hasText: 'OK' }).click();
  const done = await desk.next((m) => m.done === 'fields');
  assert.equal(done.result, 1);
  assert.deepEqual(done.items, [['Název', true], ['Číslo', false], ['Poznámka', false], ['ID', false], ['Datum', false]]);
  assert.equal(done.check, true);
  assert.deepEqual([done.bounds[0] - Math.round(cap.x - 4), done.bounds[1] - Math.round(cap.y - 4)], [50, 20]);
  assert.deepEqual(done.bounds.slice(2), [308, 181]);
});

test('an error box says "Chyba", ends its text with "." and sounds', async () => {
  const sounds = await desk.page.evaluate(() => window.evidorDesk.sounds.length);
  desk.send({ cmd: 'error', text: 'Nenalezen alias "Evidor"' });
  const box = desk.page.locator('.win', { hasText: 'Nenalezen alias' });
  await box.waitFor();
  assert.equal(await box.locator('.lbl').textContent(), 'Nenalezen alias "Evidor".');
  assert.equal(await box.locator('.cap span').textContent(), 'Chyba');
  assert.deepEqual(await box.locator('button.btn').allTextContents(), ['OK']);
  assert.equal(await box.locator('svg circle').getAttribute('fill'), '#d22');
  await desk.page.waitForFunction((n) => window.evidorDesk.sounds.length > n, sounds);
  assert.equal(await desk.page.evaluate(() => window.evidorDesk.sounds.at(-1)), 'hand');
  await desk.page.keyboard.press('Enter');
  await desk.next((m) => m.done === 'error');
});

test('the Escape key, the busy cursor and the theme reach the program and the page', async () => {
  await desk.page.keyboard.down('Escape');
  await desk.page.waitForTimeout(100);
  desk.send({ cmd: 'escape' });
  assert.equal((await desk.next((m) => m.escape !== undefined)).escape, true);
  await desk.page.keyboard.up('Escape');
  await desk.page.waitForTimeout(100);
  desk.send({ cmd: 'escape' });
  assert.equal((await desk.next((m) => m.escape !== undefined)).escape, false);

  desk.send({ cmd: 'cursor', busy: true });
  await desk.page.waitForFunction(() => document.body.classList.contains('busy'));
  assert.equal(await desk.page.evaluate(() => getComputedStyle(document.body).cursor), 'wait');
  desk.send({ cmd: 'cursor', busy: false });
  await desk.page.waitForFunction(() => !document.body.classList.contains('busy'));

  for (const [theme, look] of [['OfficeXP', 'office'], ['Tervan', 'office'], ['Xito', 'graphite'], ['Default', 'classic']]) {
    desk.send({ cmd: 'theme', name: theme });
    await desk.next((m) => m.done === 'theme');
    await desk.page.waitForFunction((l) => document.body.classList.contains('look-' + l), look);
  }
});

test('the busy cursor shows over the page while the program is busy; a link clicked meanwhile still reaches the program', async () => {
  // The cursor at the middle of an element, and that point in the desk page.
  const at = async (selector) => {
    const frame = await desk.page.locator('iframe[name="WebBrowser1"]').boundingBox();
    const p = await desk.frame().locator(selector).evaluate((a) => {
      const r = a.getBoundingClientRect();
      const top = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
      return { cursor: getComputedStyle(top).cursor, x: r.x + r.width / 2, y: r.y + r.height / 2 };
    });
    return { cursor: p.cursor, x: frame.x + p.x, y: frame.y + p.y };
  };
  const deskBusy = (b) => desk.page.waitForFunction((on) => document.body.classList.contains('busy') === on, b);

  // A page shown while the program stays busy: the wait cursor from its start, over its
  // links too. The program ends its work on a "mapa" link (the user's own click where
  // the link lies); the page stays, and its cursors are the page's own again.
  await desk.showPage(listPage, [path.join(dir, 'img')], { busy: true });
  await deskBusy(true);
  assert.equal((await at('#rec')).cursor, 'wait');
  assert.equal((await at('#title')).cursor, 'wait');
  const mapa = await at('#mapa');
  await desk.page.mouse.click(mapa.x, mapa.y);
  assert.equal((await desk.next((m) => m.event === 'mapa')).link, 'mapa;5');
  await deskBusy(false);
  await desk.page.waitForFunction(() => {
    const d = document.querySelector('iframe[name="WebBrowser1"]').contentDocument;
    return getComputedStyle(d.getElementById('rec')).cursor === 'pointer' &&
      !d.elementFromPoint(5, 5).hasAttribute('data-evidor');
  });
  assert.equal((await at('#rec')).cursor, 'pointer');
  assert.equal((await at('#title')).cursor, 'auto');
  const rec = await at('#rec');
  await desk.page.mouse.click(rec.x, rec.y);
  assert.equal((await desk.next((m) => m.done === 'page')).link, 'record;12');

  // Busy again, a link clicked through the wait cursor goes to the program all the same.
  await desk.showPage(listPage, [path.join(dir, 'img')], { busy: true });
  await deskBusy(true);
  const again = await at('#rec');
  assert.equal(again.cursor, 'wait');
  await desk.page.mouse.click(again.x, again.y);
  assert.equal((await desk.next((m) => m.done === 'page')).link, 'record;12');
  await deskBusy(false);
});

function request(options) {
  return new Promise((resolve, reject) => {
    const url = new URL(desk.address);
    const req = http.request({ host: url.hostname, port: url.port, method: 'GET', ...options }, (res) => {
      let body = '';
      res.on('data', (b) => { body += b; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('without the cookie or with a foreign Host header the answer is 403; traversal is 404', async () => {
  const url = new URL(desk.address);
  const cookies = await desk.context.cookies(desk.origin);
  const cookie = cookies.find((c) => c.name.startsWith('evidor_'));
  assert.ok(cookie.httpOnly);
  assert.equal(cookie.sameSite, 'Strict');
  const jar = `${cookie.name}=${cookie.value}`;
  const cases = [
    ['no cookie', { path: '/__desk/' }, 403],
    ['no cookie, image', { path: `${dir}/img/a.gif` }, 403],
    ['wrong token', { path: '/__desk/start?token=0123' }, 403],
    ['foreign Host', { path: '/__desk/', headers: { Host: 'evil.example:' + url.port, Cookie: jar } }, 403],
    ['foreign Host on start', { path: url.pathname + url.search, headers: { Host: 'localhost:' + url.port } }, 403],
    ['desk page', { path: '/__desk/', headers: { Cookie: jar } }, 200],
    ['traversal', { path: `${dir}/img/../secret/s.gif`, headers: { Cookie: jar } }, 404],
    ['encoded traversal', { path: `${dir}/img/%2e%2e/secret/s.gif`, headers: { Cookie: jar } }, 404],
    ['outside', { path: '/etc/passwd', headers: { Cookie: jar } }, 404],
  ];
  // Images are served while a page that allows their directory is shown.
  await desk.showPage(listPage, [path.join(dir, 'img')]);
  for (const [name, opts, status] of cases) {
    const r = await request(opts);
    assert.equal(r.status, status, name);
    if (status === 403) assert.equal(r.body, '', name);
  }
  const ok = await request({ path: `${dir}/img/a.gif`, headers: { Cookie: jar } });
  assert.equal(ok.status, 200);
  // The start address was spent by the tab.
  const start = await request({ path: url.pathname + url.search });
  assert.equal(start.status, 403);
  await desk.frame().locator('#rec').click();
  await desk.next((m) => m.done === 'page');
});

test('pages are sent as windows-1250', async () => {
  const types = [];
  const onResponse = (r) => { if (r.url().includes('?evidor=')) types.push(r.headers()['content-type']); };
  desk.page.on('response', onResponse);
  await desk.showPage(listPage, []);
  desk.page.off('response', onResponse);
  assert.deepEqual(types, ['text/html; charset=windows-1250']);
  await desk.frame().locator('#rec').click();
  await desk.next((m) => m.done === 'page');
});

test('closing the tab ends the page window with an empty link within 3 s', async () => {
  await desk.showPage(listPage, []);
  const start = Date.now();
  await desk.page.close({ runBeforeUnload: false });
  const done = await desk.next((m) => m.done === 'page', 6000);
  const elapsed = Date.now() - start;
  assert.equal(done.link, '');
  assert.equal(done.result, 2);
  assert.ok(elapsed < 3000, `took ${elapsed} ms`);
  // A message box while no tab is open is answered at once with its cancel button.
  desk.send({ cmd: 'message', text: 'Nikdo to neuvidí', kind: 'confirmation', buttons: 3 });
  assert.equal((await desk.next((m) => m.done === 'message', 3000)).result, 2);
  await desk.openTab();
  desk.send({ cmd: 'message', text: 'Zase tu', kind: 'information', buttons: 4 });
  await desk.page.locator('.win', { hasText: 'Zase tu' }).waitFor();
  await desk.page.keyboard.press('Enter');
  assert.equal((await desk.next((m) => m.done === 'message')).result, 1);
});
