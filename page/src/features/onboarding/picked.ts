// What the links job picked up, as the person reviews it: the things in their groups, the marks
// Keep, Fix and Remove put on them and what saving sends, each link's row, the strip's sentence,
// and the counts the product events carry.
import type { LinksReading, PickedItem, ProfileLinkKind } from '../../api/records';
import { countPhrase } from '../../kit/format';
import { type Kind, kindNames } from '../../kit/kinds';
import type { DeskPart } from './desk-merge';
import type { FlowState, OnboardingStep } from './flow';
import { hostOf, isLinkedInHome, linkSentence, sampleOf } from './link-rows';

export type GroupId = 'about' | 'projects' | 'tools' | 'people' | 'items';

export const GROUPS: readonly { id: GroupId; title: string; tag: string }[] = [
  { id: 'about', title: 'About you', tag: 'About you' },
  { id: 'projects', title: 'Projects', tag: 'Project' },
  { id: 'tools', title: 'Tools', tag: 'Tool' },
  { id: 'people', title: 'People', tag: 'Person' },
  { id: 'items', title: 'Other things', tag: '' },
];

export interface Thing {
  id: string;
  group: GroupId;
  text: string;
  /** The kind the desk draws it as; the things outside "Other things" are facts. */
  kind: Kind;
  tag: string;
  source: PickedItem['source'];
}

/** Every thing picked up, group by group in the order the page shows them. */
export function pickedThings(reading: LinksReading | null): Thing[] {
  const picked = reading?.pickedUp;
  if (!picked) return [];
  return GROUPS.flatMap(({ id, tag }) =>
    (picked[id] as (PickedItem & { kind?: Kind })[]).map((item) => {
      const kind = id === 'items' && item.kind ? item.kind : 'fact';
      return { id: item.id, group: id, text: item.text, kind, tag: id === 'items' ? kindNames[kind] : tag, source: item.source };
    }),
  );
}

/** What the person said of one thing; a fixed text is kept with its new words. */
export interface Mark {
  to: 'keep' | 'remove';
  text?: string;
}
export type Marks = Readonly<Record<string, Mark>>;

export interface KeepBody {
  keep: string[];
  fix: { id: string; text: string }[];
  remove: string[];
}

/** What saving sends: the removed things, and the marked ones (every other one with `all`) kept,
 * or fixed when their trimmed text changed. Unmarked things are left to wait in To check. */
export function keepBody(things: readonly Thing[], marks: Marks, all: boolean): KeepBody {
  const body: KeepBody = { keep: [], fix: [], remove: [] };
  for (const thing of things) {
    const mark = marks[thing.id];
    if (mark?.to === 'remove') body.remove.push(thing.id);
    else if (all || mark?.to === 'keep') {
      const text = (mark?.text ?? thing.text).trim();
      if (text !== '' && text !== thing.text.trim()) body.fix.push({ id: thing.id, text });
      else body.keep.push(thing.id);
    }
  }
  return body;
}

type LinkOf = Pick<PickedItem['source'], 'kind' | 'url'>;

/** Whether a thing came from a link; a LinkedIn profile and its PDF tell of the same person. */
export function cameFrom(thing: Thing, link: LinkOf): boolean {
  return thing.source.url === link.url || (link.kind === 'linkedin' && thing.source.kind === 'linkedin');
}

/** Every thing from one link marked removed ("Not you?"). */
export function notYou(things: readonly Thing[], marks: Marks, link: LinkOf): Marks {
  const next = { ...marks };
  for (const thing of things) if (cameFrom(thing, link)) next[thing.id] = { to: 'remove' };
  return next;
}

/** The number of things in each group, for the event that says what was shown. */
export function groupCounts(things: readonly Thing[]): Record<GroupId, number> {
  const counts = { about: 0, projects: 0, tools: 0, people: 0, items: 0 };
  for (const thing of things) counts[thing.group] += 1;
  return counts;
}

type Source = LinksReading['sources'][number];

export interface SourceRow {
  url: string;
  kind: ProfileLinkKind;
  /** The title or host of a link read well; the address itself otherwise. */
  name: string;
  read: boolean;
  /** Something came from it, so "Not you?" can take it all back. */
  gave: boolean;
  sentence: string | null;
  /** A LinkedIn profile that only its PDF can tell about. */
  needsPdf: boolean;
  editable: boolean;
}

const NOT_READ: Record<Exclude<Source['status'], 'ok'>, string> = {
  blocked: 'This site doesn’t let us read it.',
  failed: 'This one couldn’t be read.',
  needs_pdf: 'We couldn’t look this profile up. Your profile as a PDF works instead.',
};

/** One row per link of the job: how it is named, what is said under it and what it offers. */
export function sourceRows(reading: LinksReading | null, things: readonly Thing[]): SourceRow[] {
  return (reading?.sources ?? []).map((source) => {
    const read = source.status === 'ok';
    const gave = things.some((thing) => cameFrom(thing, source));
    const linkedin = source.kind === 'linkedin';
    // While the job reads, a page that gave nothing yet may still give something.
    const empty = read && !gave && reading?.status !== 'reading';
    const needsPdf = linkedin && (source.status === 'needs_pdf' || empty);
    let sentence: string | null;
    if (source.status === 'ok') {
      sentence = !empty ? null : linkedin ? 'We couldn’t pick anything out of this one. Your profile as a PDF works instead.' : 'Nothing picked up';
    } else {
      sentence = linkSentence({ kind: source.kind, url: source.url }, sampleOf(source.kind)) ?? NOT_READ[source.status];
    }
    return {
      url: source.url,
      kind: source.kind,
      name: read ? source.title || hostOf(source.url) : source.url,
      read,
      gave,
      sentence,
      needsPdf,
      editable: !read && !isLinkedInHome(source.url),
    };
  });
}


export function fromLinksLine(reading: LinksReading): string {
  const read = reading.sources.filter((source) => source.status === 'ok').length;
  return `From ${countPhrase(read, 'link')}. Keep what’s right, fix what’s close, remove what isn’t you.`;
}

export interface StripLine {
  sentence: string;
  /** The button that opens the review; none while reading. */
  button: string | null;
}

/** The strip's sentence while the links are read, and after. */
export function stripLine(reading: LinksReading, pdfReading: boolean): StripLine {
  if (reading.status === 'reading' || pdfReading) {
    const links = reading.sources.length;
    return { sentence: links === 0 ? 'Reading your LinkedIn PDF…' : `Reading ${countPhrase(links, 'link')}…`, button: null };
  }
  const things = pickedThings(reading).length;
  if (things > 0) return { sentence: `Picked up ${countPhrase(things, 'thing')}`, button: 'See them' };
  const rows = sourceRows(reading, []);
  const button = rows.some((row) => row.needsPdf) ? 'Add your LinkedIn PDF' : 'See why';
  const unread = reading.status === 'failed' || (rows.length > 0 && rows.every((row) => !row.read));
  return { sentence: unread ? 'Your links couldn’t be read' : 'Nothing picked up from your links', button };
}

const STRIP_STEPS: readonly OnboardingStep[] = ['tool', 'live', 'quick', 'paste', 'ask'];

/** The strip shows on the steps that are not about links while a job's things wait to be kept. */
export function stripShown(step: OnboardingStep, state: Pick<FlowState, 'jobId' | 'linksKept'>, reading: LinksReading | null): boolean {
  return state.jobId !== null && reading !== null && !state.linksKept && STRIP_STEPS.includes(step);
}

/** The counts of a finished reading per link kind and per status, and the time it took. */
export function readCounts(reading: LinksReading, tookMs: number): Record<string, string | number> {
  const counts: Record<string, string | number> = { status: reading.status, ms: Math.round(tookMs) };
  for (const source of reading.sources) {
    counts[source.kind] = Number(counts[source.kind] ?? 0) + 1;
    counts[source.status] = Number(counts[source.status] ?? 0) + 1;
  }
  return counts;
}

/** The desk's rows: the things on screen not yet saved (removed ones left out), or the About-you
 * things a save kept. */
export function deskOf(things: readonly Thing[], marks: Marks, kept: 'screen' | KeepBody): DeskPart {
  const shown = things.filter((thing) =>
    kept === 'screen' ? marks[thing.id]?.to !== 'remove' : thing.group === 'about' && (kept.keep.includes(thing.id) || kept.fix.some((fix) => fix.id === thing.id)),
  );
  return {
    projects: [],
    items: shown.map((thing) => ({
      id: `picked-${thing.id}`,
      kind: thing.kind,
      label: marks[thing.id]?.text?.trim() || thing.text,
      about: thing.group === 'about',
      state: kept === 'screen' ? 'unsaved' : 'saved',
    })),
  };
}
