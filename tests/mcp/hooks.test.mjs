// quillon-helper's session hooks run as the AI tools run them: the command line the set-up
// writes into their hook files, the hook input on standard input, the real keyring, and a small
// loopback AI tool server (the SDK's server refuses this hook's protocol version and a request
// without a session, so the server here is hand-written).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';

import { assertWithinBudget, configDir, helperPath, KEY, removeHelperFile, storeKey, tlsDir, writeHelperFile } from './rig.mjs';

const INSTALL = '0123456789abcdef0123456789abcdef';
const sha = (text) => createHash('sha256').update(text).digest('hex');
const marksDir = () => path.join(configDir(), 'hooks', 'ended');
const scratch = mkdtempSync(path.join(os.tmpdir(), 'qv-hooks-'));

// A folder inside a repository whose origin is `url`, made by the real git.
function repository(name, url) {
  const folder = path.join(scratch, name);
  mkdirSync(path.join(folder, 'src'), { recursive: true });
  execFileSync('git', ['init', '-q', folder]);
  execFileSync('git', ['-C', folder, 'remote', 'add', 'origin', url]);
  return folder;
}

// The hook command exactly as the set-up writes it into a tool's hook file, run by a shell.
// `input` is written and closed; `hold` keeps standard input open without writing; `closed`
// starts the helper with standard input closed.
function runHook(tool, event, { input = '', hold = false, closed = false, cwd = scratch, env = {}, wrap } = {}) {
  let command = `"${helperPath}" hook ${tool} ${event}${closed ? ' <&-' : ''}`;
  if (wrap) command = wrap(command);
  const child = spawn('/bin/sh', ['-c', command], {
    cwd,
    env: {
      HOME: process.env.HOME, PATH: process.env.PATH, NO_PROXY: 'localhost,127.0.0.1',
      DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS, ...env,
    },
  });
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { err += d; });
  child.stdin.on('error', () => {});  // a helper that stopped reading at its limit
  if (!hold) child.stdin.end(input);
  const begun = Date.now();
  return new Promise((resolve) => child.on('close', (code) => {
    child.stdin.destroy();
    resolve({ code, out, err, seconds: (Date.now() - begun) / 1000 });
  }));
}

// The loopback AI tool server. `answer(req, body)` gives {status, type, body}; every request is kept.
async function startContextServer() {
  const server = {
    seen: [],
    answer: () => ({ status: 200, type: 'application/json', body: '{}' }),
  };
  const front = https.createServer({
    key: readFileSync(path.join(tlsDir, 'server.key')),
    cert: readFileSync(path.join(tlsDir, 'server.pem')),
  }, async (req, res) => {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const body = Buffer.concat(chunks).toString();
    server.seen.push({ method: req.method, url: req.url, rawHeaders: req.rawHeaders, headers: req.headers, body });
    const { status, type, body: text } = server.answer(req, body);
    res.writeHead(status, { 'content-type': type }).end(text);
  });
  await new Promise((r) => front.listen(0, '127.0.0.1', r));
  server.url = `https://localhost:${front.address().port}/mcp`;
  server.close = () => new Promise((r) => { front.closeAllConnections(); front.close(() => r()); });
  return server;
}

const contents = (...texts) => JSON.stringify({
  jsonrpc: '2.0', id: 1, result: { contents: texts.map((text, i) => ({ uri: `cortel://context/${i}`, text })) },
});

describe('session start', () => {
  let server;
  let project;
  before(async () => {
    server = await startContextServer();
    storeKey(KEY, 'claude_code');
    storeKey(KEY, 'codex');
    storeKey(KEY, 'cursor');
    storeKey(KEY, 'antigravity');
    project = repository('start-project', 'https://someone:token@example.com/team/app.git');
  });
  after(() => server.close());
  beforeEach(() => {
    writeHelperFile(server.url);
    server.seen.length = 0;
    server.answer = () => ({ status: 200, type: 'application/json', body: contents('A', 'B') });
  });

  test('each tool gets the context of its project in its own form', async () => {
    const key = sha('https://example.com/team/app.git');
    const cases = [
      { tool: 'claude_code', input: { session_id: 's1', transcript_path: '/t.jsonl', cwd: path.join(project, 'src'), hook_event_name: 'SessionStart', source: 'startup' },
        out: 'A\nB' },
      { tool: 'codex', input: { session_id: 's2', transcript_path: null, cwd: project, hook_event_name: 'SessionStart', model: 'm', source: 'startup' },
        out: 'A\nB' },
      { tool: 'cursor', input: { conversation_id: 'c', hook_event_name: 'sessionStart', workspace_roots: [project] },
        json: { additional_context: 'A\nB' } },
      { tool: 'antigravity', input: { workspacePaths: [project, '/elsewhere'] },
        json: { injectSteps: [{ systemMessage: 'A\nB' }] } },
    ];
    for (const c of cases) {
      server.seen.length = 0;
      const ran = await runHook(c.tool, 'session-start', { input: JSON.stringify(c.input) });
      assert.equal(ran.code, 0, c.tool);
      assert.equal(ran.err, '', c.tool);
      if (c.json) assert.deepEqual(JSON.parse(ran.out), c.json, c.tool);
      else assert.equal(ran.out, c.out, c.tool);
      if (c.json) assert.doesNotMatch(ran.out, /\s/, 'compact JSON');
      assert.equal(server.seen.length, 1, c.tool);
      const uri = `cortel://context/${key}`;
      assert.equal(server.seen[0].body, JSON.stringify({
        jsonrpc: '2.0', id: 1, method: 'resources/read', params: { uri, _meta: {
          'io.modelcontextprotocol/protocolVersion': '2026-07-28',
          'io.modelcontextprotocol/clientCapabilities': {},
          'io.modelcontextprotocol/clientInfo': { name: 'quillon-helper', version: '1.4.0' } } } }));
      const names = server.seen[0].rawHeaders.filter((_, i) => i % 2 === 0).map((n) => n.toLowerCase());
      const ours = ['authorization', 'content-type', 'accept', 'mcp-protocol-version', 'mcp-method', 'mcp-name'];
      assert.deepEqual(names.filter((n) => ours.includes(n)), ours);
      assert.equal(names.includes('mcp-session-id'), false);
      assert.equal(server.seen[0].headers.authorization, `Bearer ${KEY}`);
      assert.equal(server.seen[0].headers['mcp-name'], uri);
    }
  });

  test('the folder comes from the input’s first usable member, else the current folder', async () => {
    const here = mkdtempSync(path.join(scratch, 'here-'));
    const local = (folder) => `cortel://context/${sha(`${INSTALL}\n${folder}`)}`;
    const cases = [
      { name: 'empty input', input: '', folder: here },
      { name: 'white space only', input: ' \n\t', folder: here },
      { name: 'closed input', closed: true, folder: here },
      { name: 'a JSON list', input: '[1,2]', folder: here },
      { name: 'a JSON string', input: '"cwd"', folder: here },
      { name: 'empty cwd, one root', input: JSON.stringify({ cwd: '', workspace_roots: [scratch] }), folder: scratch },
      { name: 'first root empty', input: JSON.stringify({ workspace_roots: ['', scratch] }), folder: here },
      { name: 'first root not text', input: JSON.stringify({ workspace_roots: [7], workspacePaths: [scratch] }), folder: scratch },
      { name: 'trailing slash', input: JSON.stringify({ cwd: `${scratch}/` }), folder: scratch },
    ];
    for (const c of cases) {
      server.seen.length = 0;
      const ran = await runHook('claude_code', 'session-start', { input: c.input, closed: c.closed, cwd: here });
      assert.equal(ran.err, '', c.name);
      assert.equal(ran.out, 'A\nB', c.name);
      assert.equal(JSON.parse(server.seen[0].body).params.uri, local(c.folder), c.name);
    }
  });

  test('the helper asks for the project the app shows for the same folder', async () => {
    const git = (...args) => execFileSync('git', ['-c', 'user.name=a', '-c', 'user.email=a@example.com', ...args]);
    const main = repository('keyed-main', 'ssh://git@example.com:2222/team/keyed.git');
    git('-C', main, 'commit', '-q', '--allow-empty', '-m', 'first');
    const linked = path.join(scratch, 'keyed-linked');
    git('-C', main, 'worktree', 'add', '-q', linked);
    const bare = path.join(scratch, 'keyed-no-remote');
    execFileSync('git', ['init', '-q', bare]);
    const folders = [main, path.join(main, 'not', 'made'), linked, path.join(bare, 'src'), path.join(scratch, 'no-repo')];
    // The app's install id, in its set-up record, is the one the helper file carries.
    writeFileSync(path.join(configDir(), 'setup.json'), JSON.stringify({
      version: 1, installId: INSTALL, keys: [], tools: {}, leftOut: {},
    }));
    try {
      const answers = execFileSync(path.join(process.env.QV_BUILD_DIR, 'tests', 'native', 'setup', 'session_project_answer'),
        folders, { env: { HOME: process.env.HOME, PATH: process.env.PATH } }).toString().trim().split('\n');
      for (const [i, folder] of folders.entries()) {
        server.seen.length = 0;
        const ran = await runHook('claude_code', 'session-start', { input: JSON.stringify({ cwd: folder }) });
        assert.equal(ran.err, '', folder);
        assert.equal(JSON.parse(server.seen[0].body).params.uri, `cortel://context/${JSON.parse(answers[i]).key}`, folder);
      }
      assert.equal(JSON.parse(answers[2]).key, JSON.parse(answers[0]).key, 'a linked work tree is its repository');
      assert.equal(JSON.parse(answers[3]).key, sha(`${INSTALL}\n${bare}`), 'no remote: the repository root');
    } finally {
      rmSync(path.join(configDir(), 'setup.json'), { force: true });
    }
  });

  test('the server’s answers, good and bad', async () => {
    const stream = (...events) => ({ status: 200, type: 'text/event-stream', body: events.join('\n') });
    const page = `<html><body>${'é'.repeat(300)}</body></html>`;
    const cases = [
      { name: 'an event stream with other messages first',
        answer: stream(': keep-alive', 'event: message', 'data: {"jsonrpc":"2.0","method":"notifications/progress","params":{}}', '',
          'data: {"jsonrpc":"2.0","id":"1","result":{"contents":[{"text":"wrong"}]}}', '',
          `data: ${contents('from the stream')}`, '', 'data: {"never":"read"}', ''),
        out: 'from the stream' },
      { name: 'a stream without the answer', answer: stream('data: {"id":2}', ''), err: "the server's stream held no answer" },
      { name: 'empty contents', answer: { status: 200, type: 'application/json', body: contents() }, out: '' },
      { name: 'white space and blobs only', answer: { status: 200, type: 'application/json',
        body: JSON.stringify({ id: 1, result: { contents: [{ blob: 'AA==' }, { text: ' \n ' }] } }) }, out: '' },
      { name: 'no contents list', answer: { status: 200, type: 'application/json', body: '{"id":1,"result":{}}' },
        err: "the server's answer had no contents" },
      { name: 'a page that is not JSON', answer: { status: 500, type: 'text/html', body: page },
        err: `HTTP 500: ${page.slice(0, 200)}` },
      { name: 'a JSON-RPC error with 404', answer: { status: 404, type: 'application/json',
        body: '{"jsonrpc":"2.0","id":1,"error":{"code":-32002,"message":"no such cortel"}}' },
        err: 'the server refused the read: {"code":-32002,"message":"no such cortel"}' },
      { name: 'a key the server refuses', answer: { status: 401, type: 'application/json', body: '{}' },
        err: 'Quillon is signed out on this computer. Open Quillon to sign in.' },
    ];
    for (const c of cases) {
      server.answer = () => c.answer;
      const ran = await runHook('codex', 'session-start', { input: JSON.stringify({ cwd: project }) });
      assert.equal(ran.code, 0, c.name);
      assert.equal(ran.out, c.out ?? '', c.name);
      assert.equal(ran.err, c.err ? `quillon-helper: session start: ${c.err}\n` : '', c.name);
    }
  });

  test('the tool is never held: slow input, a server that does not answer', async () => {
    const slow = await runHook('cursor', 'session-start', { hold: true });
    assert.equal(slow.code, 0);
    assert.equal(slow.err, "quillon-helper: session start: the tool didn't finish writing the hook's input in time\n");
    assert.ok(slow.seconds >= 0.45 && slow.seconds < 2.5, `${slow.seconds} s`);

    const silent = await startSilentServer();
    writeHelperFile(silent.url);
    const ran = await runHook('claude_code', 'session-start', { input: '{}' });
    await silent.close();
    assert.equal(ran.code, 0);
    assert.match(ran.err, /^quillon-helper: session start: Quillon can't reach localhost: .*\n$/);
    assert.ok(ran.seconds < 3, `${ran.seconds} s`);  // the 2 s budget, not libcurl's 30 s
  });

  test('signed out: one plain notice; left out: nothing at all', async () => {
    removeHelperFile();
    const out = await runHook('claude_code', 'session-start', { input: JSON.stringify({ cwd: project }) });
    assert.deepEqual([out.code, out.out, out.err], [0, '', 'Quillon is signed out on this computer, so no project context was added.\n']);

    const key = sha('https://example.com/team/app.git');
    writeHelperFile(server.url, JSON.stringify({ version: 1, account: '0123456789abcdef', cortelId: 'cortel-1',
      cortelAddress: server.url, installId: INSTALL, leftOut: ['f'.repeat(64), key] }));
    const left = await runHook('claude_code', 'session-start', { input: JSON.stringify({ cwd: path.join(project, 'src') }) });
    assert.deepEqual([left.code, left.out, left.err], [0, '', '']);
    assert.equal(server.seen.length, 0);
  });

  test('input that is not JSON is named', async () => {
    const ran = await runHook('claude_code', 'session-start', { input: '{"cwd":' });
    assert.equal(ran.code, 0);
    assert.match(ran.err, /^quillon-helper: session start: the hook's input isn't JSON: .+\n$/);
    assert.equal(server.seen.length, 0);
  });

  test('a keyring that never answers still lets the session start in time', async () => {
    // A Secret Service that takes its name on a bus of its own and then never reads a message.
    // The bus says when the helper joins it, a moment after the helper starts: the time from
    // there to the helper's end is the helper's own, whatever starting a program costs.
    const script = path.join(scratch, 'silent-keyring.sh');
    writeFileSync(script, `/usr/bin/python3 -c 'import dbus, sys, time
b = dbus.SessionBus(); b.request_name("org.freedesktop.secrets"); open(sys.argv[1], "w"); time.sleep(10)' "$0.up" >/dev/null 2>&1 &
for i in $(seq 100); do [ -e "$0.up" ] && break; sleep 0.05; done
dbus-monitor --session "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged'" >"$0.bus" 2>/dev/null &
monitor=$!
for i in $(seq 100); do [ -s "$0.bus" ] && break; sleep 0.05; done
"$@"; ended=$(date +%s%N)
kill $monitor
joined=$(sed -n 's/^signal time=\\([0-9]*\\)\\.\\([0-9]\\{3\\}\\).*member=NameOwnerChanged$/\\1\\2/p' "$0.bus" | head -n 1)
if [ -n "$joined" ]; then echo $(( ended / 1000000 - joined )) >"$0.ms"; else echo none >"$0.ms"; fi
`);
    const ran = await runHook('claude_code', 'session-start', {
      input: '{}', wrap: (command) => `dbus-run-session -- sh ${script} ${command}`,
    });
    const ms = Number(readFileSync(`${script}.ms`, 'utf8'));
    assert.ok(!Number.isNaN(ms), 'the helper joined its bus');
    assert.equal(ran.code, 0);
    assert.equal(ran.out, '');
    // The 2 s budget, not the keyring's own 10 s.
    assertWithinBudget(ms);
    // The private bus's own complaint about its limits is not the helper's.
    ran.err = ran.err.split('\n').filter((l) => !l.startsWith('dbus-daemon[')).join('\n');
    assert.match(ran.err, /^quillon-helper: session start: Quillon's helper can't (open|read) the system keychain: the keyring did not answer within [\d.]+ seconds\.\n$/);
    assert.equal(server.seen.length, 0);
  });
});

// A TLS server that accepts connections and never answers.
async function startSilentServer() {
  const front = https.createServer({
    key: readFileSync(path.join(tlsDir, 'server.key')), cert: readFileSync(path.join(tlsDir, 'server.pem')),
  }, () => {});
  await new Promise((r) => front.listen(0, '127.0.0.1', r));
  return {
    url: `https://localhost:${front.address().port}/mcp`,
    close: () => new Promise((r) => { front.closeAllConnections(); front.close(() => r()); }),
  };
}

describe('session end', () => {
  let project;
  before(() => { project = repository('end-project', 'git@example.com:team/end.git'); });
  beforeEach(() => {
    rmSync(path.join(configDir(), 'hooks'), { recursive: true, force: true });
    writeHelperFile('https://localhost:1/mcp');
  });
  const marks = () => (existsSync(marksDir()) ? readdirSync(marksDir()) : []);

  test('a mark holds the input’s bytes exactly, under the name the app looks for', async () => {
    const inputs = [
      ['claude_code', `{ "session_id": "s", "transcript_path": "/t.jsonl",\n  "cwd": "${project}", "hook_event_name": "SessionEnd", "reason": "exit" }\n`],
      ['codex', JSON.stringify({ session_id: 's', cwd: project, hook_event_name: 'SessionEnd' })],
      ['cursor', JSON.stringify({ conversation_id: 'c', hook_event_name: 'sessionEnd', workspace_roots: [project], reason: 'completed' })],
    ];
    for (const [tool, input] of inputs) {
      const ran = await runHook(tool, 'session-end', { input });
      assert.deepEqual([ran.code, ran.out, ran.err], [0, '', ''], tool);
      const mine = marks().filter((name) => name.startsWith(`${tool}-`));
      assert.equal(mine.length, 1, tool);
      assert.match(mine[0], new RegExp(`^${tool}-\\d+-\\d+-\\d+\\.json$`));
      const file = path.join(marksDir(), mine[0]);
      assert.equal(readFileSync(file, 'utf8'), input, tool);
      assert.equal(statSync(file).mode & 0o777, 0o600, tool);
    }
    assert.equal(statSync(marksDir()).mode & 0o777, 0o700);
  });

  test('what leaves no mark, and what leaves one anyway', async () => {
    const key = sha('git@example.com:team/end.git');
    const left = JSON.stringify({ version: 1, account: 'a', cortelId: 'c', cortelAddress: 'https://localhost:1/mcp',
      installId: INSTALL, leftOut: [key] });
    const big = JSON.stringify({ cwd: project, pad: 'x'.repeat(2 * 1024 * 1024) });
    const cases = [
      { name: 'empty input', input: '', err: /^quillon-helper: session end: the hook's input isn't JSON: .+\n$/, marked: false },
      { name: '2 MiB of input', input: big, err: /^quillon-helper: session end: the hook's input isn't JSON: .+\n$/, marked: false },
      { name: 'a left-out project', file: left, input: JSON.stringify({ cwd: path.join(project, 'src') }), err: /^$/, marked: false },
      { name: 'Antigravity', tool: 'antigravity', input: '{}',
        err: /^quillon-helper: session end: Antigravity has no session end; Quillon notices its sessions after ten quiet minutes\.\n$/, marked: false },
      { name: 'the reading switch', env: { QUILLON_READING: '1' }, tool: 'antigravity', input: '{}', err: /^$/, marked: false },
      { name: 'no helper file', file: null, input: JSON.stringify({ cwd: project }), err: /^$/, marked: true },
      { name: 'a damaged helper file', file: '{"version":1', input: JSON.stringify({ cwd: project }),
        err: /^quillon-helper: Quillon's helper file .*helper\.json isn't valid: .*\. The mark is left for the app to judge\.\n$/, marked: true },
    ];
    for (const c of cases) {
      rmSync(path.join(configDir(), 'hooks'), { recursive: true, force: true });
      if (c.file === null) removeHelperFile();
      else writeHelperFile('https://localhost:1/mcp', c.file);
      const ran = await runHook(c.tool ?? 'claude_code', 'session-end', { input: c.input, env: c.env });
      assert.equal(ran.code, 0, c.name);
      assert.equal(ran.out, '', c.name);
      assert.match(ran.err, c.err, c.name);
      assert.equal(marks().length, c.marked ? 1 : 0, c.name);
    }
  });

  test('a marks folder that cannot be made is named', async () => {
    rmSync(path.join(configDir(), 'hooks'), { recursive: true, force: true });
    writeFileSync(path.join(configDir(), 'hooks'), 'not a folder');
    const ran = await runHook('cursor', 'session-end', { input: '{}' });
    rmSync(path.join(configDir(), 'hooks'));
    assert.equal(ran.code, 0);
    assert.match(ran.err, /^quillon-helper: session end: couldn't make .*hooks\/ended: Not a directory.*\n$/);
  });

  test('50 helpers at once leave 50 whole marks, and a reader never sees half of one', async () => {
    mkdirSync(marksDir(), { recursive: true });
    // Each helper reads its input from a file, so that fifty inputs arrive at once.
    const input = JSON.stringify({ cwd: project, pad: 'y'.repeat(100 * 1024) });
    const inputFile = path.join(scratch, 'end-input.json');
    writeFileSync(inputFile, input);
    let reading = true;
    let seen = 0;
    const reader = (async () => {
      while (reading) {
        for (const name of readdirSync(marksDir())) {
          if (name.startsWith('.')) continue;
          try {
            assert.equal(readFileSync(path.join(marksDir(), name), 'utf8').length, input.length);
            seen++;
          } catch (error) {
            if (error.code !== 'ENOENT') throw error;
          }
        }
        await new Promise((r) => setTimeout(r, 2));
      }
    })();
    const runs = await Promise.all(Array.from({ length: 50 },
      () => runHook('claude_code', 'session-end', { wrap: (command) => `${command} < ${inputFile}` })));
    reading = false;
    await reader;
    assert.deepEqual(runs.filter((r) => r.code !== 0 || r.err !== ''), []);
    const names = marks();
    assert.equal(names.length, 50);
    assert.ok(names.every((n) => !n.startsWith('.')));
    for (const name of names) assert.equal(readFileSync(path.join(marksDir(), name), 'utf8'), input);
    assert.ok(seen > 0);
  });
});

after(() => rmSync(scratch, { recursive: true, force: true }));
