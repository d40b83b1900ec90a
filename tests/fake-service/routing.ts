// Finding the route of a request and reading its parameters, query and body the way the
// service reads them: query values and path parameters arrive as text and are read as numbers
// where the route's shape wants numbers.
import { type Route, type RouteName, pathParameterNames, routes } from '../../page/src/api/routes';
import { z } from '../../page/src/api/shapes';
import { refuse } from './http';

interface Compiled {
  name: RouteName;
  route: Route;
  pattern: RegExp;
  names: string[];
}

const compiled: Compiled[] = (Object.entries(routes) as [RouteName, Route][])
  .map(([name, route]) => {
    const names = pathParameterNames(route.path);
    const source = route.path
      .split('/')
      .map((segment) => (segment.startsWith(':') ? '([^/]+)' : segment.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')))
      .join('/');
    return { name, route, pattern: new RegExp(`^${source}$`), names };
  })
  // A path without parameters wins over one whose parameter would match the same text.
  .sort((a, b) => a.names.length - b.names.length);

export interface Matched {
  name: RouteName;
  route: Route;
  params: Record<string, string>;
}

export function matchRoute(method: string, pathname: string): Matched | null {
  for (const entry of compiled) {
    if (entry.route.method !== method) continue;
    const found = entry.pattern.exec(pathname);
    if (!found) continue;
    const params: Record<string, string> = {};
    entry.names.forEach((name, i) => {
      try {
        params[name] = decodeURIComponent(found[i + 1] ?? '');
      } catch {
        throw refuse(400, 'invalid', `The path parameter "${name}" is not well encoded.`);
      }
    });
    return { name: entry.name, route: entry.route, params };
  }
  return null;
}

interface Wrapped {
  type: string;
  innerType?: z.ZodType;
}

/** The kind of value a field holds, under optional, nullable and default. */
function valueKind(schema: z.ZodType): string {
  let def = schema._zod.def as unknown as Wrapped;
  while (def.innerType && ['optional', 'nullable', 'default', 'prefault'].includes(def.type)) {
    def = def.innerType._zod.def as unknown as Wrapped;
  }
  return def.type;
}

/** Reads text values (a query or path parameters) as the fields of an object shape want them. */
export function fromText(shape: z.ZodType, values: Record<string, string>): Record<string, unknown> {
  const fields = shape instanceof z.ZodObject ? (shape.shape as Record<string, z.ZodType>) : {};
  const read: Record<string, unknown> = {};
  for (const [key, text] of Object.entries(values)) {
    const field = fields[key];
    const kind = field ? valueKind(field) : 'string';
    if (kind === 'number' && /^-?\d+(\.\d+)?$/.test(text)) read[key] = Number(text);
    else if (kind === 'boolean' && (text === 'true' || text === 'false')) read[key] = text === 'true';
    else read[key] = text;
  }
  return read;
}

export interface Problem {
  in: 'params' | 'query' | 'body';
  path: (string | number)[];
  message: string;
}

export function problemsOf(where: Problem['in'], error: z.ZodError): Problem[] {
  return error.issues.map((issue) => ({
    in: where,
    path: issue.path.map((part) => (typeof part === 'symbol' ? String(part) : part)),
    message: issue.message,
  }));
}

/** A body is JSON text where raw bytes belong: the mistake of sending a typed array as JSON. */
export function looksLikeJson(bytes: Buffer, contentType: string | undefined): boolean {
  if (contentType && /\bjson\b/i.test(contentType)) return true;
  const first = bytes.subarray(0, 1).toString();
  if (first !== '{' && first !== '[') return false;
  try {
    JSON.parse(bytes.toString('utf8'));
    return true;
  } catch {
    return false;
  }
}
