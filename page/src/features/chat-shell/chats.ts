// The lists of kept chats: which ones a filter shows, and the day groups they fall in.
import type { Conversation } from '../../api/records';
import { type Clock, dayDifference, number } from '../../kit/format';

export const ALL_CHATS_LIMIT = 200;
export const RECENTS_LIMIT = 20;
export const SEARCH_WAIT_MS = 250;
export const TITLE_MAX = 120;

/** Which chats All chats lists: all, those without a project ("Everything"), or one project's. */
export type ChatFilter = { kind: 'all' } | { kind: 'global' } | { kind: 'project'; projectId: string };

/** The chats a filter shows: for "Everything", never one that belongs to a project, even when
 * the service returned it. */
export function shownChats(chats: readonly Conversation[], filter: ChatFilter): Conversation[] {
  if (filter.kind === 'global') return chats.filter((chat) => chat.project === null);
  if (filter.kind === 'project') return chats.filter((chat) => chat.project?.id === filter.projectId);
  return [...chats];
}

export type DayGroup = 'Today' | 'Earlier this week' | 'Earlier';

export function dayGroup(updatedAt: string, clock: Clock): DayGroup {
  const days = dayDifference(updatedAt, clock);
  if (days <= 0) return 'Today';
  if (days <= 6) return 'Earlier this week';
  return 'Earlier';
}

/** The chats in their day groups, in the order given, groups without chats left out. */
export function groupByDay(chats: readonly Conversation[], clock: Clock): { group: DayGroup; chats: Conversation[] }[] {
  const order: DayGroup[] = ['Today', 'Earlier this week', 'Earlier'];
  return order
    .map((group) => ({ group, chats: chats.filter((chat) => dayGroup(chat.updatedAt, clock) === group) }))
    .filter((entry) => entry.chats.length > 0);
}

export const INSTRUCTIONS_MAX = 2000;

/** The count under the project instructions, numbers in the English grouping. */
export function characterCount(typed: number): string {
  return `${number(typed)} of ${number(INSTRUCTIONS_MAX)} characters.`;
}
