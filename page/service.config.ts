// Reads the build's service file: config/service.json, or the file that QV_SERVICE names (an
// absolute path, or one relative to the repository's top folder).
import { readFileSync } from 'node:fs';
import { dirname, isAbsolute, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { GuideAddresses, ServiceAddresses } from './src/api/addresses.ts';

const TOP = resolve(dirname(fileURLToPath(import.meta.url)), '..');

export function serviceFile(env: NodeJS.ProcessEnv = process.env): string {
  const named = env.QV_SERVICE;
  if (!named) return resolve(TOP, 'config/service.json');
  return isAbsolute(named) ? named : resolve(TOP, named);
}

export function loadServiceAddresses(file = serviceFile()): ServiceAddresses {
  let value: unknown;
  try {
    value = JSON.parse(readFileSync(file, 'utf8'));
  } catch (error) {
    throw new Error(`Could not read the service file ${file}: ${(error as Error).message}`);
  }
  const checked = ServiceAddresses.safeParse(value);
  if (!checked.success) {
    throw new Error(`The service file ${file} is not valid:\n${checked.error.issues
      .map((issue) => `  ${issue.path.join('.')}: ${issue.message}`)
      .join('\n')}`);
  }
  return checked.data;
}

/** The product web site's guide page for each AI tool, from config/guides.json beside the service
 * file: https addresses only, one per tool the settings guide. */
export function loadGuideAddresses(file = resolve(TOP, 'config/guides.json')): Record<string, string> {
  let value: unknown;
  try {
    value = JSON.parse(readFileSync(file, 'utf8'));
  } catch (error) {
    throw new Error(`Could not read the guides file ${file}: ${(error as Error).message}`);
  }
  const checked = GuideAddresses.safeParse(value);
  if (!checked.success) {
    throw new Error(`The guides file ${file} is not valid:\n${checked.error.issues
      .map((issue) => `  ${issue.path.join('.')}: ${issue.message}`)
      .join('\n')}`);
  }
  return checked.data;
}
