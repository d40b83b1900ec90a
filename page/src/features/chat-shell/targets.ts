// Where a saved item opens in the panel: its document when it came from one, else itself.
import type { Memory } from '../../api/records';
import type { PanelItem } from './panel';

export function savedItemTarget(memory: Pick<Memory, 'id' | 'source'>): PanelItem {
  const { link } = memory.source;
  return link.kind === 'document' ? { kind: 'doc', id: link.sourceId } : { kind: 'note', id: memory.id };
}
