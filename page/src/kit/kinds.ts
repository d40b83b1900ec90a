import type { MemoryKind } from '../api/records';
import type { TagVariant } from './ui/toggle';

export type Kind = MemoryKind;

/** The five memory kinds, always in this order: the dots of the mark and of Pip's ring follow it. */
export const kinds: readonly Kind[] = ['decision', 'status', 'preference', 'fact', 'lesson'];

export const kindNames: Record<Kind, string> = {
  decision: 'Decision',
  status: 'Status',
  preference: 'Preference',
  fact: 'Fact',
  lesson: 'Lesson',
};

export const kindTags: Record<Kind, TagVariant> = {
  decision: 'accent',
  status: 'green',
  preference: 'default',
  fact: 'default',
  lesson: 'yellow',
};
