// A PostgreSQL server for a test file: the build's e2e/pg_test_server, which runs the
// unit tests' test server (a fresh cluster in a temporary folder on a free port, as
// "nobody" under root) while its standard input stays open. Ending that input stops the
// server and removes its folder; so does the end of this process, however it ends.
'use strict';
const { spawn, execFile } = require('node:child_process');
const readline = require('node:readline');
const path = require('node:path');
const { promisify } = require('node:util');

const run = promisify(execFile);

class PgServer {
  // The running server. Where it cannot start, the error thrown says why; its `missing`
  // is true where the server programs are not installed (the only case a test may skip).
  static async start() {
    const s = new PgServer();
    const build = process.env.EVIDOR_BUILD_DIR || path.join(__dirname, '..', '..', 'build');
    s.proc = spawn(path.join(build, 'e2e', 'pg_test_server'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
    s.ended = new Promise((resolve) => s.proc.on('exit', resolve));
    const first = await new Promise((resolve, reject) => {
      s.proc.on('error', reject);
      readline.createInterface({ input: s.proc.stdout }).once('line', resolve);
      s.ended.then(() => reject(new Error('the test server program ended without a word')));
    });
    const info = JSON.parse(first);
    if (info.error) {
      await s.ended;
      const e = new Error('PostgreSQL test server: ' + info.error);
      e.missing = info.missing;
      throw e;
    }
    s.port = info.port;
    s.bindir = info.bindir;
    s.base = info.conninfo;
    s.root = info.root;
    return s;
  }

  // The connection string of a database of the server.
  conninfo(db = 'evidor') { return this.base.replace(/dbname=\S+/, `dbname=${db}`); }

  async createDatabase(name) {
    await run(path.join(this.bindir, 'createdb'), ['-h', '127.0.0.1', '-p', String(this.port), '-U', 'evidor', name]);
  }

  // The rows of a query, each a list of its columns' texts.
  async query(db, sql) {
    const { stdout } = await run(path.join(this.bindir, 'psql'), ['-X', '-q', '-A', '-t', '-F', '\t',
      '-v', 'ON_ERROR_STOP=1', '-h', '127.0.0.1', '-p', String(this.port), '-U', 'evidor', '-d', db, '-c', sql]);
    return stdout.split('\n').filter((l) => l !== '').map((l) => l.split('\t'));
  }

  async stop() {
    if (!this.proc || this.proc.exitCode !== null) return;
    this.proc.stdin.end();
    await this.ended;
  }
}

module.exports = { PgServer };
