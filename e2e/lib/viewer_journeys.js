// Journeys of a user through the demo inventories in the reference host, for a test file
// to run in order on one host of its workspace (in inventory files or on a server), each
// going on from the page the one before it left. `ws.host` is that host and
// `ws.stored(inventory, table, column, key)` reads what the workspace keeps apart from
// the host (lib/workspaces.js): what a journey saves must be there.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const GIF = Buffer.from('R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7', 'base64');

// Steps of the viewer's window shared by the journeys of one workspace.
function steps(ws) {
  const s = {
    viewer: () => ws.host.viewer(),
    follow: (href, expect) => ws.host.follow(href, expect),
    shown: (expect, old) => ws.host.shown(expect, old),
    async submit(button, expect) {
      const f = await s.viewer();
      const old = f.url();
      await f.locator(`input[type="submit"][value="${button}"]`).click();
      return s.shown(expect, old);
    },
    // Name and population of every row of the shown list.
    async rows() {
      const f = await s.viewer();
      return f.locator('tr:has(a[href^="record;"][title="Podrobný výpis"])').evaluateAll((trs) =>
        trs.map((tr) => [tr.cells[0].innerText.trim(), tr.cells[1].innerText.trim()]));
    },
    async expectStored(inventory, table, column, key, want) {
      assert.equal(await ws.stored(inventory, table, column, key), want,
        `${inventory}.${table}.${column} of ${JSON.stringify(key)}`);
    },
  };
  return s;
}

// List, detail, edit and save, search, map display of a list, sums, a link to another
// inventory.
function viewerJourneys(ws) {
  const { viewer, follow, shown, submit, rows, expectStored } = steps(ws);
  const host = () => ws.host;
  return [
    ['list, record, edit, save: the list shows the change', async () => {
      await host().menu('Evidor...');
      await shown(/SEZNAM OBCE[\s\S]*Počet Obce: 12/);
      await follow('record;3', /PODROBNÝ VÝPIS[\s\S]*Cheb/);
      await follow('edit;Objekty;ID=3', /POLOŽKY TABULKY/);
      const f = await viewer();
      assert.equal(await f.locator('input[name="id5"]').inputValue(), '31900');
      await f.locator('input[name="id5"]').fill('32050');
      const detail = await submit('Uložit', /PODROBNÝ VÝPIS/);
      assert.match(detail, /OBYVATEL\s+32050/);
      await expectStored('Obce', 'Objekty', 'Obyvatel', { ID: 3 }, '32050');
      await follow('record;', /SEZNAM OBCE/);
      const list = await rows();
      assert.equal(list.length, 12);
      assert.deepEqual(list.find((r) => r[0] === 'Cheb'), ['Cheb', '32050']);
    }],

    ['a search ignores the case of Czech letters', async () => {
      await follow('find;', /POLOŽKY TABULKY/);
      await (await viewer()).locator('input[name="id2"]').fill('říč');
      const text = await submit('Vyhledat', /SEZNAM OBCE/);
      assert.match(text, /Počet Obce: 1/);
      assert.deepEqual(await rows(), [['Říčany', '16400']]);
    }],

    ['a search narrows the list', async () => {
      await follow('find;', /POLOŽKY TABULKY/);
      await (await viewer()).locator('input[name="id2"]').fill('ch');
      const text = await submit('Vyhledat', /SEZNAM OBCE/);
      assert.match(text, /Počet Obce: 3/);
      assert.deepEqual(await rows(), [['Chrudim', '22800'], ['Cheb', '32050'], ['Chotusice', '800']]);
    }],

    ['"zobrazit v mapě" selects the listed objects in the map', async () => {
      const f = await viewer();
      const listed = await f.locator('a[href^="mapa;"][title="zobrazit v mapě"]').evaluateAll(
        (as) => as.map((a) => a.getAttribute('href').slice(5)));
      assert.deepEqual(listed, ['1001', '1003', '1010']);
      await f.locator('a[href="mapa;"]').click();
      // The first of them becomes current, last of all.
      await host().waitFor(async () => /Vybráno: 3 \| Aktuální objekt: EČO 1001/.test(await host().status()));
      const m = await host().mapFrame();
      const selected = (await m.evaluate(() => window.evidorMap.highlighted())).map(([eco]) => eco);
      assert.deepEqual([...new Set(selected)].sort(), listed);
    }],

    ['the summary of the narrowed list shows its sums', async () => {
      await (await viewer()).locator('a[href="suma;"]').click();
      const dlg = host().page.locator('.win', { hasText: 'Výběr polí' });
      // The dialog comes with the count checked; a click toggles an item.
      for (const [name, want] of [['Obyvatel', true], ['Rozloha', false], ['Celkový počet', true]]) {
        const box = dlg.locator('.item', { hasText: name }).locator('input');
        if (await box.isChecked() !== want) await box.click();
        await host().waitFor(async () => await box.isChecked() === want);
      }
      await dlg.locator('button', { hasText: 'OK' }).click();
      const text = await shown(/SUMARIZACE OBCE/);
      const f = await viewer();
      const cells = await f.locator('table:has(tr.head) tr').evaluateAll((trs) =>
        trs.map((tr) => [...tr.cells].map((c) => c.innerText.trim())));
      assert.deepEqual(cells, [['Obyvatel', 'Celkový počet'], [String(22800 + 32050 + 800), '3']], text);
      const list = await submit('Návrat', /SEZNAM OBCE/);
      assert.match(list, /Počet Obce: 3/);
    }],

    ['a link to another inventory opens that inventory', async () => {
      await follow('record;1', /PODROBNÝ VÝPIS[\s\S]*Chrudim/);
      const text = await follow("evd;EvdDopZn;[Obec]='Chrudim'", /SEZNAM DOPRAVNÍ ZNAČENÍ/);
      assert.match(text, /Počet Dopravní značení: 3/);
      const towns = await (await viewer()).locator('a[title="Podrobný výpis"]').allInnerTexts();
      assert.deepEqual(towns.map((t) => t.trim()), ['Chrudim', 'Chrudim', 'Chrudim']);
    }],
  ];
}

// Journeys between the map and the inventories: a row's map link, zooming to the shown
// objects, a picked object without a record, the sign posts found through their street
// sections, and a picture attached in the edit form.
function mapJourneys(ws) {
  const { viewer, follow, shown, expectStored } = steps(ws);
  const host = () => ws.host;
  const statusMatching = (re) => host().statusMatching(re);
  const scale = (status) => Number(/Měřítko 1:(\d+)/.exec(status)[1]);
  // The ECO numbers of the highlighted objects, and whether each lies whole in the map.
  const highlighted = async () => (await host().mapFrame()).evaluate(() => window.evidorMap.highlighted());
  return [
    ['a row\'s map link selects that one object and zooms to it; the list\'s link zooms to all', async () => {
      const full = scale(await statusMatching(/Vybráno: 0/));
      await host().menu('Evidor...');
      await shown(/SEZNAM OBCE[\s\S]*Počet Obce: 12/);
      await (await viewer()).locator('a[href="mapa;1005"]').click();
      // The current object is set last, after the zoom.
      const one = await statusMatching(/Vybráno: 1 \| Aktuální objekt: EČO 1005/);
      assert.deepEqual(await highlighted(), [['1005', true]]);
      assert.ok(scale(one) * 3 < full, `1:${scale(one)} against the full map's 1:${full}`);

      await (await viewer()).locator('a[href="mapa;"]').click();
      const all = await statusMatching(/Vybráno: 12 \| Aktuální objekt: EČO 1001/);
      const marked = await highlighted();
      assert.equal(new Set(marked.map(([eco]) => eco)).size, 12);
      assert.ok(marked.every(([, inside]) => inside), JSON.stringify(marked));
      assert.ok(scale(all) > scale(one), `1:${scale(all)} after 1:${scale(one)}`);
      await host().closeViewer();
    }],

    ['an object without a record offers the new-record form with its number', async () => {
      await host().redrawn(async () => (await host().mapFrame()).locator('.tools a[href="zoom;all"]').click());
      await host().clickObject('Obce', 9999);
      await host().menu('Evidor...');
      await shown(/POLOŽKY TABULKY/);
      const f = await viewer();
      assert.equal(await f.locator('input[name="id1"]').inputValue(), '9999');
      assert.equal(await f.locator('input[name="id2"]').inputValue(), '');
      await f.locator('input[name="id2"]').fill('Nová obec');
      const old = f.url();
      await f.locator('input[type="submit"][value="Uložit"]').click();
      const detail = await shown(/PODROBNÝ VÝPIS/, old);
      assert.match(detail, /Nová obec/);
      await expectStored('Obce', 'Objekty', 'Název', { ECO: 9999 }, 'Nová obec');
      await host().closeViewer();
      // The object has its record now.
      await host().menu('Evidor...');
      assert.match(await shown(/PODROBNÝ VÝPIS/), /Nová obec/);
      await host().closeViewer();
    }],

    ['the sign posts without ECO: a picked street section opens its post', async () => {
      await host().redrawn(async () => (await host().mapFrame()).locator('.tools a', { hasText: 'EvdDopZn' }).click());
      assert.match(await host().status(), /Aktivní mapa: EvdDopZn/);
      await host().clickObject('EvdDopZn', 5005);
      await host().menu('Evidor...');
      const text = await shown(/PODROBNÝ VÝPIS/);
      assert.match(text, /OBEC\s+Čáslav\s+ULICE\s+Kutnohorská/);
      assert.doesNotMatch(text, /SEZNAM/);
    }],

    ['a picture attached in the edit form shows on the photo page', async () => {
      const picture = path.join(host().dir, 'Nový sloupek.gif');
      fs.writeFileSync(picture, GIF);
      await follow('edit;Objekty;ID=4', /POLOŽKY TABULKY/);
      const f = await viewer();
      await f.locator('a[href="file;7"]').click();
      await host().page.locator('.filedlg input[type="file"]').setInputFiles(picture);
      // The post had one picture; the chosen one is added to it.
      await host().waitFor(async () =>
        await f.locator('input[name="id7"]').inputValue() === 'sloupek_4.gif;Nový sloupek.gif');
      const old = f.url();
      await f.locator('input[type="submit"][value="Uložit"]').click();
      const detail = await shown(/PODROBNÝ VÝPIS/, old);
      assert.match(detail, /FOTO\s+sloupek_4\.gif\s+Nový sloupek\.gif/);
      await expectStored('EvdDopZn', 'Objekty', 'Foto', { ID: 4 }, 'sloupek_4.gif;Nový sloupek.gif');
      const link = await (await viewer()).locator('a', { hasText: 'Nový sloupek.gif' }).getAttribute('href');
      assert.equal(link, 'foto;Nový sloupek.gif;0;');
      await follow(link, /OBRÁZEK[\s\S]*Nový sloupek/);
      // The picture was copied into the inventory's own directory and is shown from there.
      const copy = path.join(host().dir, 'demo', 'Evidor', 'EvdDopZn', 'Nový sloupek.gif');
      assert.deepEqual(fs.readFileSync(copy), GIF);
      const img = (await viewer()).locator('img[src$="/Nový sloupek.gif"]');
      assert.equal(await img.getAttribute('src'), copy);
      await host().waitFor(async () => img.evaluate((i) => i.complete && i.naturalWidth === 1));
      await host().closeViewer();
    }],
  ];
}

module.exports = { viewerJourneys, mapJourneys };
