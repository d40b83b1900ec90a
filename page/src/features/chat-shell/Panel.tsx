// The panel beside the chat: the open pages as tabs (or one page's title as a menu), their
// actions, the divider that shares the room with the chat, and one pane per page.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from 'react';
import { Icon } from '../../kit/icons';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { cx } from '../../kit/ui/cx';
import { Menu, MenuContent, MenuItem, MenuLabel, MenuTrigger } from '../../kit/ui/menu';
import { AppIcon } from '../../domain/apps/apps';
import { focusAskBox } from '../../domain/ask-box/focus';
import { appOf } from '../../api/catalogue';
import { useCortelData } from '../../controller/controller';
import { AppPage, YourApps } from './Apps';
import { useShell } from './context';
import {
  builtOnlyWhileActive,
  clamp,
  draggedShare,
  frameColumns,
  itemKey,
  itemLink,
  kindIcons,
  largestShare,
  MIN_SHARE,
  type PanelItem,
  shareInUse,
} from './panel';
import { ProjectView } from './ProjectView';
import { useItemTitles } from './titles';
import { arrowToTab } from './focus';

const NO_LINK_NOTE = 'This page has no link of its own yet';
const KEY_STEP = 0.02;

function ItemIcon({ item }: { item: PanelItem }) {
  if (item.kind === 'source') return <AppIcon app={item.app} />;
  return <Icon name={kindIcons[item.kind]} size="sm" />;
}

/** Whether a key press was typed into a field, where the panel's keys stay out of the way. */
function typedIntoField(target: EventTarget | null): boolean {
  return target instanceof HTMLElement && (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName));
}

function ItemMenu({ item, title, body, trigger }: { item: PanelItem; title: string; body: HTMLElement | null; trigger: ReactNode }) {
  const { surface } = useShell();
  const link = itemLink(item);
  // On the desktop the page's own address is the app's scheme, which nothing outside the app opens.
  const copyable = surface !== 'desktop' && link !== null;
  const copy = async () => {
    const { origin, pathname, search } = window.location;
    try {
      await navigator.clipboard.writeText(`${origin}${pathname}${search}${link}`);
      toast('Link copied');
    } catch (error) {
      console.error('Copying the link failed', error);
      toast.error('Couldn’t copy the link');
    }
  };
  const history = () => {
    const place = body?.querySelector('.pane-active .history');
    if (place) place.scrollIntoView({ block: 'start' });
    else toast('The history is still loading. Try again.');
  };
  return (
    <Menu>
      <MenuTrigger asChild>{trigger}</MenuTrigger>
      <MenuContent align="start" aria-label={title}>
        <MenuItem disabled={!copyable} onSelect={() => void copy()}>
          <Icon name="link" /> Copy link
        </MenuItem>
        {!copyable && <MenuLabel className="tiny muted">{NO_LINK_NOTE}</MenuLabel>}
        {item.kind === 'note' && (
          <MenuItem onSelect={history}>
            <Icon name="history" /> History
          </MenuItem>
        )}
      </MenuContent>
    </Menu>
  );
}

function Tabs({ titleOf, onClosed }: { titleOf: (item: PanelItem) => string; onClosed: () => void }) {
  const { shell, state } = useShell();
  const { items, active } = state.panel;
  const strip = useRef<HTMLDivElement>(null);
  const [fades, setFades] = useState({ start: false, end: false });
  const measure = () => {
    const box = strip.current;
    if (!box) return;
    setFades({ start: box.scrollLeft > 1, end: box.scrollLeft + box.clientWidth < box.scrollWidth - 1 });
  };
  useLayoutEffect(() => {
    strip.current?.querySelector<HTMLElement>('[aria-selected="true"]')?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    measure();
  }, [active, items.length]);
  const key = (event: KeyboardEvent<HTMLButtonElement>, index: number) => {
    if (event.key === 'Delete' || event.key === 'Backspace') {
      event.preventDefault();
      shell.closeArtifact(index);
      onClosed();
      return;
    }
    const next = arrowToTab(event, strip.current, index, items.length);
    if (next !== null) shell.setPanel({ active: next });
  };
  return (
    <div className={cx('cs-tabs', fades.start && 'fade-start', fades.end && 'fade-end')}>
      <div ref={strip} className="cs-tab-strip" role="tablist" aria-label="Open pages" onScroll={measure}>
        {items.map((item, index) => (
          <div key={itemKey(item)} className={cx('cs-tab', index === active && 'active')}>
            <button
              type="button"
              role="tab"
              aria-selected={index === active}
              tabIndex={index === active ? 0 : -1}
              onClick={() => shell.setPanel({ active: index })}
              onKeyDown={(event) => key(event, index)}
            >
              <ItemIcon item={item} />
              <span className="cs-tab-title">{titleOf(item)}</span>
            </button>
            <button type="button" className="cs-tab-close" tabIndex={-1} aria-label={`Close ${titleOf(item)}`} onClick={() => shell.closeArtifact(index)}>
              <Icon name="x" size="xs" />
            </button>
          </div>
        ))}
      </div>
    </div>
  );
}

/** The divider between chat and panel: dragged, or moved with the arrow keys. */
function Divider({ width }: { width: number }) {
  const { shell, state } = useShell();
  const [live, setLive] = useState<number | null>(null);
  const share = live ?? shareInUse(state.panel.split, width);
  const largest = largestShare(width);
  const move = (event: PointerEvent<HTMLDivElement>) => {
    if (live === null) return;
    const panel = event.currentTarget.parentElement?.getBoundingClientRect();
    if (!panel) return;
    const next = draggedShare(panel.right, event.clientX, width);
    setLive(next);
    const frame = event.currentTarget.closest<HTMLElement>('.cs-frame');
    const sidebar = frame?.style.getPropertyValue('--cs-sidebar') || '0px';
    frame?.style.setProperty('grid-template-columns', `${sidebar} ${frameColumns({ open: true, full: false, split: next }, width)}`);
  };
  const up = () => {
    if (live !== null) shell.setPanel({ split: live });
    setLive(null);
  };
  const key = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.key === 'ArrowLeft' ? KEY_STEP : event.key === 'ArrowRight' ? -KEY_STEP : 0;
    if (step === 0) return;
    event.preventDefault();
    shell.setPanel({ split: clamp(share + step, MIN_SHARE, largest) });
  };
  return (
    <div
      className="cs-divider"
      role="separator"
      aria-orientation="vertical"
      aria-label="Panel width"
      aria-valuemin={Math.round(MIN_SHARE * 100)}
      aria-valuemax={Math.round(largest * 100)}
      aria-valuenow={Math.round(share * 100)}
      tabIndex={0}
      onPointerDown={(event) => {
        event.currentTarget.setPointerCapture(event.pointerId);
        setLive(share);
      }}
      onPointerMove={move}
      onPointerUp={up}
      onPointerCancel={up}
      onKeyDown={key}
    />
  );
}

function Pane({ item }: { item: PanelItem }) {
  const { panes } = useShell();
  switch (item.kind) {
    case 'cortel':
      return panes.cortel(item.view, item.focus);
    case 'doc':
      return panes.doc(item.id);
    case 'note':
      return panes.note(item.id);
    case 'project':
      return item.full ? panes.projectPage(item.id) : <ProjectView id={item.id} />;
    case 'meeting':
      return panes.meeting(item.id, item.t);
    case 'meetings':
      return panes.meetings();
    case 'check':
      return panes.check();
    case 'apps':
      return <YourApps />;
    case 'source':
      return <AppPage app={item.app} />;
  }
}

export function Panel({ width, covering }: { width: number; covering: boolean }) {
  const { shell, state } = useShell();
  const { client, projects } = useCortelData();
  const { items, active } = state.panel;
  const head = useRef<HTMLDivElement>(null);
  const [body, setBody] = useState<HTMLDivElement | null>(null);
  const titleOf = useItemTitles(shell, client, items, (item) => {
    if (item.kind === 'project') {
      const name = projects.find((project) => project.id === item.id)?.name;
      return name ? `${name}${item.full ? ' · full page' : ''}` : null;
    }
    if (item.kind === 'source') return appOf(item.app).name;
    return null;
  });
  const current = items[active];
  if (!current) throw new Error('The panel is open with no page in it');

  // Once the head is drawn again: the selected tab, or the title when one page is left.
  const focusHead = () =>
    setTimeout(() => head.current?.querySelector<HTMLElement>('[role="tab"][aria-selected="true"], .cs-panel-title')?.focus(), 0);

  // Opening moves the focus into the panel; closing gives it back.
  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    focusHead();
    return () => {
      if (before && before.isConnected && before !== document.body) before.focus();
      else focusAskBox();
    };
  }, []);

  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented || typedIntoField(event.target)) return;
      if (document.querySelector('[role="dialog"], [role="alertdialog"], [role="menu"]')) return;
      const { panel } = shell.store.get();
      shell.setPanel(panel.full ? { full: false } : { open: false });
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [shell]);

  const title = titleOf(current);
  return (
    <aside className={cx('cs-panel', covering && 'covering')} aria-label="Cortel panel">
      {!covering && <Divider width={width} />}
      <div ref={head} className="cs-panel-head">
        {items.length > 1 ? (
          <>
            <Tabs titleOf={titleOf} onClosed={focusHead} />
            <ItemMenu
              item={current}
              title={title}
              body={body}
              trigger={
                <Button variant="ghost" size="icon-sm" aria-label="Page menu">
                  <Icon name="more" size="sm" />
                </Button>
              }
            />
          </>
        ) : (
          <ItemMenu
            item={current}
            title={title}
            body={body}
            trigger={
              <button type="button" className="cs-panel-title">
                <ItemIcon item={current} />
                <span>{title}</span>
                <Icon name="chevD" size="xs" />
              </button>
            }
          />
        )}
        <span className="header-space" />
        {covering ? (
          <Button variant="ghost" size="sm" onClick={() => shell.backToChat(covering)}>
            <Icon name="ask" size="sm" /> Chat
          </Button>
        ) : (
          <Button variant="ghost" size="icon-sm" aria-label="Full screen" title="Full screen" onClick={() => shell.setPanel({ full: true })}>
            <Icon name="fit" size="sm" />
          </Button>
        )}
        <Button variant="ghost" size="icon-sm" aria-label="Close" title="Close" onClick={() => shell.setPanel({ open: false, full: false, items: [], active: 0 })}>
          <Icon name="x" size="sm" />
        </Button>
      </div>
      <div ref={setBody} className="cs-panel-body">
        {items.map((item, index) => {
          const shown = index === active;
          if (!shown && builtOnlyWhileActive(item)) return null;
          return (
            <div key={itemKey(item)} className={cx('cs-pane', shown && 'pane-active')} hidden={!shown}>
              <Pane item={item} />
            </div>
          );
        })}
      </div>
    </aside>
  );
}
