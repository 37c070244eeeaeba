// A test file's PostgreSQL server does not outlive it: when the test process is killed
// outright, the server stops and its folder goes.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const readline = require('node:readline');

const accepts = (port) => new Promise((resolve) => {
  const s = net.connect({ host: '127.0.0.1', port }, () => { s.destroy(); resolve(true); });
  s.on('error', () => resolve(false));
});

test('the server of a killed test process stops and its folder goes', async (t) => {
  // A test process of its own: it starts a server, reports it and waits.
  const lib = path.join(__dirname, '..', 'lib', 'pg_server.js');
  const child = spawn(process.execPath, ['-e', `
    require(${JSON.stringify(lib)}).PgServer.start().then(
      (s) => console.log(JSON.stringify({ port: s.port, root: s.root })),
      (e) => console.log(JSON.stringify({ missing: !!e.missing, error: e.message })));
    setInterval(() => {}, 1000);`], { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const report = JSON.parse(await new Promise((resolve) =>
    readline.createInterface({ input: child.stdout }).once('line', resolve)));
  if (report.missing) {
    child.kill('SIGKILL');
    t.skip(report.error);
    return;
  }
  assert.ok(report.port, report.error);
  const pid = Number(fs.readFileSync(path.join(report.root, 'data', 'postmaster.pid'), 'utf8').split('\n')[0]);
  assert.ok(await accepts(report.port));

  child.kill('SIGKILL');
  await exited;
  const running = () => {
    try { return !/^\d+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8')); } catch { return false; }
  };
  const until = Date.now() + 30000;
  while ((running() || fs.existsSync(report.root)) && Date.now() < until) {
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.equal(running(), false, 'the server of the killed process still runs');
  assert.equal(await accepts(report.port), false);
  assert.equal(fs.existsSync(report.root), false, report.root);
});
