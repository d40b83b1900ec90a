// What To check says of a group once it is kept, wherever that is said (the toast, the chat's
// entry of the reading that found it).

/** The sentence for keeping a group, `count` being what the service keeps of it. */
export function keptSentence(count: number): string {
  return count === 1 ? 'Kept. Your AI tools can use it now.' : `Kept all ${count}. Your AI tools can use them now.`;
}
