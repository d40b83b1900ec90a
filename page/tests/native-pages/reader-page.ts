// The reader client and the extraction as the page runs them, in WebKitGTK over the real bridge
// and the program's own reader commands (tests/native/shell/reader_page_test.cpp). The program's
// test commands switch what the stand-in Claude Code does; each step is reported back.
import type { ApiClient } from '../../src/api/client';
import { makeNative } from '../../src/bridge/native';
import { createTransport, documentWire } from '../../src/bridge/transport';
import { noReaderInstalled, ReaderError, readerClient } from '../../src/sources/reader/client';
import { extractMemories } from '../../src/sources/reader/extract';
import { readingService } from '../../src/sources/reader/service';

const transport = createTransport(documentWire());
const native = makeNative(transport);
const report = (name: string, value: unknown) => transport.invoke('report', { name, value: JSON.stringify(value ?? null) });
const scenario = (name: string) => transport.invoke('scenario', { name });
const failure = (error: unknown) =>
  error instanceof ReaderError
    ? { name: error.name, kind: error.kind, agent: error.agent, message: error.message }
    : { other: String(error) };

const instructions = {
  version: '1',
  instructions: 'Find what is worth remembering.',
  schema: { type: 'object', properties: { memories: { type: 'array', items: { type: 'object' } } }, required: ['memories'] },
};

async function play(): Promise<void> {
  const reader = readerClient(native);
  await scenario('memories');
  await report('check', await reader.check());

  const service = readingService(
    { client: {} as ApiClient, native, store: localStorage, accountKey: async () => 'unused', deviceId: () => 'unused', reader },
    { userId: 'unused', cortelId: 'unused' },
  );
  const bad: string[] = [];
  const found = await extractMemories(
    service, instructions, { title: 'Ship it', endedAt: '2026-12-01T18:00:00Z' },
    [{ role: 'user', text: 'We ship on Friday.' }, { role: 'tool', text: 'ls -l' }],
    new Date('2026-12-16T09:00:00Z'), (problem) => bad.push(problem),
  );
  await report('extract', { found, bad });

  const request = { text: 'x', instructions: 'y', schema: instructions.schema };
  for (const name of ['extra-tool', 'silent-exit-1']) {
    await scenario(name);
    await report(name, await reader.read(request).then((ok) => ({ ok }), failure));
  }

  await transport.invoke('use_tested_claude');
  const tested = await reader.check();
  await report('tested', { status: tested, noReaderInstalled: noReaderInstalled(tested) });
}

// The quick bar's window loads the same page; only the main window plays.
if (new URLSearchParams(location.search).get('pip') !== '1') {
  play().then(() => report('done', true), (error: unknown) => report('error', failure(error)));
}
