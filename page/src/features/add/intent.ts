// What a typed or spoken note says, cut out of the words around it. The full extractor (the
// "remember that…" and "…to my cortel" phrases, a named project, filler words) is still to come;
// until then the text is the note as it stands.

export interface ExtractedNote {
  text: string;
  /** The project the words name ("Project Atlas: …"), or null. */
  project: string | null;
  check: 'empty' | 'short' | null;
}

export function extractNote(text: string): ExtractedNote {
  const trimmed = text.trim();
  return {
    text: trimmed === '' ? '' : trimmed[0]!.toUpperCase() + trimmed.slice(1),
    project: null,
    check: trimmed === '' ? 'empty' : null,
  };
}
