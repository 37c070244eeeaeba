// Who can use a running desk: the start address is handed to the browser without
// showing in any command line, lets one browser in once for a cookie of its own, pages
// of other local servers neither get that cookie nor frame the desk, and nobody without
// it can wear the desk down with large bodies or idle connections.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { chromium } = require('playwright-core');
const { LAUNCH_FLAGS } = require('../lib/harness');

const build = process.env.EVIDOR_BUILD_DIR || path.join(__dirname, '..', '..', 'build');
let host;     // the reference host's process
let dir;      // its scratch folder
let opened;   // what the stand-in browser opener recorded
let lines;    // "Evidor: …" addresses the host printed
let browser;
let context;  // the browser let in by the first address
let page;
let token;
let origin;
let stderr = '';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(fn, timeout = 15000, what = 'condition') {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}\n${stderr}`);
    await sleep(50);
  }
}

// One request to the desk; resolves with status, headers and body.
function request(url, options = {}, body) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { agent: false, ...options }, (res) => {
      let data = '';
      res.on('data', (b) => { data += b; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: data }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

function cmdlines() {
  const out = [];
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try { out.push({ pid, cmd: fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1') }); } catch { /* gone */ }
  }
  return out;
}

function rssKb(pid) {
  const m = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
  return Number(m[1]);
}

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'evidor-e2e-security-'));
  // The desktop's opener, standing in: it records what it was given and runs a while,
  // as a real browser would.
  const bin = path.join(dir, 'bin');
  fs.mkdirSync(bin);
  opened = path.join(dir, 'opened.json');
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/usr/bin/env node
const fs = require('fs');
const file = process.argv[2];
const st = fs.statSync(file);
const dirSt = fs.statSync(require('path').dirname(file));
fs.writeFileSync(${JSON.stringify(opened)}, JSON.stringify({ argv: process.argv.slice(2),
  mode: st.mode & 0o777, dirMode: dirSt.mode & 0o777, content: fs.readFileSync(file, 'utf8') }));
setTimeout(() => {}, 4000);
`, { mode: 0o755 });
  lines = [];
  // With the usual limit of 1,024 open files, as a user's session has it.
  host = spawn('/bin/sh', ['-c', 'ulimit -Sn 1024 && exec "$0" "$@"', path.join(build, 'evidor'),
    'demo', path.join(dir, 'demo')], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, DISPLAY: ':77', PATH: `${bin}:${process.env.PATH}` },
  });
  host.stderr.on('data', (b) => { stderr += b; });
  readline.createInterface({ input: host.stdout }).on('line', (line) => {
    if (line.startsWith('Evidor: ')) lines.push(line.slice(8));
  });
  const address = await waitFor(() => lines[0], 30000, 'the start address');
  token = new URL(address).searchParams.get('token');
  origin = new URL(address).origin;
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: LAUNCH_FLAGS });
});

after(async () => {
  if (browser) await browser.close();
  if (host) host.kill('SIGTERM');
  fs.rmSync(dir, { recursive: true, force: true });
});

test('the start address reaches the browser through a private page, never a command line', async () => {
  const record = JSON.parse(await waitFor(() => fs.existsSync(opened) && fs.readFileSync(opened, 'utf8'),
    15000, 'the opener'));
  // While the opener still runs, no process shows the token.
  const showing = cmdlines().filter((p) => p.cmd.includes(token));
  assert.deepEqual(showing.map((p) => p.cmd.split('\0').join(' ')), []);
  assert.equal(record.argv.length, 1);
  assert.ok(!record.argv[0].includes(token));
  assert.equal(record.mode, 0o600);
  assert.equal(record.dirMode, 0o700);
  assert.ok(record.content.includes(lines[0]));

  // That page takes the browser to the desk and in.
  context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  page = await context.newPage();
  await page.goto('file://' + record.argv[0]);
  await waitFor(async () => page.frames().some((f) => f.url().includes('mapa.htm')), 15000, 'the map');
  const cookies = await context.cookies(origin);
  assert.equal(cookies.length, 1);
  assert.notEqual(cookies[0].value, token);
  assert.ok(!cookies[0].value.includes(token) && !token.includes(cookies[0].value));
  assert.notEqual(cookies[0].name, 'evidor_desk');
  assert.ok(cookies[0].httpOnly);
  assert.equal(cookies[0].sameSite, 'Strict');
  // The desk has a loopback address of its own.
  assert.match(new URL(origin).hostname, /^127\./);
  assert.notEqual(new URL(origin).hostname, '127.0.0.1');
});

test('a start address works once; another browser needs a fresh one printed on SIGUSR1', async () => {
  const again = await request(lines[0]);
  assert.equal(again.status, 403);
  const other = await browser.newContext();
  const otherPage = await other.newPage();
  const refused = [];
  otherPage.on('response', (r) => refused.push(r.status()));
  await otherPage.goto(lines[0]).catch(() => null);  // an empty 403 is an error page
  assert.deepEqual(refused, [403]);
  assert.deepEqual(await other.cookies(), []);

  host.kill('SIGUSR1');
  const fresh = await waitFor(() => lines[1], 5000, 'a fresh address');
  assert.notEqual(fresh, lines[0]);
  const secondPage = await other.newPage();
  const statuses = [];
  secondPage.on('response', (r) => statuses.push(`${r.status()} ${r.url()}`));
  await secondPage.goto(fresh);
  await waitFor(async () => secondPage.frames().some((f) => f.url().includes('mapa.htm')), 15000,
    'the map in the second browser ' + statuses.join('\n'));
  assert.equal((await request(fresh)).status, 403);
  await other.close();
});

test('a page of another local port neither gets the cookie nor frames the desk', async () => {
  const [session] = await context.cookies(origin);
  const seen = [];
  const evil = http.createServer((req, res) => {
    seen.push(req.headers.cookie || '');
    res.setHeader('Content-Type', 'text/html');
    res.end(`<!DOCTYPE html><title>jinde</title>
<script>document.cookie = ${JSON.stringify(session.name + '=planted; path=/')};</script>
<iframe id="f" src="${origin}/__desk/" width="800" height="600"></iframe>
<img src="/again">`);
  });
  await new Promise((r) => evil.listen(0, '127.0.0.1', r));
  const evilUrl = `http://127.0.0.1:${evil.address().port}/`;
  const tab = await context.newPage();
  const deskAnswers = [];
  tab.on('response', (r) => { if (r.url().startsWith(origin)) deskAnswers.push(r); });
  await tab.goto(evilUrl);
  await waitFor(() => deskAnswers.length > 0, 10000, 'the framed request');
  await sleep(500);
  // Nothing of the desk's session reached the other server.
  assert.ok(seen.length >= 1);
  for (const c of seen) assert.ok(!c.includes(session.value), c);
  // The frame holds no desk: the request went without the cookie and the answer
  // forbids framing.
  const framed = tab.frames().find((f) => f !== tab.mainFrame());
  const hasDesk = await framed.evaluate(() => !!document.getElementById('desk')).catch(() => false);
  assert.equal(hasDesk, false);
  const answer = deskAnswers[0];
  assert.equal(answer.status(), 403);
  assert.match(answer.headers()['content-security-policy'] || '', /frame-ancestors 'self'/);
  await tab.close();
  evil.close();
  // The planted cookie went to the other host; the desk still knows its own tab.
  const still = await request(`${origin}/__desk/`, { headers: { Cookie: `${session.name}=${session.value}` } });
  assert.equal(still.status, 200);
  assert.match(still.headers['content-security-policy'], /frame-ancestors 'self'/);
  assert.equal(still.headers['x-frame-options'], 'SAMEORIGIN');
  assert.ok(page.frames().some((f) => f.url().includes('mapa.htm')));
});

test('a 100 MB body without the cookie gets 403 and the desk grows by under 20 MB', async () => {
  const before = rssKb(host.pid);
  let peak = before;
  const watch = setInterval(() => { peak = Math.max(peak, rssKb(host.pid)); }, 20);
  const url = new URL(`${origin}/__desk/event`);
  const status = await new Promise((resolve, reject) => {
    const sock = net.connect(Number(url.port), url.hostname);
    let answer = '';
    sock.on('data', (b) => {
      answer += b;
      if (answer.includes('\r\n')) { resolve(Number(answer.slice(9, 12))); sock.destroy(); }
    });
    sock.on('error', () => resolve(answer ? Number(answer.slice(9, 12)) : 0));
    sock.on('close', () => resolve(answer ? Number(answer.slice(9, 12)) : 0));
    sock.write(`POST /__desk/event HTTP/1.1\r\nHost: ${url.host}\r\nContent-Length: ${100 * 1024 * 1024}\r\n\r\n`);
    const chunk = Buffer.alloc(1024 * 1024, 0x61);
    let sent = 0;
    const pump = () => {
      while (sent < 100 && !sock.destroyed) {
        sent += 1;
        if (!sock.write(chunk)) { sock.once('drain', pump); return; }
      }
    };
    pump();
    setTimeout(() => reject(new Error('no answer')), 20000).unref();
  });
  clearInterval(watch);
  peak = Math.max(peak, rssKb(host.pid));
  assert.equal(status, 403);
  assert.ok(peak - before < 20 * 1024, `grew by ${peak - before} kB`);
});

test('with 1,500 idle connections open the desk answers its tab within 2 s', async () => {
  const [session] = await context.cookies(origin);
  const url = new URL(origin);
  const idle = [];
  await Promise.all(Array.from({ length: 1500 }, (_, i) => new Promise((resolve) => {
    const s = net.connect(Number(url.port), url.hostname, () => {
      if (i % 3 === 0) s.write('GET / HTTP/1.1\r\nHost:');
      resolve();
    });
    s.on('error', () => resolve());
    idle.push(s);
  })));
  await sleep(300);
  const start = Date.now();
  const r = await request(`${origin}/__desk/poll?since=0`, {
    headers: { Cookie: `${session.name}=${session.value}` },
  });
  const took = Date.now() - start;
  for (const s of idle) s.destroy();
  assert.equal(r.status, 200);
  assert.ok(took < 2000, `took ${took} ms`);
  // And the tab itself still works: the menu opens.
  const map = page.frames().find((f) => f.url().includes('mapa.htm'));
  await map.locator('[data-menu="Evidory"]').click();
  await map.locator('[data-menu="Evidory"] a', { hasText: 'Evidor' }).first().waitFor({ timeout: 5000 });
});
