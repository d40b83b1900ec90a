import type { TagVariant } from './ui/toggle';

/** The five memory kinds, always in this order: the dots of the mark and of Pip's ring follow it. */
export const kinds = ['decision', 'status', 'preference', 'fact', 'lesson'] as const;
export type Kind = (typeof kinds)[number];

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
