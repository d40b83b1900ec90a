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
  let end = 0;
  for (const { segment } of segmenter.segment(clean)) {
    if (end + segment.length > limit) break;
    end += segment.length;
  }
  return clean.slice(0, end);
}
