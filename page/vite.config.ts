import { defineConfig, type Plugin } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { loadGuideAddresses, loadServiceAddresses } from './service.config.ts';
import tailwindcss from '@tailwindcss/vite';
import { themeScript } from './src/kit/appearance-start.ts';

// The first paint already has the right theme: a tiny script in the page's head runs the same
// start-up resolution as the theme provider before any stylesheet or module loads.
function themeAtFirstPaint(): Plugin {
  return {
    name: 'qv-theme-at-first-paint',
    transformIndexHtml: () => [{ tag: 'script', children: themeScript(), injectTo: 'head-prepend' }],
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), themeAtFirstPaint()],
  // The page is served by the app's own scheme, so asset addresses stay relative.
  base: './',
  build: { outDir: 'dist', emptyOutDir: true },
  // The hosted service's addresses are part of the build, never chosen at run time.
  define: {
    __QV_SERVICE__: JSON.stringify(loadServiceAddresses()),
    __QV_GUIDES__: JSON.stringify(loadGuideAddresses()),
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
