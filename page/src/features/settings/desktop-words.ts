// The Desktop tab's words for this computer, and the rules that pick them: what a watched place
// is called and what its row says, the review question, the voice choices and the talking key.
import { TOOL_NAMES } from '../../api/ai-tools';
import { clockTime, shortDate } from '../../kit/format';
import type { DesktopSettings, SourceRecord, Status } from '../../bridge/records';

/** What this computer is called, and where the program's icon sits. */
export const COMPUTER = 'computer';
export const TRAY = 'the system tray';

export const VOICE_LANGUAGES: readonly (readonly [string, string])[] = [
  ['auto', 'Find it for me'],
  ['en-IN', 'English'],
  ['hi-IN', 'Hindi'],
  ['bn-IN', 'Bengali'],
  ['gu-IN', 'Gujarati'],
  ['kn-IN', 'Kannada'],
  ['ml-IN', 'Malayalam'],
  ['mr-IN', 'Marathi'],
  ['od-IN', 'Odia'],
  ['pa-IN', 'Punjabi'],
  ['ta-IN', 'Tamil'],
  ['te-IN', 'Telugu'],
];

export const VOICE_SCRIPTS: readonly (readonly [string, string])[] = [
  ['native', 'In the language’s own script'],
  ['latin', 'In English letters'],
  ['english', 'Translated to English'],
];

/** Only a value of its own list is ever sent. */
export const isChoice = (choices: readonly (readonly [string, string])[], value: string) => choices.some(([known]) => known === value);

export type PlaceKind = 'folder' | 'obsidian' | 'codex' | 'claude_code' | 'cursor';
export const PLACE_KINDS: readonly PlaceKind[] = ['folder', 'obsidian', 'codex', 'claude_code', 'cursor'];

/** The two tools whose session ends Quillon hears through an entry in the tool's settings file. */
export type HookTool = 'claude_code' | 'cursor';
export const isHookTool = (kind: string): kind is HookTool => kind === 'claude_code' || kind === 'cursor';

const toolWord = (kind: PlaceKind): string | null => (kind === 'folder' || kind === 'obsidian' ? null : TOOL_NAMES[kind]);

/** A watched place as the tab lists it. */
export interface Place {
  key: string;
  kind: PlaceKind;
  path: string;
  found: boolean;
  hook?: boolean | null;
}

/** The places drawn, inactive, until the first list comes. */
export function placeholderPlaces(settings: DesktopSettings): Place[] {
  const tools: Place[] = [
    { key: 'codex', kind: 'codex', path: '~/.codex/sessions', found: true },
    { key: 'claude_code', kind: 'claude_code', path: '~/.claude/settings.json', found: true },
    { key: 'cursor', kind: 'cursor', path: '~/.cursor/hooks.json', found: true },
  ];
  const watched = Object.keys(settings.sources).flatMap((key): Place[] => {
    if (key.startsWith('folder:')) return [{ key, kind: 'folder', path: key.slice('folder:'.length), found: true }];
    if (key.startsWith('vault:')) return [{ key, kind: 'obsidian', path: key.slice('vault:'.length), found: true }];
    return [];
  });
  return [...tools, ...watched];
}

/** A path with the home folder in front of it written as "~". */
export function shortPath(path: string): string {
  return path.replace(/^(\/home\/[^/]+|\/Users\/[^/]+|[A-Za-z]:[\\/]Users[\\/][^\\/]+)(?=$|[\\/])/, '~');
}

export function placeTitle(place: Pick<Place, 'kind' | 'path'>): string {
  const tool = toolWord(place.kind);
  if (tool) return `${tool} sessions`;
  const last = place.path.split(/[\\/]/).filter(Boolean).pop();
  return last ?? place.path;
}

/** "5 Nov, 14:03" in the session's time zone: when the person agreed to something. */
export function agreedDate(when: string | number, timeZone: string): string {
  const clock = { now: when, timeZone };
  return `${shortDate(when, clock)}, ${clockTime(when, clock)}`;
}
/** "14:03" in the session's time zone. */
export const clockOf = (when: string, timeZone: string) => clockTime(when, { now: when, timeZone });

/** The line under a place's title; times are told in the session's `timeZone`. */
export function placeHint(place: Place, record: SourceRecord | undefined, status: Status | null, timeZone: string): string {
  const tool = toolWord(place.kind);
  const path = shortPath(place.path);
  if (!place.found) {
    // Codex's place is its sessions folder, which Codex makes only once a session was kept: a
    // Codex that is set up may well have none yet.
    if (place.kind === 'codex') return `No ${tool} sessions on this ${COMPUTER} yet: ${path} isn’t there. They are read once ${tool} makes it.`;
    return tool ? `${tool} isn’t on this ${COMPUTER}.` : 'Folder not found. It starts again when the folder is back, as you left it.';
  }
  const what = tool ? `Your ${tool} sessions` : place.kind === 'obsidian' ? 'Obsidian vault' : 'Folder';
  if (!record || record.state === 'off') {
    return isHookTool(place.kind) ? `${what}. Off. Turning it on adds one Quillon entry to ${path}.` : `${what}. Off: nothing is read from it.`;
  }
  if (record.toReview) return `${what}. Waiting for you to keep it.`;
  if (status?.sources[place.key] === 'paused') {
    const until = record.state === 'paused' && record.pausedUntil ? ` until ${clockOf(record.pausedUntil, timeZone)}` : '';
    return `${what}. Paused${until}.`;
  }
  const agreed = record.agreedAt ? `You agreed on ${agreedDate(record.agreedAt, timeZone)}.` : `You agreed on this ${COMPUTER}.`;
  if (place.hook === false) return `${what}. ${agreed} Quillon’s entry is no longer in ${path}, so a session is read once it has been quiet for 10 minutes.`;
  if (place.hook === null) return `${what}. ${agreed} Quillon can’t read ${path} to check its entry.`;
  return `${what}. ${agreed}`;
}

/** The paragraphs of the review question for the places waiting to be kept. */
export function reviewText(waiting: readonly { kind: PlaceKind; record: SourceRecord }[], toolsSetUp: boolean): string[] {
  const many = waiting.length > 1;
  const them = many ? 'them' : 'it';
  const first = waiting.some((entry) => entry.record.agreedAt !== null)
    ? `${many ? 'These were' : 'This was'} turned on by another account, or before Quillon noted which account agreed. Nothing is read or sent from ${them} until you keep ${them}.`
    : `You were already watching ${many ? `${waiting.length} folders` : 'a folder'}. Quillon now asks first, so nothing is read or sent from ${them} until you keep ${them}.`;
  const tools = waiting.flatMap((entry) => (isHookTool(entry.kind) ? [TOOL_NAMES[entry.kind]] : []));
  if (tools.length === 0) return [first];
  const two = tools.length > 1;
  const toolsThem = two ? 'them' : 'it';
  let second =
    `${two ? 'Keep none' : 'Keep none, or leaving it unticked,'} also takes Quillon’s entry out of the ${tools.join(' and ')} settings on this ${COMPUTER}, for everyone who uses ${toolsThem}. That entry only tells Quillon when a session ends.` +
    (two ? ' Leaving one unticked takes it out of that one only.' : '');
  if (toolsSetUp) second += ` If Quillon was set up in ${toolsThem}, Keep none also deletes this account’s keys and takes out Quillon’s connection and skills.`;
  return [first, second];
}

const MODIFIER_KEYS = new Set(['Alt', 'Control', 'Meta', 'Shift', 'OS', 'AltGraph', 'Super', 'Hyper']);

/** Whether a key press is the Super (logo) key itself. */
export const isSuperKey = (press: Pick<KeyboardEvent, 'key' | 'code'>) =>
  ['Meta', 'OS', 'Super', 'Hyper'].includes(press.key) || /^(Meta|OS)(Left|Right)$/.test(press.code);

/** The accelerator text of a key press, or null for a modifier pressed alone. WebKitGTK does not
 * report the Super key as `metaKey` on X11, so the caller also says whether it saw Super go down. */
export function acceleratorOf(
  press: Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey'>,
  superHeld = false,
): string | null {
  if (MODIFIER_KEYS.has(press.key) || isSuperKey(press) || press.code === '') return null;
  const held = [press.ctrlKey && 'Control', press.altKey && 'Alt', press.shiftKey && 'Shift', (press.metaKey || superHeld) && 'Super'].filter(Boolean);
  return [...held, press.code].join('+');
}
