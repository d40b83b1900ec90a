import { describe, expect, test } from 'vitest';
import { Session } from './records';
import { type Route, answersSession, pathParameterNames, routeNames, routes } from './routes';
import { z } from './shapes';

const table = routeNames.map((name) => [name, routes[name] as Route] as const);

function shapeKeys(shape: z.ZodType): string[] {
  return shape instanceof z.ZodObject ? Object.keys(shape.shape) : [];
}

describe('the route table', () => {
  test('holds 172 routes in the sections and counts the service has', () => {
    const counts = new Map<string, number>();
    for (const [, route] of table) counts.set(route.section, (counts.get(route.section) ?? 0) + 1);
    expect([...counts]).toEqual([
      ['Health', 1],
      ['Sign-in', 11],
      ['First run', 25],
      ['Voice', 3],
      ['Chat', 12],
      ['Today', 4],
      ['Review', 6],
      ['Memories', 3],
      ['Export and delete', 9],
      ['Projects', 2],
      ['Settings', 49],
      ['Recording', 11],
      ['Map', 3],
      ['Add', 17],
      ['Company', 10],
      ['Early access', 4],
      ['Dev', 3],
    ]);
    const methods: Record<string, number> = {};
    for (const [, route] of table) methods[route.method] = (methods[route.method] ?? 0) + 1;
    expect(methods).toEqual({ GET: 60, POST: 79, PUT: 9, PATCH: 11, DELETE: 14 });
  });

  test('a route keeps the shapes it made when first read, and a route without a part reads an empty object', () => {
    const first = routes.deleteMemory;
    expect(first.params).toBe(first.params);
    expect(first.response).toBe(first.response);
    expect(first.body).toBe(first.body);
    expect(first.body.parse({})).toEqual({});
    expect(Object.keys(routes.health)).toEqual(['method', 'path', 'section', 'summary', 'params', 'query', 'body', 'response']);
    expect(Object.isFrozen(routes.health)).toBe(true);
  });

  test('names and method-and-path pairs are unique', () => {
    expect(new Set(routeNames).size).toBe(routeNames.length);
    const pairs = table.map(([, route]) => `${route.method} ${route.path}`);
    expect(new Set(pairs).size).toBe(pairs.length);
  });

  test('every path parameter has a same-named key in params, and params name no others', () => {
    for (const [name, route] of table) {
      expect(shapeKeys(route.params).sort(), name).toEqual(pathParameterNames(route.path).sort());
    }
    const used = new Set(table.flatMap(([, route]) => pathParameterNames(route.path)));
    expect([...used].sort()).toEqual(['id', 'jobId', 'seq', 'tool']);
  });

  test('a route without params, query or body still carries an empty object shape for each', () => {
    for (const [name, route] of table) {
      for (const shape of [route.params, route.query, route.body]) {
        expect(shape, name).toBeInstanceOf(z.ZodType);
      }
    }
    expect(shapeKeys(routes.health.params)).toEqual([]);
    expect(shapeKeys(routes.health.query)).toEqual([]);
    expect(shapeKeys(routes.health.body)).toEqual([]);
    expect(routes.getSession.body.parse({})).toEqual({});
  });

  test('only the three event-stream routes carry stream, and only the two byte routes carry binary', () => {
    const withKey = (key: 'stream' | 'binary') =>
      table.filter(([, route]) => key in route).map(([name, route]) => [name, route[key]]);
    expect(withKey('stream')).toEqual([
      ['agentOnboardingEvents', true],
      ['ask', true],
      ['recordingEvents', true],
    ]);
    expect(withKey('binary')).toEqual([
      ['addOnboardingLinkedInPdf', true],
      ['uploadRecordingChunk', true],
    ]);
  });

  test('the routes that answer exactly a Session are the ones that set the current cortel', () => {
    const setters = table.filter(([, route]) => answersSession(route)).map(([name]) => name);
    // Leaving a company cortel answers the session of the cortel one lands in, so it names the
    // current cortel too; otherwise later requests would still name the cortel just left.
    expect(setters).toEqual([
      'signIn',
      'signUp',
      'desktopToken',
      'extensionToken',
      'getSession',
      'switchCortel',
      'createCortel',
      'finishOnboarding',
      'leaveCortel',
    ]);
    // Answers that merely hold a session do not.
    expect(answersSession(routes.verifySignInCode)).toBe(false);
    expect(answersSession(routes.saveDesktopAboutYou)).toBe(false);
    expect(routes.getSession.response).toBe(Session);
  });

  test('the table cannot be changed at run time', () => {
    expect(Object.isFrozen(routes.getSession)).toBe(true);
    expect(() => {
      (routes.getSession as { path: string }).path = '/elsewhere';
    }).toThrow();
  });
});

describe('request shapes', () => {
  const cases: { route: keyof typeof routes; body: unknown; message?: string; ok: boolean }[] = [
    { route: 'saveDesktopAboutYou', body: { whatYouDo: ' ', workingOn: 'x', howAiHelps: 'y' }, message: 'An answer cannot be empty', ok: false },
    { route: 'saveDesktopAboutYou', body: { whatYouDo: 'a', workingOn: 'b', howAiHelps: 'c' }, ok: true },
    {
      route: 'draftDesktopAboutYou',
      body: { projects: [], typedLines: Array.from({ length: 100 }, () => 'x'.repeat(500)), rulesFiles: [{ name: 'r', text: 'y'.repeat(8000) }, { name: 's', text: 'z'.repeat(2000) }] },
      message: 'The digest is over 60000 characters',
      ok: false,
    },
    { route: 'draftDesktopAboutYou', body: { projects: [{ name: ' P ', sessionTitles: ['a'] }], typedLines: [], rulesFiles: [] }, ok: true },
    { route: 'registerCaptureSource', body: { kind: 'folder', key: 'a/b', label: 'Docs' }, message: 'A key is a hash, host name or app id, not a path', ok: false },
    { route: 'registerCaptureSource', body: { kind: 'folder', key: '9f2c', label: 'Docs' }, ok: true },
    { route: 'mintDesktopToolKey', body: { computer: { id: 'short', name: 'Box' } }, message: 'A computer id is 8 to 128 letters, digits, - or _', ok: false },
    { route: 'mintDesktopToolKey', body: { computer: { id: 'box-0001', name: 'Bad\u200bname' } }, message: 'A computer name has no control or format characters', ok: false },
    { route: 'pauseCapture', body: { minutes: 30 }, ok: false },
    { route: 'pauseCapture', body: { minutes: 60 }, ok: true },
    { route: 'pauseCapture', body: { untilResumed: true }, ok: true },
    { route: 'uploadParts', body: { parts: [] }, ok: false },
    { route: 'createUpload', body: { kind: 'file', fileName: 'a', contentType: '', bytes: 1, sha256: 'A'.repeat(64) }, ok: false },
    { route: 'ask', body: { question: '' }, ok: false },
  ];

  test.each(cases)('$route with $body is accepted: $ok', ({ route, body, message, ok }) => {
    const checked = routes[route].body.safeParse(body);
    expect(checked.success).toBe(ok);
    if (message) expect(checked.error?.issues.map((issue) => issue.message)).toContain(message);
  });

  test('a binary route takes bytes, whatever holds them, and not a plain object', () => {
    const body = routes.uploadRecordingChunk.body;
    expect(body.safeParse(new Uint8Array([1, 2])).success).toBe(true);
    expect(body.safeParse(new ArrayBuffer(2)).success).toBe(true);
    expect(body.safeParse(new Blob(['x'])).success).toBe(true);
    expect(body.safeParse({ 0: 1, 1: 2 }).success).toBe(false);
  });
});
