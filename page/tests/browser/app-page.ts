// The page itself, built as the app ships it, in Debian's Chromium, for the browser tests of the
// whole window: the desktop program's end of the wire is the fake bridge, and the hosted service
// is the loopback service. `useAppPage()` starts them once per test file and starts each test
// from a clean service and an empty storage.
import { createHash } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Browser, BrowserContext, ConsoleMessage, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, expect } from 'vitest';
import { type FakeService, startFakeService } from '../../../tests/fake-service/service';
import type { RecordedRequest } from '../../../tests/fake-service/world';
import { inspectJson, send } from '../fake-service/talk';
import { type BridgeCall, installFakeBridge } from './fake-bridge';
import { closeAll, type FixtureSite, launchChromium, servePage } from './harness';

const artifacts = fileURLToPath(new URL('../../../tests/artifacts/page', import.meta.url));

export interface AppPage {
  readonly service: FakeService;
  /** The test file's one page; usable from the start, it is there once the tests run. */
  readonly page: Page;
  /** What the page wrote to its console since the test began. */
  readonly console: string[];
  steer(what: string, body: unknown, method?: string): Promise<unknown>;
  /** The requests the service received for one route. */
  requests(route: string): Promise<RecordedRequest[]>;
  /** The calls of one command the page made through the fake bridge, since the page loaded. */
  bridgeCalls(cmd: string): Promise<BridgeCall[]>;
  /** Sends an event as the program would; `mine` false sends it as meant for the other window. */
  emit(event: string, payload: unknown, mine?: boolean): Promise<void>;
  /** Loads the page afresh (a new hash alone would not load it again). */
  open(address?: string): Promise<void>;
  /** Puts these items into the local storage of the page's origin (a page of it must be open). */
  remember(items: Record<string, string>): Promise<void>;
  /** Opens the window already signed in as Maya, with a token the loopback service handed out. */
  openSignedIn(hash?: string): Promise<string>;
  tokenFor(email: string): Promise<string>;
  /** A token for `email`, and the account key the page makes of the person with this salt kept. */
  accountFor(email: string, salt: string): Promise<{ token: string; account: string; cortelId: string }>;
  screenshot(name: string): Promise<unknown>;
}

/** Waits for a value the page reaches on its own time; a loaded machine can take seconds. */
export const eventually = <T>(value: () => T | Promise<T>, message?: string) =>
  expect.poll(value, { timeout: 10_000, ...(message === undefined ? {} : { message }) });

/** Starts the service, the built page and Chromium for the test file; `prepare` runs on the new context. */
export function useAppPage(
  prefix: string,
  prepare?: (context: BrowserContext) => Promise<void>,
  launch: { flags?: string[]; scrollbars?: boolean } = {},
): AppPage {
  let service: FakeService | undefined;
  let site: FixtureSite | undefined;
  let browser: Browser | undefined;
  let context: BrowserContext | undefined;
  let current: Page | undefined;
  const logged: string[] = [];

  const the = <T>(value: T | undefined): T => {
    if (value === undefined) throw new Error('The page has not started');
    return value;
  };
  const page = () => the(current);
  // Stands for the page before it exists, so a test file can name it once at the top.
  const pageLater = new Proxy({} as Page, {
    get: (_target, key) => {
      const value: unknown = Reflect.get(page(), key);
      return typeof value === 'function' ? (value as (...args: unknown[]) => unknown).bind(page()) : value;
    },
  });
  const steer = (what: string, body: unknown, method = 'POST') =>
    inspectJson(the(service).apiUrl, what, { method, body: JSON.stringify(body) });
  const open = async (address = '') => {
    await page().goto('about:blank');
    await page().goto(`${the(site).url}${address}`);
  };
  const tokenFor = async (email: string) => ((await steer('sessions', { email })) as { token: string }).token;

  beforeAll(async () => {
    mkdirSync(artifacts, { recursive: true });
    service = await startFakeService({ log: () => {} });
    site = await servePage({
      __QV_SERVICE__: {
        api: service.apiUrl,
        connect: `${service.apiUrl}/connect`,
        aiToolHost: '127.0.0.1',
        downloads: `${service.apiUrl}/downloads`,
        updaterPublicKey: '',
      },
    });
    browser = await launchChromium(launch.flags, { scrollbars: launch.scrollbars ?? false });
    context = await browser.newContext({ viewport: { width: 1280, height: 800 }, timezoneId: 'Europe/Stockholm' });
    await context.addInitScript(installFakeBridge);
    // The launch animation plays once per window session; the tests look at what is under it.
    await context.addInitScript(() => sessionStorage.setItem('qv.launch.seen', '1'));
    await prepare?.(context);
    current = await context.newPage();
    current.on('console', (message: ConsoleMessage) => logged.push(message.text()));
  });

  afterAll(() => closeAll(context, browser, site, service));

  beforeEach(async () => {
    await steer('reset', {});
    // The storage is cleared from an empty page of the site's origin: a page of the app itself
    // could still write to it after the clear, and the next test would start with that.
    // Nothing of the last page may still be asking the service when the next test steers it.
    await page().goto('about:blank');
    const empty = `${the(site).url}/__empty-for-storage`;
    await page().route(empty, (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>empty</title>' }));
    await page().goto(empty);
    await page().evaluate(() => localStorage.clear());
    await page().unroute(empty);
    await page().goto('about:blank');
    logged.length = 0;
  });

  return {
    get service() {
      return the(service);
    },
    page: pageLater,
    console: logged,
    steer,
    requests: async (route) => {
      const { requests: all } = await inspectJson<{ requests: RecordedRequest[] }>(the(service).apiUrl, 'requests');
      return all.filter((request) => request.route === route);
    },
    bridgeCalls: (cmd) => page().evaluate((name) => window.fakeBridge.calls.filter((call) => call.cmd === name), cmd),
    emit: (event, payload, mine = true) =>
      page().evaluate(([name, value, forMe]) => window.fakeBridge.emit(name as string, value, forMe as boolean), [event, payload, mine] as const),
    open,
    remember: (items) => page().evaluate((given) => Object.entries(given).forEach(([key, value]) => localStorage.setItem(key, value)), items),
    openSignedIn: async (hash = '') => {
      const token = await tokenFor('maya@example.com');
      await open();
      await page().evaluate((value) => localStorage.setItem('qv.desktop.session', value), token);
      await open(hash);
      await page().locator('.cortel-name').waitFor();
      return token;
    },
    tokenFor,
    accountFor: async (email, salt) => {
      const token = await tokenFor(email);
      const answer = await send(the(service).apiUrl, 'getSession', { token });
      const session = (await answer.json()) as { user: { id: string }; cortel: { id: string } };
      const account = createHash('sha256').update(`${salt}:${session.user.id}`).digest('hex').slice(0, 16);
      return { token, account, cortelId: session.cortel.id };
    },
    screenshot: (name) => page().screenshot({ path: `${artifacts}/${prefix}-${name}.png` }),
  };
}

/** Answers the recorder's commands as the desktop does, without a recorder behind them. */
export async function desktopRecorder(on: Page): Promise<void> {
  await on.evaluate(() => {
    Object.assign(window.fakeBridge.answers, {
      capture_start: { id: 'meeting-1-1', meters: true },
      capture_stop: null,
      capture_ack: null,
      capture_pause: null,
      capture_resume: null,
      capture_handed_over: null,
      recording_clock: null,
      open_meeting_get: [],
      spool_list: [],
    });
  });
}

/** Signs in to an app through the loopback service's stand-in kit: its frame, then its popup's "Allow". */
export async function allowInKit(on: Page, app: string): Promise<void> {
  const frame = on.frameLocator('iframe.connect-kit-frame');
  const popup = on.context().waitForEvent('page');
  await frame.getByRole('button', { name: `Sign in to ${app}` }).click();
  const consent = await popup;
  const closed = consent.waitForEvent('close');
  // The popup closes itself as "Allow" is clicked, which can end the click's own wait with
  // "closed": that click happened.
  await consent
    .getByRole('button', { name: 'Allow' })
    .click()
    .catch((error: unknown) => {
      if (!consent.isClosed()) throw error;
    });
  await closed;
}
