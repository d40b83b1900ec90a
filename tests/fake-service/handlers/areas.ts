// Moving a saved item, or a source and what came from it, to another area of the cortel.
import type * as r from '../../../page/src/api/records';
import { type Call, type Handlers, signedIn } from '../call';
import type { CortelContent, Wire } from '../fixtures';
import { refuse } from '../http';
import { contentOf } from '../world';
import type { RouteName } from '../../../page/src/api/routes';
import { allMemories } from './knowledge';

function target<N extends RouteName>(call: Call<N>, areaId: string): { content: CortelContent; area: Wire<typeof r.AreaRef> } {
  const content = contentOf(call.world, signedIn(call).cortelId);
  const found = content.areas.find((area) => area.id === areaId);
  if (!found || !found.writable) throw refuse(403, 'not_writable', 'You can’t add to that area.');
  return { content, area: { id: found.id, slug: found.slug, name: found.name, color: found.color } };
}

export const areaHandlers: Handlers = {
  moveMemoryArea: (call) => {
    const { content, area } = target(call, call.body.areaId);
    const memories = allMemories(content);
    const memory = memories.find((candidate) => candidate.id === call.params.id);
    if (!memory) throw refuse(404, 'not_found', 'That saved item isn’t here.');
    const moving = call.body.withSource ? memories.filter((other) => other.source.id === memory.source.id) : [memory];
    for (const moved of moving) moved.area = area;
    return { memories: moving.length, sources: call.body.withSource ? 1 : 0, area };
  },

  moveSourceArea: (call) => {
    const { content, area } = target(call, call.body.areaId);
    const ids = new Set([call.params.id, ...(call.body.alsoIds ?? [])]);
    const moving = allMemories(content).filter((memory) => ids.has(memory.source.id));
    if (moving.length === 0) throw refuse(404, 'not_found', 'That document isn’t here.');
    for (const moved of moving) moved.area = area;
    return { memories: moving.length, sources: new Set(moving.map((memory) => memory.source.id)).size, area };
  },
};
