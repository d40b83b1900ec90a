// The "Getting started" list on home, and its compact form in the pane beside the map. The
// service ticks the items from what the cortel has; the list is read again whenever something
// that could tick one changes in this window.
import { useEffect, useState } from 'react';
import type { ApiClient } from '../../api/client';
import type { Checklist } from '../../api/records';
import { Icon } from '../../kit/icons';
import { TickList, type Tick } from '../../kit/tick-list';
import { Button } from '../../kit/ui/button';
import { useCortelData, useSlice } from '../../controller/controller';
import { CHECKLIST, type ChecklistItem } from './flow';
import { checklistProgress, checklistShown, compactShowsNext, setupAddress } from './home-cards';
import './home-cards.css';

type ItemId = ChecklistItem['id'];

const ACTIONS: Record<ItemId, string> = {
  links: 'Add links',
  ai_tool: 'Connect',
  ask: 'Open Ask',
  app: 'Connect',
  to_check: 'Check',
};

/** What could tick an item: working AI tools, active apps, answers in the chat, things to check. */
function useTicks(): string {
  const { connections, connectors, toCheckCount } = useCortelData();
  const { ask: { chat } } = useSlice('onboarding');
  const tools = connections.filter((connection) => connection.status === 'ok').length;
  const apps = connectors.filter((connector) => connector.status === 'ok' || connector.status === 'syncing').length;
  const answers = chat.filter((entry) => entry.k === 'a' && entry.answer !== null).length;
  return `${tools} ${apps} ${answers} ${toCheckCount}`;
}

function useChecklist(client: ApiClient): [Checklist | null, (list: Checklist) => void] {
  const [list, setList] = useState<Checklist | null>(null);
  const ticks = useTicks();
  useEffect(() => {
    let live = true;
    client.call('getGettingStarted').then(
      (answer) => live && setList(answer),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [client, ticks]);
  return [list, setList];
}

/** Runs an item's action. */
function useAct(href: string): (id: ItemId) => void {
  const { client } = useCortelData();
  const { ask: { setChatOpen } } = useSlice('onboarding');
  return (id) => {
    client.call('trackEvent', { body: { name: 'onboarding_checklist_item', props: { item: id } } }).catch(() => {});
    if (id === 'ask') {
      setChatOpen(true);
      setTimeout(() => document.getElementById('box-in')?.focus(), 0);
      return;
    }
    const to: Record<Exclude<ItemId, 'ask'>, string> = {
      links: setupAddress(href, 'links'),
      ai_tool: '#/settings/tools',
      app: '#/settings/apps',
      to_check: '#/check',
    };
    if (id === 'links') window.location.assign(to.links);
    else window.location.hash = to[id];
  };
}

export function GettingStarted({ href, compact = false }: { href: string; compact?: boolean }) {
  const { client } = useCortelData();
  const [list, setList] = useChecklist(client);
  const [full, setFull] = useState(false);
  const [hiding, setHiding] = useState(false);
  const act = useAct(href);
  if (!list || !checklistShown(list, compact)) return null;
  const hide = () => {
    setHiding(true);
    client.call('dismissGettingStarted').then(setList, () => setHiding(false));
  };
  if (compact && !(full && !list.dismissed)) return <CompactList list={list} act={act} open={() => setFull(true)} />;
  const { done, total } = checklistProgress(list);
  const ticks: Tick[] = CHECKLIST.map((item) => ({
    ...item,
    done: list.items.find((given) => given.id === item.id)?.done ?? false,
    action: ACTIONS[item.id],
    actionLabel: `${ACTIONS[item.id]}: ${item.title}`,
    act: () => act(item.id),
  }));
  return (
    <section className="card getting-started" aria-label="Getting started">
      <header className="row">
        <div className="grow">
          <h2>Getting started</h2>
          <div className="small muted">
            {done} of {total} done
          </div>
        </div>
        <Button variant="ghost" size="sm" aria-label="Hide Getting started" title="Hide Getting started" disabled={hiding} onClick={hide}>
          <Icon name="x" size="sm" />
        </Button>
      </header>
      <TickList ticks={ticks} lineWhileOpen />
    </section>
  );
}

function CompactList({ list, act, open }: { list: Checklist; act: (id: ItemId) => void; open: () => void }) {
  const { done, total, next } = checklistProgress(list);
  const nextItem = compactShowsNext(list) ? CHECKLIST.find((item) => item.id === next) : undefined;
  return (
    <section className="card getting-started compact" aria-label="Getting started">
      <button type="button" className="getting-started-open" disabled={list.dismissed} onClick={open}>
        <b>Getting started</b>
        <span className="small muted">
          {done} of {total} done
        </span>
        <span className="checklist-bar" aria-hidden="true">
          {list.items.map((item) => (
            <span key={item.id} data-done={item.done} />
          ))}
        </span>
      </button>
      {nextItem && (
        <div className="row">
          <span className="grow small">{nextItem.title}</span>
          <Button variant="outline" size="sm" aria-label={`${ACTIONS[nextItem.id]}: ${nextItem.title}`} onClick={() => act(nextItem.id)}>
            {ACTIONS[nextItem.id]}
          </Button>
        </div>
      )}
    </section>
  );
}
