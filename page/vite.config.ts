import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { loadServiceAddresses } from './service.config.ts';

export default defineConfig({
  plugins: [react()],
  // The page is served by the app's own scheme, so asset addresses stay relative.
  base: './',
  build: { outDir: 'dist', emptyOutDir: true },
  // The hosted service's addresses are part of the build, never chosen at run time.
  define: { __QV_SERVICE__: JSON.stringify(loadServiceAddresses()) },
  test: {
    include: [
      'src/**/*.test.{ts,tsx}',
      'tests/unit/**/*.test.{ts,tsx}',
      'tests/fake-service/**/*.test.ts',
    ],
  },
});
