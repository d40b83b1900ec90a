// What the page's browser tests share: Debian's Chromium driven by playwright-core (which cannot
// download a browser of its own here), and a fixture page built the way the page itself is built
// and served from a loopback origin of its own.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { type Browser, chromium } from 'playwright-core';
import { build, type InlineConfig, preview, type PreviewServer } from 'vite';

export const pageFolder = fileURLToPath(new URL('../..', import.meta.url));

const CHROMIUM = '/usr/bin/chromium';
const CHROMIUM_FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** Software WebGL for the pages that draw with it; the default launch has no GPU at all. */
export const WEBGL_FLAGS = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'];

/** Headless Chromium; every launch starts from a fresh profile folder of its own. `scrollbars`
 * keeps the scrollbars that take room beside the content, as the app's WebKitGTK window draws
 * them (headless Chromium hides them otherwise). */
export function launchChromium(flags?: string[], { scrollbars = false } = {}): Promise<Browser> {
  const args = flags ? [...CHROMIUM_FLAGS.filter((flag) => flag !== '--disable-gpu'), ...flags] : CHROMIUM_FLAGS;
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args, ...(scrollbars ? { ignoreDefaultArgs: ['--hide-scrollbars'] } : {}) });
}

/** Closes what a browser test file opened, last opened first; what never opened is skipped. */
export async function closeAll(...opened: ({ close(): Promise<unknown> } | undefined)[]): Promise<void> {
  for (const thing of opened) await thing?.close();
}

export interface FixtureSite {
  /** The address of the fixture page. */
  url: string;
  close(): Promise<void>;
}

/**
 * Builds one fixture page (an HTML file under tests/browser/fixtures) with the page's own build
 * settings, changed by `define`, and serves it on loopback.
 */
export function serveFixture(html: string, define: Record<string, unknown> = {}): Promise<FixtureSite> {
  return serveBuild(join(pageFolder, 'tests/browser/fixtures', html), `tests/browser/fixtures/${html}`, define);
}

/** Builds the page itself (its index.html) with `define` and serves it on loopback, at "/". */
export function servePage(define: Record<string, unknown> = {}): Promise<FixtureSite> {
  return serveBuild(join(pageFolder, 'index.html'), '', define);
}

/** Builds as the app ships: under the test runner NODE_ENV is "test", which would give React's
 * development build (and its doubled effects) instead. */
async function productionBuild(config: InlineConfig): Promise<void> {
  const previous = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  try {
    await build(config);
  } finally {
    process.env.NODE_ENV = previous;
  }
}

async function serveBuild(input: string, path: string, define: Record<string, unknown>): Promise<FixtureSite> {
  const built = mkdtempSync(join(tmpdir(), 'qv-fixture-'));
  const defined = Object.fromEntries(Object.entries(define).map(([name, value]) => [name, JSON.stringify(value)]));
  try {
    await productionBuild({
      root: pageFolder,
      logLevel: 'error',
      define: defined,
      build: { outDir: built, emptyOutDir: true, rollupOptions: { input } },
    });
  } catch (error) {
    rmSync(built, { recursive: true, force: true });
    throw error;
  }
  return serveFolder(built, path);
}

/**
 * The page itself built for `service` by Vite's own command in a Node process of its own, and
 * served on loopback at "/". For scripts run by tsx: its compiler would also compile the code
 * Vite copies into the page as text, with helpers the page does not have.
 */
export async function servePageBuiltApart(service: Record<string, unknown>): Promise<FixtureSite> {
  const built = mkdtempSync(join(tmpdir(), 'qv-fixture-'));
  const serviceFile = join(built, 'service.json');
  try {
    writeFileSync(serviceFile, JSON.stringify(service));
    execFileSync(process.execPath, [join(pageFolder, 'node_modules/vite/bin/vite.js'), 'build', '--logLevel', 'error', '--outDir', join(built, 'page')], {
      cwd: pageFolder,
      env: { ...process.env, NODE_ENV: 'production', NODE_OPTIONS: '', QV_SERVICE: serviceFile },
      stdio: ['ignore', 'ignore', 'inherit'],
    });
  } catch (error) {
    rmSync(built, { recursive: true, force: true });
    throw error;
  }
  const site = await serveFolder(join(built, 'page'), '');
  return { url: site.url, close: async () => { await site.close(); rmSync(built, { recursive: true, force: true }); } };
}

/** Serves a built folder on loopback; closing removes the folder. */
async function serveFolder(built: string, path: string): Promise<FixtureSite> {
  let server: PreviewServer;
  try {
    server = await preview({
      root: pageFolder,
      logLevel: 'error',
      build: { outDir: built },
      preview: { host: '127.0.0.1', port: 0, strictPort: false },
    });
  } catch (error) {
    rmSync(built, { recursive: true, force: true });
    throw error;
  }
  const origin = server.resolvedUrls?.local[0];
  if (!origin) throw new Error('The fixture server has no address');
  return {
    url: `${origin}${path}`,
    close: async () => {
      await server.close();
      rmSync(built, { recursive: true, force: true });
    },
  };
}
