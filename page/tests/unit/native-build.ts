// What the native build wrote for the page's tests: the programs of tests/native/bridge write
// their JSON into <build>/bridge/ when the native tests run, which `make test` does before the
// page's tests. <build> is QV_BUILD_DIR when set, else the release build of this checkout.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

export function nativeOutput(file: string): unknown {
  const build = process.env.QV_BUILD_DIR ?? resolve(import.meta.dirname, '../../../build/release');
  const path = resolve(build, 'bridge', file);
  let text: string;
  try {
    text = readFileSync(path, 'utf8');
  } catch {
    throw new Error(`${path} is missing: build the native side and run its tests first (make test-native, or ctest -R bridge_)`);
  }
  return JSON.parse(text) as unknown;
}
