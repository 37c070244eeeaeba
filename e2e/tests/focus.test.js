// The focus in modal dialogs of the reference host: Tab and Shift+Tab go round the
// dialog's controls and never reach the windows under it, and a dialog opened from
// another gives the focus back to the control that opened it when it closes.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Host } = require('../lib/harness');

let host;
before(async () => { host = await Host.start(); });
after(async () => { if (host) await host.stop(); });

const settings = () => host.page.locator('.win', { hasText: 'Stromová struktura' });
const fields = () => host.page.locator('.win', { hasText: 'Výběr polí' });

// The caption of the window holding the focus and the focused control's text.
const focused = () => host.page.evaluate(() => {
  const a = document.activeElement;
  const w = a && a.closest('.win');
  return {
    window: w ? w.querySelector('.cap span').textContent : '',
    tag: a ? a.tagName : '',
    text: a ? a.textContent.trim() : '',
  };
});

async function cycle(caption, key, presses) {
  const seen = new Set();
  for (let i = 0; i < presses; i++) {
    await host.page.keyboard.press(key);
    const f = await focused();
    assert.equal(f.window, caption, `${key} #${i + 1} left the dialog for ${JSON.stringify(f)}`);
    assert.notEqual(f.tag, 'IFRAME');
    seen.add(f.text);
  }
  return seen;
}

test('Tab goes round a modal dialog; a dialog it opens gives the focus back', async () => {
  await host.menu('Nastavení');
  await settings().waitFor();
  const caption = await settings().locator('.cap span').first().textContent();
  const forward = await cycle(caption, 'Tab', 12);
  assert.ok(forward.has('Zavřít') && forward.has('Položky...'), [...forward].join(', '));
  const backward = await cycle(caption, 'Shift+Tab', 12);
  assert.deepEqual([...backward].sort(), [...forward].sort());

  // "Položky..." opens the field choice over the settings; Esc closes it again.
  const open = settings().locator('button', { hasText: 'Položky...' });
  await open.focus();
  await host.page.keyboard.press('Enter');
  await fields().waitFor();
  await cycle(await fields().locator('.cap span').first().textContent(), 'Tab', 6);
  await host.page.keyboard.press('Escape');
  await fields().waitFor({ state: 'detached' });
  await host.waitFor(async () => (await focused()).text === 'Položky...');
  assert.equal((await focused()).window, caption);

  await host.page.keyboard.press('Escape');
  await settings().waitFor({ state: 'detached' });
});
