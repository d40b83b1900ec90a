// Shared date, time, duration and count formats. Dates are read in the session's time zone and
// measured against the session's "now" (the service's clock), never the computer's: a person whose
// laptop is set to another zone or whose clock is off still sees the days the service means.

export type When = Date | string | number;

export interface Clock {
  now: When;
  timeZone: string;
}

const shortMonths = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const months = [
  'January', 'February', 'March', 'April', 'May', 'June',
  'July', 'August', 'September', 'October', 'November', 'December',
];
const shortWeekdays = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const weekdays = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];

const dayMs = 86_400_000;

function ms(when: When): number {
  return when instanceof Date ? when.getTime() : typeof when === 'number' ? when : Date.parse(when);
}

/** The calendar fields of an instant in a time zone, on a 24-hour clock. */
interface Fields {
  year: number;
  month: number; // 1 to 12
  day: number;
  hour: number;
  minute: number;
  /** Days since 1970-01-01 of the calendar date, to count whole days and find the weekday. */
  dayNumber: number;
}

const formatters = new Map<string, Intl.DateTimeFormat>();

function fields(when: When, timeZone: string): Fields {
  let formatter = formatters.get(timeZone);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat('en-US', {
      timeZone,
      year: 'numeric',
      month: 'numeric',
      day: 'numeric',
      hour: 'numeric',
      minute: 'numeric',
      hourCycle: 'h23',
    });
    formatters.set(timeZone, formatter);
  }
  const parts: Record<string, number> = {};
  for (const part of formatter.formatToParts(ms(when))) {
    if (part.type !== 'literal') parts[part.type] = Number(part.value);
  }
  const year = parts.year ?? 1970;
  const month = parts.month ?? 1;
  const day = parts.day ?? 1;
  return {
    year,
    month,
    day,
    hour: (parts.hour ?? 0) % 24,
    minute: parts.minute ?? 0,
    dayNumber: Math.round(Date.UTC(year, month - 1, day) / dayMs),
  };
}

/** Whole calendar days from the date to now (positive for the past). */
export function dayDifference(when: When, clock: Clock): number {
  return fields(clock.now, clock.timeZone).dayNumber - fields(when, clock.timeZone).dayNumber;
}

/** Monday 0 to Sunday 6. */
export function weekday(when: When, clock: Clock): number {
  // 1970-01-01 was a Thursday (3 when Monday is 0).
  return (((fields(when, clock.timeZone).dayNumber + 3) % 7) + 7) % 7;
}

function sundayWeekday(f: Fields): number {
  return (((f.dayNumber + 4) % 7) + 7) % 7;
}

export function sameMonth(when: When, clock: Clock): boolean {
  const date = fields(when, clock.timeZone);
  const now = fields(clock.now, clock.timeZone);
  return date.year === now.year && date.month === now.month;
}

/** "3 Mar" */
export function shortDate(when: When, clock: Clock): string {
  const f = fields(when, clock.timeZone);
  return `${f.day} ${shortMonths[f.month - 1]}`;
}

/** "3 Mar 2026" */
export function dateWithYear(when: When, clock: Clock): string {
  const f = fields(when, clock.timeZone);
  return `${f.day} ${shortMonths[f.month - 1]} ${f.year}`;
}

/** "3 March" */
export function dayMonth(when: When, clock: Clock): string {
  const f = fields(when, clock.timeZone);
  return `${f.day} ${months[f.month - 1]}`;
}

/** "Tue 3 Mar" */
export function shortWeekdayDate(when: When, clock: Clock): string {
  const f = fields(when, clock.timeZone);
  return `${shortWeekdays[sundayWeekday(f)]} ${f.day} ${shortMonths[f.month - 1]}`;
}

/** "Tuesday 3 March" */
export function longWeekdayDate(when: When, clock: Clock): string {
  const f = fields(when, clock.timeZone);
  return `${weekdays[sundayWeekday(f)]} ${f.day} ${months[f.month - 1]}`;
}

/** "09:05" */
export function clockTime(when: When, clock: Clock): string {
  const f = fields(when, clock.timeZone);
  return `${two(f.hour)}:${two(f.minute)}`;
}

export function relativeDay(when: When, clock: Clock): string {
  const days = dayDifference(when, clock);
  if (days <= 0) return 'today';
  if (days === 1) return 'yesterday';
  if (days < 7) return `${days} days ago`;
  if (days < 14) return 'last week';
  return shortDate(when, clock);
}

export function relativeTime(when: When, clock: Clock): string {
  const minutes = Math.floor((ms(clock.now) - ms(when)) / 60_000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes} ${minutes === 1 ? 'minute' : 'minutes'} ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} ${hours === 1 ? 'hour' : 'hours'} ago`;
  return relativeDay(when, clock);
}

export function lastUsed(when: When, clock: Clock): string {
  const day = relativeDay(when, clock);
  return day === 'last week' ? day : `last ${day}`;
}

/** "1 min", "1 h 05 min" */
export function duration(seconds: number): string {
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes} min`;
  return `${Math.floor(minutes / 60)} h ${two(minutes % 60)} min`;
}

/** "62:05" for 62 minutes and 5 seconds. */
export function clipTime(milliseconds: number): string {
  const seconds = Math.floor(milliseconds / 1000);
  return `${two(Math.floor(seconds / 60))}:${two(seconds % 60)}`;
}

/** The milliseconds of a clip time such as "62:05", or null when the text is not one. */
export function readClipTime(text: string): number | null {
  const match = /^(\d+):(\d{2})$/.exec(text);
  if (!match) return null;
  return (Number(match[1]) * 60 + Number(match[2])) * 1000;
}

/** The time a number of days before now, as ISO text. */
export function daysBack(days: number, clock: Clock): string {
  return new Date(ms(clock.now) - days * dayMs).toISOString();
}

export function duePhrase(due: string): string {
  if (due === 'Today') return 'today';
  if (due === 'Tomorrow') return 'tomorrow';
  return `on ${due}`;
}

/** Made once: a number's own `toLocaleString` builds a new formatter on every call. */
const counts = new Intl.NumberFormat('en-US');

export function number(value: number): string {
  return counts.format(value);
}

export function countPhrase(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? '' : 's'}`;
}

/** The words that go with a count: `one` for exactly one, `many` otherwise (none included). */
export function byCount<T>(count: number, one: T, many: T): T {
  return count === 1 ? one : many;
}

export function list(items: readonly string[]): string {
  if (items.length < 2) return items[0] ?? '';
  return `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`;
}

/** Sentences joined by a space. A part that does not end as a sentence does (a reason the native
 * side words without a full stop, "…is not installed on this computer") gets one, so it does not
 * run on into the next; empty parts are left out. */
export function sentences(...parts: readonly string[]): string {
  return parts
    .map((part) => part.trim())
    .filter((part) => part !== '')
    .map((part) => (/[.!?…:][”’")]?$/.test(part) ? part : `${part}.`))
    .join(' ');
}

/** "Email · 31 Oct" → "31 Oct": drops what comes before the first "·". */
export function withoutPrefix(label: string): string {
  const at = label.indexOf('·');
  return at < 0 ? label : label.slice(at + 1).replace(/^\s+/, '');
}

function two(value: number): string {
  return String(value).padStart(2, '0');
}
