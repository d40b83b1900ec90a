// What the ask box will do with its text, and the other thing it could do instead.
import type { Platform } from '../../bridge/native';
import { classify, extractNote, isWebAddress, type ExtractedNote, type TextKind } from './intent';

export type BoxKind = TextKind | 'link';

export interface BoxReading {
  kind: BoxKind | null;
  /** The note the words hold, when the box saves. */
  note: ExtractedNote | null;
}

/** Reads the text: a lone web address is a link; else the person's override, else the words. */
export function readBox(text: string, override: TextKind | null): BoxReading {
  if (isWebAddress(text)) return { kind: 'link', note: null };
  const kind = override !== null && text.trim() !== '' ? override : classify(text);
  return { kind, note: kind === 'save' ? extractNote(text) : null };
}

export interface OtherAction {
  to: TextKind;
  label: string;
  name: string;
}

export function otherAction(kind: BoxKind | null): OtherAction | null {
  if (kind === 'ask') return { to: 'save', label: 'Save as note', name: 'Save as a note instead' };
  if (kind === 'save') return { to: 'ask', label: 'Ask instead', name: 'Ask as a question instead' };
  return null;
}

/** The key of the other action: Command-Enter on a Mac, Control-Enter elsewhere. */
export function otherKey(platform: Platform | undefined): { label: string; shortcut: string } {
  return platform === 'mac' ? { label: '⌘↵', shortcut: 'Meta+Enter' } : { label: 'Ctrl+Enter', shortcut: 'Control+Enter' };
}

export function mainLabel(kind: BoxKind | null, bar: boolean): { label: string; name: string } {
  if (kind === 'save') return { label: 'Save', name: 'Save this note' };
  if (kind === 'link') return { label: bar ? 'Add page' : 'Add', name: 'Add this page' };
  return { label: 'Ask', name: 'Ask this question' };
}

/** The text left after a save: what was typed meanwhile, less the sent text and its spaces. */
export function typedAfter(current: string, sent: string): string {
  const trimmed = current.trimStart();
  return trimmed.startsWith(sent) ? trimmed.slice(sent.length).trimStart() : current;
}

/** A failed save's note back in the box, before whatever was typed meanwhile. */
export function noteBack(note: string, typed: string): string {
  return typed.trim() === '' ? note : `${note}\n${typed}`;
}

/** Words heard, after what the box holds. */
export function withWords(current: string, words: string): string {
  const kept = current.trimEnd();
  return kept === '' ? words : `${kept} ${words}`;
}
