// The desk program and a headless Chromium, started once for a test file.
'use strict';
const { spawn } = require('node:child_process');
const readline = require('node:readline');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const LAUNCH_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
  '--no-first-run', '--disable-background-networking', '--disable-component-update',
  '--disable-sync'];

// windows-1250 bytes of a text (the pages the module writes are in that code page).
const CP1250 = {
  'Á': 0xC1, 'Č': 0xC8, 'Ď': 0xCF, 'É': 0xC9, 'Ě': 0xCC, 'Í': 0xCD, 'Ň': 0xD2, 'Ó': 0xD3,
  'Ř': 0xD8, 'Š': 0x8A, 'Ť': 0x8D, 'Ú': 0xDA, 'Ů': 0xD9, 'Ý': 0xDD, 'Ž': 0x8E,
  'á': 0xE1, 'č': 0xE8, 'ď': 0xEF, 'é': 0xE9, 'ě': 0xEC, 'í': 0xED, 'ň': 0xF2, 'ó': 0xF3,
  'ř': 0xF8, 'š': 0x9A, 'ť': 0x9D, 'ú': 0xFA, 'ů': 0xF9, 'ý': 0xFD, 'ž': 0x9E,
};
function cp1250(text) {
  const out = [];
  for (const ch of text) {
    const c = ch.codePointAt(0);
    if (c < 0x80) out.push(c);
    else if (CP1250[ch] !== undefined) out.push(CP1250[ch]);
    else for (const b of Buffer.from(`&#${c};`)) out.push(b);
  }
  return Buffer.from(out);
}

function demoPath() {
  const build = process.env.EVIDOR_BUILD_DIR ||
    path.join(__dirname, '..', '..', 'build');
  return path.join(build, 'e2e', 'desk_demo');
}

// Opens the desk in `page` from `address` and waits until the desk page itself has
// loaded: the start address answers with a page that moves on by itself, and the desk
// may already see that next page's requests before the test's own view of the tab has
// caught up with the navigation.
async function gotoDesk(page, address) {
  await page.goto(address);
  await page.waitForURL((u) => u.pathname === '/__desk/', { waitUntil: 'load' });
}

class Desk {
  static async start() {
    const d = new Desk();
    await d.init();
    return d;
  }

  async init() {
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'evidor-e2e-'));
    this.proc = spawn(demoPath(), [], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.stderr = '';
    this.proc.stderr.on('data', (b) => { this.stderr += b; });
    this.lines = [];
    this.waiters = [];
    readline.createInterface({ input: this.proc.stdout }).on('line', (line) => {
      let msg;
      try { msg = JSON.parse(line); } catch { msg = { raw: line }; }
      this.lines.push(msg);
      for (const w of this.waiters.splice(0)) w();
    });
    const ready = await this.next((m) => m.ready, 10000);
    this.address = ready.address;
    this.origin = new URL(ready.address).origin;
    this.browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: LAUNCH_FLAGS });
    this.context = await this.browser.newContext({ viewport: { width: 1100, height: 760 } });
    await this.openTab();
  }

  async openTab() {
    this.page = await this.context.newPage();
    this.page.on('pageerror', (e) => { this.pageErrors = (this.pageErrors || []).concat(e.message); });
    // The start address lets a browser in once; later tabs open the desk page itself.
    await gotoDesk(this.page, this.opened ? this.origin + '/__desk/' : this.address);
    this.opened = true;
    this.send({ cmd: 'client' });
    const r = await this.next((m) => m.client !== undefined, 12000);
    if (!r.client) throw new Error('the desk saw no tab');
  }

  send(cmd) { this.proc.stdin.write(JSON.stringify(cmd) + '\n'); }

  // The next line of the program that `pred` accepts; lines before it are dropped.
  async next(pred, timeout = 8000) {
    const until = Date.now() + timeout;
    for (;;) {
      while (this.lines.length) {
        const m = this.lines.shift();
        if (m.error || m.exception) throw new Error('desk_demo: ' + (m.error || m.exception));
        if (pred(m)) return m;
      }
      const left = until - Date.now();
      if (left <= 0) throw new Error('no answer from desk_demo in time; stderr: ' + this.stderr);
      await new Promise((resolve) => {
        const t = setTimeout(resolve, left);
        this.waiters.push(() => { clearTimeout(t); resolve(); });
      });
    }
  }

  file(name, content) {
    const p = path.join(this.dir, name);
    fs.mkdirSync(path.dirname(p), { recursive: true });
    fs.writeFileSync(p, content);
    return p;
  }

  frame() { return this.page.frameLocator('iframe[name="WebBrowser1"]'); }

  // Shows a page file and waits until the browser shows that very page.
  async showPage(file, allow = [], options = {}) {
    const before = await this.page.evaluate(() => {
      const f = document.querySelector('iframe[name="WebBrowser1"]');
      return f ? f.dataset.url || '' : '';
    });
    this.send({ cmd: 'page', file, allow, ...options });
    await this.page.waitForFunction((old) => {
      const f = document.querySelector('iframe[name="WebBrowser1"]');
      if (!f || !f.dataset.url || f.dataset.url === old) return false;
      const w = f.closest('.win');
      let loc = '';
      try { loc = f.contentWindow.location.pathname + f.contentWindow.location.search; } catch { return false; }
      return loc === f.dataset.url && f.contentDocument.readyState === 'complete' &&
        !w.classList.contains('closing');
    }, before, { timeout: 8000 });
  }

  async stop() {
    try { this.send({ cmd: 'quit' }); } catch { /* gone already */ }
    if (this.browser) await this.browser.close();
    await new Promise((resolve) => {
      const t = setTimeout(() => { this.proc.kill(); resolve(); }, 3000);
      this.proc.on('exit', () => { clearTimeout(t); resolve(); });
    });
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

// The reference host with a headless Chromium on its address: by default on a fresh demo
// workspace; `options.prepare(dir)` fills its temporary folder first, `options.args(dir)`
// gives other arguments (before "--no-browser"), `options.env(dir)` more environment,
// `options.cwd` says whether the host runs in its temporary folder.
class Host {
  static async start(options = {}) {
    const h = new this();
    await h.init(options);
    return h;
  }

  async init(options = {}) {
    const build = process.env.EVIDOR_BUILD_DIR || path.join(__dirname, '..', '..', 'build');
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'evidor-e2e-host-'));
    if (options.prepare) await options.prepare(this.dir);
    this.stderr = '';
    this.exited = null;
    const args = options.args ? options.args(this.dir) : ['demo', path.join(this.dir, 'demo')];
    this.proc = spawn(path.join(build, 'evidor'), [...args, '--no-browser'], {
      cwd: options.cwd ? this.dir : undefined,
      env: { ...process.env, ...(options.env ? options.env(this.dir) : {}) },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.ended = new Promise((resolve) => this.proc.on('exit', (code, signal) => {
      this.exited = { code, signal };
      resolve(this.exited);
    }));
    this.proc.stderr.on('data', (b) => { this.stderr += b; });
    this.address = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no address\n' + this.stderr)), 30000);
      readline.createInterface({ input: this.proc.stdout }).on('line', (line) => {
        if (line.startsWith('Evidor: ')) { clearTimeout(timer); resolve(line.slice(8)); }
      });
    });
    this.browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: LAUNCH_FLAGS });
    this.page = await (await this.browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
    await gotoDesk(this.page, this.address);
  }

  // How the program ended, within the time, or a failure.
  async exit(timeout = 15000) {
    return Promise.race([this.ended,
      new Promise((_, reject) => setTimeout(() => reject(new Error('the host did not end\n' + this.stderr)), timeout))]);
  }

  // Polls `fn` until it gives a true value.
  async waitFor(fn, timeout = 10000) {
    const end = Date.now() + timeout;
    for (;;) {
      const v = await fn().catch(() => null);
      if (v) return v;
      if (Date.now() > end) throw new Error('timed out\n' + this.stderr.slice(-4000));
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  frame(part) { return this.waitFor(async () => this.page.frames().find((f) => f.url().includes(part))); }
  mapFrame() { return this.frame('mapa.htm'); }

  async status() { return (await this.mapFrame()).locator('#status').innerText(); }

  async menu(item) {
    const f = await this.mapFrame();
    await f.locator('[data-menu="Evidory"]').click();
    await f.locator('[data-menu="Evidory"] a', { hasText: item }).click();
  }

  // ---- Steps of a user in the host's windows, each waiting for what it must change.

  viewer() { return this.frame('Tisk.htm'); }

  // The viewer's page whose text matches `expect`, once its address is not `old`.
  async shown(expect, old, timeout = 10000) {
    return this.waitFor(async () => {
      const f = await this.viewer();
      if (old && f.url() === old) return null;
      const t = await f.locator('body').innerText();
      return expect.test(t) ? t : null;
    }, timeout);
  }

  // Clicks a link of the viewer's page and waits for the page whose text matches `expect`.
  async follow(href, expect) {
    const f = await this.viewer();
    const old = f.url();
    await f.locator(`a[href="${href}"]`).first().click();
    return this.shown(expect, old);
  }

  async statusMatching(re, timeout = 10000) {
    return this.waitFor(async () => {
      const s = await this.status();
      return re.test(s) ? s : null;
    }, timeout);
  }

  // Clicks a point where the map picks the object and waits until it is the current one.
  async clickObject(map, eco) {
    const f = await this.mapFrame();
    const at = await f.evaluate(([m, e]) => window.evidorMap.spot(m, e), [map, eco]);
    if (!at) throw new Error(`EČO ${eco} is covered by another object`);
    await f.locator('#map').click({ position: { x: at.x, y: at.y } });
    await this.statusMatching(new RegExp(`Aktuální objekt: EČO ${eco}\\b`));
  }

  // Runs a step after which the host draws its map page again, and waits for the new page.
  async redrawn(step) {
    // Marks the page on screen once it has settled: a redraw still on its way would
    // otherwise take the mark with it.
    await this.waitFor(async () => (await this.mapFrame()).evaluate(() => {
      if (document.readyState !== 'complete') return false;
      window.drawnBefore = true;
      return true;
    }));
    await step();
    await this.waitFor(async () => (await this.mapFrame()).evaluate(() =>
      !window.drawnBefore && document.readyState === 'complete'));
  }

  // Closes the module's window; the host draws its map when the command ends.
  async closeViewer() {
    const cap = this.page.locator('.win .cap', { hasText: 'Evidor Viewer' });
    await this.redrawn(async () => {
      await cap.locator('.xbox').click();
      await cap.waitFor({ state: 'detached' });
    });
    // Until the desk shows the host's window active again, a cover takes its clicks.
    await this.waitFor(async () => await this.page.locator('.win.inactive, .win.closing').count() === 0);
  }

  async stop() {
    if (this.browser) await this.browser.close();
    if (this.proc) this.proc.kill('SIGTERM');
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

module.exports = { Desk, Host, cp1250, LAUNCH_FLAGS };
