import { defineConfig, type Plugin } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { loadGuideAddresses, loadServiceAddresses, loadSiteAddresses } from './service.config.ts';
import tailwindcss from '@tailwindcss/vite';
import { themeScript } from './src/kit/appearance-start.ts';
import { firstPaintMarkup, firstPaintScript, firstPaintStyle } from './src/shell/first-paint.tsx';

// The first paint already has the right theme: a tiny script in the page's head runs the same
// start-up resolution as the theme provider before any stylesheet or module loads.
function themeAtFirstPaint(): Plugin {
  return {
    name: 'qv-theme-at-first-paint',
    transformIndexHtml: () => [{ tag: 'script', children: themeScript(), injectTo: 'head-prepend' }],
  };
}

// The window's opening view is in the document, drawn before any script loads (src/shell/first-paint.tsx).
function openingAtFirstPaint(): Plugin {
  return {
    name: 'qv-opening-at-first-paint',
    transformIndexHtml: (html) => ({
      html: html.replace('<div id="root"></div>', `<div id="root">${firstPaintMarkup()}</div>`),
      tags: [
        { tag: 'script', children: firstPaintScript(), injectTo: 'head-prepend' },
        { tag: 'style', children: firstPaintStyle, injectTo: 'head-prepend' },
      ],
    }),
  };
}

// For bench/shell.sh only (QV_CHUNK_MARKS=1): each script chunk marks when its own code starts
// and ends running (its imports have run before), so that the start can be told chunk by chunk.
function chunkMarks(): Plugin {
  const mark = (kind: string, name: string) => `performance.mark(${JSON.stringify(`${kind} ${name}`)});`;
  return {
    name: 'qv-chunk-marks',
    apply: () => process.env.QV_CHUNK_MARKS === '1',
    renderChunk: (code, chunk) => `${mark('qv-run', chunk.fileName)}\n${code}\n${mark('qv-ran', chunk.fileName)}\n`,
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), themeAtFirstPaint(), openingAtFirstPaint(), chunkMarks()],
  // The page is served by the app's own scheme, so asset addresses stay relative.
  base: './',
  build: { outDir: 'dist', emptyOutDir: true },
  // The hosted service's addresses are part of the build, never chosen at run time.
  define: {
    __QV_SERVICE__: JSON.stringify(loadServiceAddresses()),
    __QV_GUIDES__: JSON.stringify(loadGuideAddresses()),
    __QV_SITE__: JSON.stringify(loadSiteAddresses()),
  },
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: 'unit',
          include: ['src/**/*.test.ts', 'tests/unit/**/*.test.ts', 'tests/fake-service/**/*.test.ts'],
        },
      },
      {
        // Component tests render into a DOM of their own.
        extends: true,
        test: {
          name: 'dom',
          include: ['src/**/*.test.tsx', 'tests/unit/**/*.test.tsx'],
          environment: 'happy-dom',
        },
      },
      {
        extends: true,
        test: {
          name: 'browser',
          include: ['tests/browser/**/*.test.ts'],
          environment: 'node',
          testTimeout: 60_000,
          hookTimeout: 60_000,
          // One Chromium at a time keeps the run light on a two-core machine.
          fileParallelism: false,
        },
      },
    ],
  },
});
