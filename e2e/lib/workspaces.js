// The demo workspace the browser tests run on, kept in its inventory files or moved to
// a PostgreSQL server as a team would move it: each inventory imported into a schema of
// the server and the alias "Evidor" pointed at the server.
'use strict';
const { spawn, execFile } = require('node:child_process');
const readline = require('node:readline');
const fs = require('node:fs');
const path = require('node:path');
const { promisify } = require('node:util');

const run = promisify(execFile);
const build = () => process.env.EVIDOR_BUILD_DIR || path.join(__dirname, '..', '..', 'build');
const INVENTORIES = ['Obce', 'EvdDopZn'];  // the demo's, named like their maps

// Writes the demo workspace into `dir` (its inventories, maps and registry): the demo
// program writes it before it shows its address, and ends then.
async function writeDemoWorkspace(dir) {
  let stderr = '';
  const code = await new Promise((resolve, reject) => {
    const p = spawn(path.join(build(), 'evidor'), ['demo', dir, '--no-browser'], { stdio: ['ignore', 'pipe', 'pipe'] });
    p.stderr.on('data', (b) => { stderr += b; });
    readline.createInterface({ input: p.stdout }).on('line', (l) => { if (l.startsWith('Evidor: ')) p.kill('SIGTERM'); });
    p.on('exit', resolve);
    p.on('error', reject);
  });
  if (!fs.existsSync(path.join(dir, 'user.reg'))) throw new Error(`no demo workspace (${code}): ${stderr}`);
}

// Puts the demo workspace of `dir` on `server`'s database `db`: every inventory is
// imported into its schema, the alias "Evidor" names the server after its directory, and
// the inventory files go, so that nothing can be read from them any more.
async function moveWorkspaceToServer(dir, server, db) {
  const evidorDir = path.join(dir, 'Evidor');
  const target = `PostgreSQL;${server.conninfo(db)}`;
  for (const name of INVENTORIES) {
    const file = path.join(evidorDir, `${name}.mdb`);
    await run(path.join(build(), 'evidor'), ['import', '--quiet', file, target]);
    fs.rmSync(file);
  }
  const reg = path.join(dir, 'user.reg');
  const text = fs.readFileSync(reg, 'utf8');
  const value = `${evidorDir};${target}`.replace(/[\\"]/g, (c) => '\\' + c);
  const changed = text.replace(/^"Evidor"=".*"$/m, () => `"Evidor"="${value}"`);
  if (changed === text) throw new Error('no alias "Evidor" in ' + reg);
  fs.writeFileSync(reg, changed);
}

// What a workspace keeps, read apart from the host: `stored(inventory, table, column,
// key)` gives the column's value (as text) in the one row whose columns match `key`.
const quoted = (name) => `"${name.replace(/"/g, '""')}"`;
const literal = (v) => (typeof v === 'number' ? String(v) : `'${String(v).replace(/'/g, "''")}'`);
const where = (key) => Object.entries(key).map(([c, v]) => `${quoted(c)} = ${literal(v)}`).join(' and ');
const single = (rows) => (rows.length === 1 && rows[0].length === 1 ? rows[0][0] : JSON.stringify(rows));

// In the inventory files of the folder `evidorDir()` (sqlite3's own shell reads them).
function storedInFiles(evidorDir) {
  return async (inventory, table, column, key) => {
    const { stdout } = await run('sqlite3', ['-readonly', '-batch', '-noheader', '-separator', '\t',
      path.join(evidorDir(), `${inventory}.mdb`),
      `select cast(${quoted(column)} as text) from ${quoted(table)} where ${where(key)}`]);
    return single(stdout.split('\n').filter((l) => l !== '').map((l) => l.split('\t')));
  };
}

// In the schemas of `server`'s database `db`.
function storedOnServer(server, db) {
  return async (inventory, table, column, key) => single(await server.query(db,
    `select ${quoted(column)}::text from ${quoted(inventory)}.${quoted(table)} where ${where(key)}`));
}

module.exports = { writeDemoWorkspace, moveWorkspaceToServer, storedInFiles, storedOnServer };
