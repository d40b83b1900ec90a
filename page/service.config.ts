// Reads the build's service file: config/service.json, or the file that QV_SERVICE names (an
// absolute path, or one relative to the repository's top folder); and config/guides.json beside
// it, the product web site's guide page for each AI tool.
import { readFileSync } from 'node:fs';
import { dirname, isAbsolute, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { z } from 'zod';
import { GuideAddresses, ServiceAddresses } from './src/api/addresses.ts';

const TOP = resolve(dirname(fileURLToPath(import.meta.url)), '..');

export function serviceFile(env: NodeJS.ProcessEnv = process.env): string {
  const named = env.QV_SERVICE;
  if (!named) return resolve(TOP, 'config/service.json');
  return isAbsolute(named) ? named : resolve(TOP, named);
}

/** A build settings file, checked against its shape; a missing or wrong file stops the build. */
function readSettings<T extends z.ZodType>(file: string, what: string, shape: T): z.infer<T> {
  let value: unknown;
  try {
    value = JSON.parse(readFileSync(file, 'utf8'));
  } catch (error) {
    throw new Error(`Could not read the ${what} file ${file}: ${(error as Error).message}`);
  }
  const checked = shape.safeParse(value);
  if (!checked.success) {
    throw new Error(`The ${what} file ${file} is not valid:\n${checked.error.issues
      .map((issue) => `  ${issue.path.join('.')}: ${issue.message}`)
      .join('\n')}`);
  }
  return checked.data;
}

export function loadServiceAddresses(file = serviceFile()): ServiceAddresses {
  return readSettings(file, 'service', ServiceAddresses);
}

export function loadGuideAddresses(file = resolve(TOP, 'config/guides.json')): GuideAddresses {
  return readSettings(file, 'guides', GuideAddresses);
}
