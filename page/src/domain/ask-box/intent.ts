// Whether a typed or spoken text asks or saves, and the note cut out of the words around it
// ("remember that…", "…to my cortel", "Project Atlas: …"). Pure text rules, shared by the ask box
// and the controller's saving.

export type TextKind = 'save' | 'ask';

export interface ExtractedNote {
  text: string;
  /** The project the words name ("Project Atlas: …"), or null. */
  project: string | null;
  check: 'empty' | 'short' | null;
}

const SAVE_OPENERS = ['remember', 'note', 'save', 'reminder'];
const QUESTION_OPENERS = [
  'what', 'who', 'when', 'where', 'why', 'how', 'did', 'do', 'does', 'is', 'are', 'was', 'were',
  'can', 'could', 'should', 'which', 'find', 'show', 'search', 'open',
];
const STATEMENT_WORDS = new Set([
  'is', 'are', 'was', 'were', 'want', 'wants', 'prefer', 'prefers', 'like', 'likes', 'moved', 'agreed',
  'need', 'needs', 'will', 'owe', 'owes', 'pay', 'pays', 'start', 'starts', 'end', 'ends',
]);
const FILLER = new Set(['it', 'this', 'that', 'in', 'to', 'my', 'the', 'a', 'an', 'memory', 'cortel', 'quillon', 'note', 'save']);

/** Word boundaries that know letters of every script, so "Note" never matches inside "Notes". */
const START = '(?<![\\p{L}\\p{N}])';
const END = '(?![\\p{L}\\p{N}])';

const opens = (words: readonly string[]) => new RegExp(`^(?:${words.join('|')})${END}`, 'iu');
const saveOpener = opens(SAVE_OPENERS);
const questionOpener = opens(QUESTION_OPENERS);
/** A letter of a script other than Latin. */
const otherScript = /(?=\p{L})(?!\p{Script=Latin})/u;

/** Ask or save, from the words alone; null for an empty text. */
export function classify(raw: string): TextKind | null {
  const text = raw.trim();
  if (text === '') return null;
  if (saveOpener.test(text)) return 'save';
  if (/\?\s*$/.test(text) || questionOpener.test(text) || otherScript.test(text)) return 'ask';
  const words = text.split(/\s+/);
  if (words.some((word) => STATEMENT_WORDS.has(word.toLowerCase().replace(/^[^\p{L}\p{N}]+|[^\p{L}\p{N}]+$/gu, '')))) {
    return 'save';
  }
  return words.length <= 5 ? 'ask' : 'save';
}

const SEP = '[\\s:,;.\\-–—]*';
const CORTEL = `(?:(?:my|the)\\s+)?(?:quillon|memory|memories|cortel)${END}`;
/** "to my cortel", "into the memory", "as a note", "as an memory". */
const PLACE = `(?:(?:to|in|into|on)\\s+${CORTEL}|as\\s+an?\\s+(?:note|memory)${END})`;

const leadingRules = [
  // "Please remember that", "Note down", "Save"
  new RegExp(`^(?:please\\s+)?(?:remember|note(?:\\s+down)?|save|reminder)${END}(?:\\s+that${END})?${SEP}`, 'iu'),
  // "this:", "that -", "it" alone, "this to my cortel", "it as a note"
  new RegExp(`^(?:this|that|it)${END}(?=\\s*[:\\-–—]|${SEP}$|${SEP}${PLACE})${SEP}`, 'iu'),
  // "to my cortel that", "as a note:"
  new RegExp(`^${PLACE}(?:\\s+that${END})?${SEP}`, 'iu'),
];
const projectRule = /^(?:for\s+)?(?:the\s+)?project\s+([^:.\n\r]{1,60}?)\s*:\s*/iu;
const trailingRule = new RegExp(
  `${SEP}(?:(?:please\\s+)?(?:save|remember|note)(?:\\s+(?:this|that|it))?\\s+)?${START}${PLACE}${SEP}$`,
  'iu',
);
const wordPattern = /[\p{L}\p{N}][\p{L}\p{N}'’-]*/gu;

/** The note the words hold, the project they name, and whether there is enough to save. */
export function extractNote(raw: string): ExtractedNote {
  let text = raw.trim();
  let project: string | null = null;
  for (;;) {
    const before = text;
    for (const rule of leadingRules) text = text.replace(rule, '');
    if (project === null) {
      const named = projectRule.exec(text);
      if (named && named[1]!.trim() !== '') {
        project = named[1]!.trim();
        text = text.slice(named[0].length);
      }
    }
    if (text === before) break;
  }
  text = text.replace(trailingRule, '').trim();
  text = text === '' ? '' : text[0]!.toUpperCase() + text.slice(1);
  const words = text.match(wordPattern) ?? [];
  if (words.every((word) => FILLER.has(word.toLowerCase()))) return { text: '', project, check: 'empty' };
  return { text, project, check: words.length < 3 ? 'short' : null };
}

/** One web address and nothing else: the box reads the page instead of asking or saving. */
export function isWebAddress(raw: string): boolean {
  const text = raw.trim();
  return /^https?:\/\//i.test(text) && !/\s/.test(text);
}
