// Tells the person when one of their AI tools saved something: the service's activity list is
// read every 15 s, and each tool's new saves become one notification ("Claude Code saved
// 2 decisions and 1 fact"), with what was saved as its body.
import { appCatalogue } from '../api/catalogue';
import type { ApiClient } from '../api/client';
import type { ActivityEntry } from '../api/records';

export const TOOL_SAVES_POLL_MS = 15_000;

const WORDS: Record<string, [string, string]> = {
  decision: ['decision', 'decisions'],
  fact: ['fact', 'facts'],
  status: ['status update', 'status updates'],
  preference: ['preference', 'preferences'],
  lesson: ['lesson', 'lessons'],
};
const THING: [string, string] = ['thing', 'things'];

const catalogued = (app: string) => (Object.hasOwn(appCatalogue, app) ? appCatalogue[app] : undefined);

const entryKey = (entry: ActivityEntry) => [entry.at, entry.app, entry.action, entry.query].join('|');

/** "a", "a and b", "a, b and c". */
function joined(phrases: string[]): string {
  return phrases.length === 1 ? phrases[0]! : `${phrases.slice(0, -1).join(', ')} and ${phrases[phrases.length - 1]!}`;
}

/** The notification of one tool's saves; `kindOf` gives a saved text's memory kind, if any. */
export function toolSaveNotice(app: string, entries: ActivityEntry[], kindOf: (text: string) => string | undefined) {
  const counts = new Map<string, number>();
  for (const entry of entries) {
    const kind = kindOf(entry.query) ?? '';
    counts.set(kind, (counts.get(kind) ?? 0) + 1);
  }
  const phrases = [...counts].map(([kind, n]) => `${n} ${(WORDS[kind] ?? THING)[n === 1 ? 0 : 1]}`);
  return {
    title: `${catalogued(app)?.name ?? app} saved ${joined(phrases)}`,
    body: entries.map((entry) => entry.query).join('\n'),
  };
}

/** Polls now and every `intervalMs`; gives the function that stops. Saves made before the first
 * answer are never announced. */
export function watchToolSaves(
  client: ApiClient,
  notify: (title: string, body: string) => Promise<void>,
  intervalMs = TOOL_SAVES_POLL_MS,
): () => void {
  let seen: Set<string> | null = null;
  let stopped = false;

  async function poll(): Promise<void> {
    const { entries } = await client.call('getActivity');
    if (stopped) return;
    if (seen === null) {
      seen = new Set(entries.map(entryKey));
      return;
    }
    const known = seen;
    const fresh = entries.filter(
      (entry) => !known.has(entryKey(entry)) && entry.action === 'remember' && catalogued(entry.app)?.kind === 'ai',
    );
    // Kept before anything else is awaited, so an overlapping poll never announces them again.
    for (const entry of entries) known.add(entryKey(entry));
    if (fresh.length === 0) return;
    const [all, pending] = await Promise.all([
      client.call('listMemories'),
      client.call('listMemories', { query: { state: 'pending_review' } }),
    ]);
    const memories = [...all.memories, ...pending.memories];
    const kindOf = (text: string) => memories.find((memory) => memory.text === text)?.kind;
    const byApp = new Map<string, ActivityEntry[]>();
    for (const entry of fresh) byApp.set(entry.app, [...(byApp.get(entry.app) ?? []), entry]);
    for (const [app, saved] of byApp) {
      if (stopped) return;
      const { title, body } = toolSaveNotice(app, saved, kindOf);
      await notify(title, body);
    }
  }

  const run = () => {
    poll().catch((error: unknown) => {
      // Offline this fails every interval: one sentence each time, and the next poll tries again.
      console.error('Could not check what your AI tools saved; it is checked again at the next poll.', error);
    });
  };
  run();
  const timer = setInterval(run, intervalMs);
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}
