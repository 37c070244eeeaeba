// Journeys of a user through the demo inventories in the reference host: one host for
// the files of the demo workspace, each journey going on from the page the one before
// it left (the same journeys run on a server workspace in server_workspace.test.js).
'use strict';
const { test, before, after } = require('node:test');
const path = require('node:path');
const { Host } = require('../lib/harness');
const { viewerJourneys } = require('../lib/viewer_journeys');
const { storedInFiles } = require('../lib/workspaces');

const ws = { stored: storedInFiles(() => path.join(ws.host.dir, 'demo', 'Evidor')) };
before(async () => { ws.host = await Host.start(); });
after(async () => { if (ws.host) await ws.host.stop(); });

for (const [name, journey] of viewerJourneys(ws)) test(name, journey);
