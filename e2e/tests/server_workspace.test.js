// The viewer's journeys on a workspace whose inventories are on a PostgreSQL server: the
// test starts its own server, imports the demo workspace's inventories into it (one
// database per host), points the alias at it and removes the inventory files; the
// journeys are those the file workspace runs, and what they save is read back from the
// server's tables.
'use strict';
const { describe, test, before, after } = require('node:test');
const path = require('node:path');
const { Host } = require('../lib/harness');
const { PgServer } = require('../lib/pg_server');
const { viewerJourneys, mapJourneys } = require('../lib/viewer_journeys');
const { writeDemoWorkspace, moveWorkspaceToServer, storedOnServer } = require('../lib/workspaces');

let server;
let missing;
before(async () => {
  try {
    server = await PgServer.start();
  } catch (e) {
    // Only a machine without the server programs skips; one that cannot start them fails.
    if (!e.missing) throw e;
    missing = e.message;
  }
});
after(async () => { if (server) await server.stop(); });

for (const [title, journeys, db] of [
  ['the viewer', viewerJourneys, 'viewer_journeys'],
  ['the map and the viewer', mapJourneys, 'map_journeys'],
]) {
  describe(`${title} on a server workspace`, () => {
    const ws = { stored: (...args) => storedOnServer(server, db)(...args) };
    before(async () => {
      if (!server) return;
      await server.createDatabase(db);
      ws.host = await Host.start({
        prepare: async (dir) => {
          const demo = path.join(dir, 'demo');
          await writeDemoWorkspace(demo);
          await moveWorkspaceToServer(demo, server, db);
        },
      });
    });
    after(async () => { if (ws.host) await ws.host.stop(); });

    for (const [name, journey] of journeys(ws)) {
      test(name, (t) => (server ? journey() : t.skip(missing)));
    }
  });
}
