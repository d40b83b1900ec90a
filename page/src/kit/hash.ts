// A small fixed hash of a text, for what must come out the same for the same text (a dot's
// jitter on the map, a stand-in for a file's content).

/** 32-bit FNV-1a over the UTF-16 code units of a text, unsigned. */
export function fnv1a(text: string): number {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193);
  }
  return hash >>> 0;
}
