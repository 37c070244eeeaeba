// A question of a flow shows over the page that asked it: the delete question over the
// record being deleted, however long the user takes to answer.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Host } = require('../lib/harness');

let host;
before(async () => { host = await Host.start(); });
after(async () => { if (host) await host.stop(); });

// Z-order and rectangle of the windows whose caption contains each text.
const windows = (captions) => host.page.evaluate((texts) => texts.map((t) => {
  const w = [...document.querySelectorAll('.win')].find((x) =>
    x.querySelector('.cap span').textContent.includes(t));
  if (!w) return null;
  const r = w.getBoundingClientRect();
  return { z: Number(w.style.zIndex), l: r.left, t: r.top, r: r.right, b: r.bottom, visible: r.width > 0 };
}), captions);

test('the delete question shows over the record it deletes until it is answered', async () => {
  await host.menu('Evidor...');
  await host.shown(/SEZNAM OBCE/);
  await host.follow('record;3', /PODROBNÝ VÝPIS[\s\S]*Cheb/);
  const question = host.page.locator('.win', { hasText: 'Opravdu chcete smazat tento záznam?' });
  await (await host.viewer()).locator('a[href^="delete;Objekty;ID=3"]').first().click();
  await question.waitFor();
  // The user reads the record before answering.
  await new Promise((r) => setTimeout(r, 2500));
  const [map, page, box] = await windows(['Tervan 7', 'Evidor Viewer', 'Potvrzení']);
  assert.ok(page && page.visible, 'the record is not shown under the question');
  assert.ok(map.z < page.z && page.z < box.z, JSON.stringify({ map, page, box }));
  assert.ok(box.l < page.r && box.r > page.l && box.t < page.b && box.b > page.t,
    'the question is not over the record');
  assert.match(await (await host.viewer()).locator('body').innerText(), /PODROBNÝ VÝPIS[\s\S]*Cheb/);
  const old = (await host.viewer()).url();
  await question.locator('button', { hasText: 'Ne' }).click();
  // Not deleted: the record shows again.
  await host.shown(/PODROBNÝ VÝPIS[\s\S]*Cheb/, old);
  await host.closeViewer();
});
