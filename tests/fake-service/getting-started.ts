// Home's "Getting started", kept for each person: an item is ticked by what the person did (asked
// something, emptied To check, kept what their links brought in) or by what the cortel they act
// in holds of theirs (an AI tool or an app they connected).
import type { CortelContent } from './fixtures';
import { type SignedIn, type World, contentOf, personal } from './world';

export const CHECKLIST = ['links', 'ai_tool', 'ask', 'app', 'to_check'] as const;
export type ChecklistItem = (typeof CHECKLIST)[number];

/** Notes that the person did one of the items. */
export function didItem(world: World, personId: string, item: ChecklistItem): void {
  personal(world, personId).gettingStarted.done.add(item);
}

/** Whether the cortel holds an AI tool or an app the person connected; a desktop set-up of the
 * person's AI tools in that cortel, or a setup from an AI tool that heard from it, counts too. */
function connected(world: World, session: SignedIn, content: CortelContent): Set<ChecklistItem> {
  const mine = (by: { id: string } | null) => by?.id === session.personId;
  const found = new Set<ChecklistItem>();
  const tool =
    content.connections.some((c) => c.status === 'ok' && c.users.some(mine)) ||
    personal(world, session.personId).desktopSetup.keys.some((key) => key.cortelId === session.cortelId) ||
    [...world.agentOnboarding.records.values()].some(
      (setup) => setup.personId === session.personId && setup.cortelId === session.cortelId && setup.record.client !== null,
    );
  if (tool) found.add('ai_tool');
  if (content.connectors.some((c) => c.status === 'ok' && mine(c.connectedBy))) found.add('app');
  return found;
}

/** The list as the person signed in sees it in the cortel they act in. */
export function gettingStarted(world: World, session: SignedIn) {
  const { done, dismissed } = personal(world, session.personId).gettingStarted;
  const held = connected(world, session, contentOf(world, session.cortelId));
  const ticked = (item: ChecklistItem) => done.has(item) || held.has(item) || world.agentOnboarding.checklist.has(item);
  return { items: CHECKLIST.map((id) => ({ id, done: ticked(id) })), dismissed };
}
