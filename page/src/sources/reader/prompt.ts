// The header every text handed to the local reader carries: which source it is, and the days
// that relative dates in it ("tomorrow", "last Friday") are read against. The instructions and
// the answer's schema come from the service, so their wording can change without a release.

export interface ExtractPromptInput {
  title: string;
  /** The kind of source; the reading service always passes "chat". */
  kind: string;
  /** When the text was said. */
  saidAt: Date | string;
  today: Date | string;
  text: string;
}

/** The UTC calendar day of a date or date text, as YYYY-MM-DD. */
function utcDay(field: 'saidAt' | 'today', value: Date | string): string {
  const date = typeof value === 'string' ? new Date(value) : value;
  if (Number.isNaN(date.getTime())) throw new RangeError(`buildExtractPrompt: ${field} is not a date: ${String(value)}`);
  return date.toISOString().slice(0, 10);
}

/** The reading text; throws a range error when a date cannot be read. The text itself goes in
 * unchanged: nothing in it is escaped. */
export function buildExtractPrompt({ title, kind, saidAt, today, text }: ExtractPromptInput): string {
  return [
    `Source: ${title} (${kind})`,
    `Said on: ${utcDay('saidAt', saidAt)} (relative dates count from this day)`,
    `Today: ${utcDay('today', today)}`,
    '',
    `<document>\n${text}\n</document>`,
  ].join('\n');
}
