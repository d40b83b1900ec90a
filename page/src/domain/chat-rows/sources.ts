// The sources under an answer: what the service cited and what else it found, in the order and
// with the words a person reads them by.
import { appOf } from '../../api/catalogue';
import type { Answer, Connector, SessionFlags } from '../../api/records';
import { relativeDay, type Clock } from '../../kit/format';
import { linkHref, webLink } from '../../kit/links';

export interface SourceItem {
  key: string;
  /** The citation number, or null for something found but not cited. */
  n: number | null;
  app: string;
  title: string;
  line: string;
  /** The cited memory's own words. */
  quote: string | null;
  /** Where it opens in the page. */
  href: string | null;
  /** Its original on the web, opened in the browser. */
  original: string | null;
  /** When it was written, for the row's day. */
  at: string | null;
}

/** Where something came from, as one line. */
export function originOf(app: string): string {
  switch (app) {
    case 'rec':
      return 'From a recording';
    case 'app':
      return 'Saved in Quillon';
    case 'file':
      return 'From your files';
    case 'web':
      return 'From a web page';
    case 'window':
      return 'From a window on this computer';
    default:
      return `From ${appOf(app).name}`;
  }
}

/** A citation's label without its source's prefix ("Slack · #launch" → "#launch"). */
export function citedTitle(label: string): string {
  const dot = label.indexOf('·');
  return dot < 0 ? label : label.slice(dot + 1).trimStart();
}

/** Every source of an answer: numbered ones by number, then the unnumbered cited ones, then
 * documents and notes it found without citing them. */
export function sourcesOf(answer: Answer, clock: Clock): SourceItem[] {
  const cited: SourceItem[] = [];
  if (answer.window) {
    const { app, title, url, n } = answer.window;
    cited.push({
      key: 'window',
      n,
      app: 'window',
      title: title.trim() === '' ? app : `${app}: ${title}`,
      line: 'A window on this computer, read when you asked',
      quote: null,
      href: null,
      original: webLink(url),
      at: null,
    });
  }
  if (answer.meeting) {
    cited.push({
      key: 'meeting',
      n: answer.meeting.n,
      app: 'rec',
      title: 'This meeting, as said so far',
      line: 'Live text of the meeting, not checked',
      quote: null,
      href: null,
      original: null,
      at: null,
    });
  }
  for (const citation of answer.citations) {
    const title = citedTitle(citation.label);
    const who = citation.who !== '' && !title.startsWith(citation.who) ? ` · ${citation.who}` : '';
    const memory = answer.saved.find((saved) => saved.id === citation.memoryId);
    const document = answer.documents.find((found) => found.sourceId === citation.sourceId);
    cited.push({
      key: `cite-${citation.n}-${citation.sourceId}`,
      n: citation.n,
      app: citation.app,
      title,
      line: `${originOf(citation.app)} · ${citation.when}${who}`,
      quote: memory?.text ?? null,
      href: linkHref(citation.link),
      original: webLink(document?.url ?? memory?.source.url),
      at: memory?.recordedAt ?? document?.at ?? null,
    });
  }
  const numbered = cited.filter((item) => item.n !== null).sort((a, b) => a.n! - b.n!);
  const unnumbered = cited.filter((item) => item.n === null);
  const citedSources = new Set(answer.citations.map((citation) => citation.sourceId));
  const citedMemories = new Set(answer.citations.map((citation) => citation.memoryId));
  const documents = answer.documents
    .filter((document) => !citedSources.has(document.sourceId))
    .map((document): SourceItem => ({
      key: `doc-${document.sourceId}`,
      n: null,
      app: document.app,
      title: document.title,
      line: `${originOf(document.app)} · ${relativeDay(document.at, clock)}`,
      quote: null,
      href: `#/doc/${encodeURIComponent(document.sourceId)}`,
      original: webLink(document.url),
      at: document.at,
    }));
  const memories = answer.saved
    .filter((memory) => !citedMemories.has(memory.id))
    .map((memory): SourceItem => ({
      key: `note-${memory.id}`,
      n: null,
      app: memory.source.app,
      title: memory.text,
      line: `${originOf(memory.source.app)} · ${relativeDay(memory.recordedAt, clock)} · ${memory.source.title}`,
      quote: null,
      href: `#/note/${encodeURIComponent(memory.id)}`,
      original: webLink(memory.source.url),
      at: memory.recordedAt,
    }));
  return [...numbered, ...unnumbered, ...documents, ...memories];
}

export interface SourcesRow {
  label: string;
  count: number;
  apps: string[];
  day: string | null;
}

/** The one line that stands for the sources: what they are, how many, whose, and how new. */
export function sourcesRow(answer: Answer, items: SourceItem[], clock: Clock): SourcesRow {
  const numbered = items.filter((item) => item.n !== null);
  const counted = numbered.length > 0 ? numbered : items;
  const apps = [...new Set(counted.map((item) => item.app))].slice(0, 4);
  const times = [...answer.documents.map((document) => document.at), ...answer.saved.map((memory) => memory.recordedAt)];
  const newest = times.sort().at(-1);
  const day = newest ? relativeDay(newest, clock) : (answer.citations[0]?.when ?? null);
  return { label: answer.found ? 'Sources' : 'Might help', count: counted.length, apps, day };
}

/** "What’s next on Atlas?" and its kind: questions a found answer leads to, not asked yet. */
export function followUps(answer: Answer, asked: readonly string[], firstName: string): string[] {
  if (!answer.found || answer.kind !== 'answer') return [];
  const project = answer.project?.name;
  const lowerName = firstName.trim().toLowerCase();
  const who = answer.citations.find((citation) => {
    const name = citation.who.trim().toLowerCase();
    return name !== '' && name !== lowerName && name !== 'you';
  })?.who;
  const document = answer.documents[0]?.title;
  const candidates = [
    project && `What’s next on ${project}?`,
    who && `What else did ${who} say?`,
    document && `What does ${document} say?`,
    project && `What did we decide on ${project}?`,
  ].filter((question): question is string => Boolean(question));
  const seen = new Set(asked.map((question) => question.trim().toLowerCase()));
  const out: string[] = [];
  for (const question of candidates) {
    const key = question.trim().toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(question);
  }
  return out.slice(0, 3);
}

const CONNECTOR_PATTERNS: [string, RegExp, boolean][] = [
  ['gmail', /\bgmail\b/i, false],
  ['calendar', /\bcalendar\b/i, false],
  ['slack', /\bSlack\b/, false],
  ['notion', /\bNotion\b/, false],
  ['drive', /\bDrive\b/, false],
  ['jira', /\bjira\b/i, false],
  ['github', /\bgithub\b/i, false],
  ['outlook', /\boutlook\b/i, true],
  ['teams', /\bTeams\b/, true],
  ['onedrive', /\bone ?drive\b/i, true],
  ['sharepoint', /\bshare ?point\b/i, true],
];

/** The app a question names that is not connected, for an answer that found nothing. */
export function unconnectedApp(question: string, connectors: readonly Connector[], flags: Pick<SessionFlags, 'microsoft_365'>): Connector | null {
  for (const [app, pattern, microsoft] of CONNECTOR_PATTERNS) {
    if (microsoft && !flags.microsoft_365) continue;
    if (!pattern.test(question)) continue;
    const connector = connectors.find((candidate) => candidate.app === app);
    if (connector?.status === 'off') return connector;
  }
  return null;
}
