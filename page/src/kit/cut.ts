// Cutting a text to a length without breaking a character apart: a cut never falls inside a
// surrogate pair (half an emoji draws as a box) nor inside a grapheme cluster (a flag, an accent
// written as its own code point, a family emoji).

const segmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

/** A surrogate half without its partner: nothing can draw it, so it is dropped. */
const LONE_HALF = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/**
 * The longest start of `text` of at most `limit` UTF-16 units made of whole grapheme clusters.
 * The limit always holds: a cluster longer than what is left is left out whole.
 */
export function cut(text: string, limit: number): string {
  const clean = text.replace(LONE_HALF, '');
  if (clean.length <= limit) return clean;
  // Segmenting a long text is slow (most of a second for 20000 units), and only the clusters
  // near the limit matter: the text is split at a sure boundary a little before it.
  const from = sureBoundary(clean, limit - TAIL);
  let end = from;
  for (const { segment } of segmenter.segment(clean.slice(from, limit + TAIL))) {
    if (end + segment.length > limit) break;
    end += segment.length;
  }
  return clean.slice(0, end);
}

/** How far before the limit the clusters are looked at, and after it. */
const TAIL = 256;

/** Below U+0300 there are no combining marks, joiners or surrogates: between two such
 * characters (other than CR then LF) a cluster always ends. */
const plain = (code: number) => code < 0x300;

/** A place at or before `at` where a cluster surely ends, or 0. */
function sureBoundary(text: string, at: number): number {
  for (let p = Math.min(at, text.length - 1); p > 0 && p > at - TAIL; p -= 1) {
    const before = text.charCodeAt(p - 1);
    const after = text.charCodeAt(p);
    if (plain(before) && plain(after) && !(before === 13 && after === 10)) return p;
  }
  return 0;
}
