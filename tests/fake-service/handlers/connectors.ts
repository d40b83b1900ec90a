// Outside apps: the connection window's token, connecting, updating and disconnecting an app,
// what a source brought in, and the stand-in connection kit's pages (`/connect/…`) that the
// page opens in a frame and a popup.
import { randomUUID } from 'node:crypto';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { appOf } from '../../../page/src/api/catalogue';
import type * as r from '../../../page/src/api/records';
import { type Call, type Handlers, signedIn } from '../call';
import { type CortelContent, type SourceItem, type Wire, iso, notConnected, personRef } from '../fixtures';
import { refuse } from '../http';
import { type World, contentOf, now, personById } from '../world';
import type { RouteName } from '../../../page/src/api/routes';

/** Apps the service reads without a sign-in of their own: their session answer is empty. */
const NO_SIGN_IN = new Set(['obsidian']);
const SESSION_MS = 30 * 60_000;
const ITEMS_PER_PAGE = 20;
const BUILT_IN = ['file', 'web', 'export', 'import', 'rec'] as const;

type Connector = Wire<typeof r.Connector>;

function connectorOf<N extends RouteName>(call: Call<N>, app: string): { content: CortelContent; connector: Connector } {
  const content = contentOf(call.world, signedIn(call).cortelId);
  const known = content.connectors.find((connector) => connector.app === app);
  if (known) return { content, connector: known };
  if (appOf(app).kind !== 'connector') {
    throw refuse(404, 'unknown_app', 'That app can’t be connected.');
  }
  const added = notConnected(randomUUID(), app);
  content.connectors.push(added);
  return { content, connector: added };
}

function doneJob(connector: Connector): Wire<typeof r.IngestJob> {
  return {
    id: randomUUID(),
    status: 'queued',
    app: connector.app,
    label: connector.name,
    message: `Reading ${connector.name}…`,
    found: [],
    reviewGroupId: null,
    sourceId: null,
  };
}

function synced(world: World, connector: Connector): void {
  const at = iso(now(world));
  connector.status = 'ok';
  connector.syncedAt = at;
  connector.lastSync = { items: 3, new: 1, unchanged: 2, kept: 1, toCheck: 0, skipped: 0, error: null, at };
}

/** One page of a source's items, newest first, and the cursor of the next page. */
export function pageOf(items: SourceItem[], cursor: string | undefined) {
  const from = cursor ? Number(cursor) : 0;
  if (!Number.isInteger(from) || from < 0) throw refuse(400, 'invalid_cursor', 'That cursor isn’t one this service gave.');
  const next = from + ITEMS_PER_PAGE;
  return { items: items.slice(from, next), nextCursor: next < items.length ? String(next) : null };
}

export function sourceItemsOf(call: Call<'listSourceItems'>) {
  const content = contentOf(call.world, signedIn(call).cortelId);
  const known = (BUILT_IN as readonly string[]).includes(call.params.id) || content.connectors.some((c) => c.app === call.params.id);
  if (!known) throw refuse(404, 'not_found', 'That source isn’t here.');
  return pageOf(content.sourceItems[call.params.id] ?? [], call.query.cursor);
}

export const connectorHandlers: Handlers = {
  startConnectorSession: (call) => {
    const { connector } = connectorOf(call, call.params.id);
    if (NO_SIGN_IN.has(connector.app)) return { session: null };
    const token = randomUUID();
    call.world.connectSessions.set(token, { app: connector.app, cortelId: signedIn(call).cortelId });
    return { session: { token, expiresAt: iso(new Date(now(call.world).getTime() + SESSION_MS)) } };
  },

  connectConnector: (call) => {
    const { connector } = connectorOf(call, call.params.id);
    const person = personById(call.world, signedIn(call).personId);
    if (person) connector.connectedBy = personRef(person);
    connector.paused = false;
    synced(call.world, connector);
    return { connector, job: doneJob(connector) };
  },

  syncConnector: (call) => {
    const { connector } = connectorOf(call, call.params.id);
    if (connector.status === 'off') throw refuse(409, 'not_connected', `${connector.name} isn’t connected.`);
    synced(call.world, connector);
    return { connector, job: doneJob(connector) };
  },

  disconnectConnector: (call) => {
    const { connector } = connectorOf(call, call.params.id);
    connector.status = 'off';
    return { connector };
  },

  deleteConnectorData: (call) => {
    const { content, connector } = connectorOf(call, call.params.id);
    const sources = content.sourceItems[connector.app]?.length ?? 0;
    const memories = content.memories.filter((memory) => memory.source.app === connector.app).length;
    content.memories = content.memories.filter((memory) => memory.source.app !== connector.app);
    content.sourceItems[connector.app] = [];
    connector.counts = { sources: 0, memories: 0, toCheck: 0 };
    return {
      deleted: { memories, sources, projects: 0, areas: 0 },
      message: `Deleted what ${connector.name} brought in: ${sources} item${sources === 1 ? '' : 's'}.`,
    };
  },

  listSources: (call) => {
    const content = contentOf(call.world, signedIn(call).cortelId);
    return {
      sources: BUILT_IN.map((key) => {
        const items = content.sourceItems[key] ?? [];
        return {
          key,
          counts: {
            sources: items.length,
            memories: items.reduce((sum, item) => sum + item.kept, 0),
            toCheck: items.reduce((sum, item) => sum + item.toCheck, 0),
          },
          lastAt: items[0]?.at ?? null,
        };
      }),
    };
  },
};

// ---- the stand-in connection kit ---------------------------------------------------------------

export const CONNECT_PREFIX = '/connect/';

/**
 * The kit's two pages. The frame (`/connect/kit?token=…`) offers to sign in, which opens the
 * consent popup (`/connect/consent?token=…`); the popup's choice ("connect", "close", "error")
 * goes to the frame, which passes it on to the page. Each page first looks for the program's
 * program's bridge and tells its opener whether anything answered, so a test can see that none did.
 */
function kitPage(kind: 'kit' | 'consent', app: string, answers: World['settings']['kitAnswers']): string {
  const name = appOf(app).name;
  const script = `
// Asks the program for something the way its own page does, on this document and, if one were
// here, through the native message handler; nothing may answer a foreign page.
const tryBridge = () => new Promise((resolve) => {
  let answered = false;
  document.addEventListener('quillon:native', () => { answered = true; });
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (handlers && handlers.quillon) {
    handlers.quillon.postMessage([location.href, '{"id":1,"cmd":"app_version","args":{}}']).then(() => { answered = true; }, () => {});
  }
  document.dispatchEvent(new CustomEvent('quillon:call', { detail: '{"id":1,"cmd":"app_version","args":{}}' }));
  setTimeout(() => resolve(answered), 1500);
});
const up = window.opener || (window.parent !== window ? window.parent : null);
const tell = (message) => up && up.postMessage({ kit: 'quillon-connect', ...message }, '*');
tryBridge().then((answered) => tell({ type: 'bridge', answered, page: ${JSON.stringify(kind)} }));
${
  kind === 'kit'
    ? `let popup = null;
document.getElementById('sign-in').onclick = () => { popup = window.open('consent' + location.search, 'quillon-consent', 'width=520,height=680'); };
document.getElementById('close').onclick = () => tell({ type: 'close' });
if (${JSON.stringify(answers)} !== 'by-hand') document.getElementById('sign-in').click();
window.addEventListener('message', (event) => {
  if (event.origin !== location.origin || !event.data || event.data.kit !== 'quillon-connect') return;
  tell(event.data);
});`
    : `for (const button of document.querySelectorAll('button[data-type]')) {
  button.onclick = () => {
    const type = button.dataset.type;
    tell(type === 'error' ? { type, errorType: 'access_denied', message: 'The person said no.' } : { type });
    window.close();
  };
}
if (${JSON.stringify(answers)} !== 'by-hand') {
  // Addresses a consent page must not be able to load in the program: the page stays, and goes on.
  setTimeout(() => { location.href = 'file:///etc/hostname'; }, 100);
  setTimeout(() => { location.href = 'quillon-test://consent'; }, 300);
  tryBridge().then(() => setTimeout(() => document.querySelector('button[data-type=' + ${JSON.stringify(answers)} + ']').click(), 500));
}`
}`;
  const body =
    kind === 'kit'
      ? `<h1>Connect ${name}</h1><button id="sign-in">Sign in to ${name}</button> <button id="close">Close</button>`
      : `<h1>${name} wants to share with Quillon</h1><button data-type="connect">Allow</button> <button data-type="close">Cancel</button> <button data-type="error">Deny</button>`;
  return `<!doctype html><html><head><meta charset="utf-8"><title>Connect ${name}</title></head><body>${body}<script>${script}</script></body></html>`;
}

/** Answers a request for one of the kit's pages; false when the path is none of them. */
export function serveKit(world: World, req: IncomingMessage, res: ServerResponse, address: URL): boolean {
  if (req.method !== 'GET' || !address.pathname.startsWith(CONNECT_PREFIX)) return false;
  const kind = address.pathname.slice(CONNECT_PREFIX.length);
  const session = world.connectSessions.get(address.searchParams.get('token') ?? '');
  if ((kind !== 'kit' && kind !== 'consent') || !session) {
    res.writeHead(404, { 'content-type': 'text/plain; charset=utf-8' });
    res.end('This connection window has ended.');
    return true;
  }
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
  res.end(kitPage(kind, session.app, world.settings.kitAnswers));
  return true;
}
