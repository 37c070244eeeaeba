// Page and image paths as the module writes them, with characters a browser would read
// as a fragment ("#"), a query ("?") or another host (a leading "//"), still show.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Desk, cp1250 } = require('../lib/harness');

const GIF = Buffer.from('R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7', 'base64');
let desk;

before(async () => { desk = await Desk.start(); });
after(async () => { if (desk) await desk.stop(); });

// Natural widths of the page's images by id (0: broken).
async function widths() {
  const frame = desk.page.frames().find((f) => f.url().includes('?evidor='));
  await frame.waitForFunction(() => [...document.images].every((i) => i.complete));
  return frame.evaluate(() => Object.fromEntries([...document.images].map((i) => [i.id, i.naturalWidth])));
}

test('images in folders and files named with "#" and "?", and a page among them, show', async () => {
  const folder = path.join(desk.dir, 'Sklad #2?');
  desk.file('Sklad #2?/zna#ka?.gif', GIF);
  desk.file('Sklad #2?/img/b.gif', GIF);
  const markup = `<html><head><title>Značky</title></head><body>
<img id="abs" src="${folder}/zna#ka?.gif"><img id="rel" src="img/b.gif">
<img id="slashes" src="/${folder}/img/b.gif"><a id="rec" href="record;1">1</a></body></html>`;
  const page = desk.file('Sklad #2?/Tisk.htm', cp1250(markup));
  await desk.showPage(page, [folder]);
  assert.deepEqual(await widths(), { abs: 1, rel: 1, slashes: 1 });
  // The page file stays as written.
  assert.ok(fs.readFileSync(page, 'latin1').includes(`src="${folder}/zna#ka?.gif"`));
  await desk.frame().locator('#rec').click();
  const done = await desk.next((m) => m.done === 'page');
  assert.equal(done.link, 'record;1');
});

test('a page whose path begins with "//" is served from the local disk', async () => {
  desk.file('dvojite/a.gif', GIF);
  const file = desk.file('dvojite/Tisk.htm', cp1250(`<html><body>
<img id="rel" src="a.gif"><a id="rec" href="record;2">2</a></body></html>`));
  await desk.showPage('/' + file, [path.join(desk.dir, 'dvojite')]);
  assert.deepEqual(await widths(), { rel: 1 });
  await desk.frame().locator('#rec').click();
  const done = await desk.next((m) => m.done === 'page');
  assert.equal(done.link, 'record;2');
});
