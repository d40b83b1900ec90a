// The map page: view tabs, area chips and the kind filter over the stage, the foot line and zoom
// buttons under it, keyboard stepping through projects, and the replay of "Over time". The views
// themselves are loaded on demand.
import { type KeyboardEvent, type ReactNode, useEffect, useMemo, useRef, useState } from 'react';
import { appOf } from '../../api/catalogue';
import { EmptyState, LoadError } from '../../kit/empty';
import { countPhrase } from '../../kit/format';
import { useMedia } from '../../kit/media';
import { play } from '../../kit/sounds';
import { Button } from '../../kit/ui/button';
import { ResizableGroup, ResizableHandle, ResizablePanel } from '../../kit/ui/resizable';
import { useLoad } from '../../kit/load';
import { useCortelData, useSlice } from '../../controller/controller';
import { useApi } from '../../bridge/host';
import { goTo } from '../../kit/router';
import { buildModel, type FlatView, type MapModel, type MapNode, OLDEST, replayCutoff, shownAtCutoff } from './model';
import { openProject, parentAfter } from './card-facts';
import { replayDay } from './days';
import { MapCard } from './cards';
import { SidePanel } from './SidePanel';
import type { MapViewHandle, ViewOptions } from './view';
import { arrivalNote, carryOver, paneFilter, projectOrder, stepProject } from './view-state';
import './map.css';

export type MapViewName = 'sphere' | FlatView;
const VIEWS: { id: MapViewName; label: string }[] = [
  { id: 'sphere', label: 'Overview' },
  { id: 'areas', label: 'By area' },
  { id: 'timeline', label: 'Over time' },
];
const KIND_NAMES: Record<string, string> = { decision: 'Decisions', status: 'Status', fact: 'Facts', preference: 'Preferences', lesson: 'Lessons' };
const REPLAY_TICK_MS = 110;
const FOCUS_DELAY_MS = 300;
/** Wider than this, the side panel stands beside the stage. */
const SIDE_QUERY = '(min-width: 1241px)';

export function viewName(view: string | undefined): MapViewName {
  return view === 'areas' || view === 'timeline' ? view : 'sphere';
}

export interface MapFilter {
  project: string | null;
  area: string | null;
  label: string;
}

export interface MapViewProps {
  view?: string;
  focus?: string;
  /** In the pane layout: the map reports its filter to the pane list beside it. */
  onFilter?: (filter: MapFilter | null) => void;
  /** In the pane layout: the card of the selected thing goes into the pane list. */
  onCard?: (card: ReactNode) => void;
  paned?: boolean;
}

type Create = (host: HTMLElement, options: ViewOptions) => MapViewHandle;

async function loadView(name: MapViewName): Promise<Create> {
  if (name === 'sphere') return (await import('./Overview')).createOverview;
  const { createFlat } = await import('./Flat');
  return (host, options) => createFlat(host, { ...options, view: name });
}

/** The map page. On its own route it carries the view's title; inside the pane list the pane does. */
export function MapView(props: MapViewProps) {
  if (props.paned) return <MapBody {...props} />;
  return (
    <section data-view="Map" style={{ display: 'contents' }}>
      <MapBody {...props} />
    </section>
  );
}

function MapBody({ view: asked, focus, onFilter, onCard, paned = false }: MapViewProps) {
  const view = viewName(asked);
  const client = useApi();
  const { memories, projects, areas, connectors, connections, toCheckCount, clock } = useCortelData();
  const {
    apps: { arrivals },
    add: { setAddOpen },
  } = useSlice('maps');
  // Ages count from the service's today, as every other date on the page does.
  const today = Date.parse(clock.now);
  const map = useLoad(() => client.call('getMap', { query: { view: 'sphere' } }), [client]);

  const shown = useMemo(() => map.data?.nodes.filter((n) => n.kind === 'memory').map((n) => n.id) ?? null, [map.data]);
  const model = useMemo<MapModel | null>(
    () =>
      shown &&
      buildModel({ areas, projects, memories, shown, now: today, appName: (app) => appOf(app).name }),
    [shown, areas, projects, memories, today],
  );
  const areaVars = useMemo(() => Object.fromEntries(areas.map((a) => [a.slug, a.color])), [areas]);

  const stage = useRef<HTMLDivElement>(null);
  const topBar = useRef<HTMLDivElement>(null);
  const covers = useRef(new Set<HTMLElement>());
  const live = useRef<MapViewHandle | null>(null);
  const current = useRef<MapModel | null>(null);
  const [failed, setFailed] = useState(false);
  // Counts the views made, so that what waits for a live view runs once one is there.
  const [made, setMade] = useState(0);
  const [selected, setSelected] = useState<MapNode | null>(null);
  const [parent, setParent] = useState<MapNode | null>(null);
  const chosen = useRef<{ selected: MapNode | null; parent: MapNode | null }>({ selected: null, parent: null });
  const sideBy = useMedia(SIDE_QUERY) && !paned;
  const [highlighted, setHighlighted] = useState<MapNode | null>(null);
  const [area, setArea] = useState<string | null>(null);
  const [kind, setKind] = useState<string | null>(null);
  const [slider, setSlider] = useState(OLDEST);
  const [playing, setPlaying] = useState(false);
  const [kindOpen, setKindOpen] = useState(false);
  const hasModel = !!model;

  // A new view (or a new cortel, which mounts the page anew) makes the view anew.
  useEffect(() => {
    if (!hasModel || !stage.current) return;
    let gone = false;
    const host = stage.current;
    setFailed(false);
    loadView(view).then(
      (create) => {
        if (gone || !current.current) return;
        try {
          live.current = create(host, {
            model: current.current,
            clock: Date.now,
            today,
            timeZone: clock.timeZone,
            areaVars,
            onSelect: (n) => selectedBy(n),
            onOpen: (n) => open(n),
            covers: () => [...covers.current],
            topBar: () => topBar.current,
          });
          live.current.setArea(area);
          live.current.setKind(kind);
          live.current.select(chosen.current.selected);
          setMade((n) => n + 1);
          setSlider(OLDEST);
          setPlaying(false);
        } catch {
          setFailed(true);
        }
      },
      () => !gone && setFailed(true),
    );
    return () => {
      gone = true;
      live.current?.destroy();
      live.current = null;
    };
    // The filters are applied once here; their own effects keep the view current afterwards.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [view, hasModel, sideBy]);

  // A rebuilt model keeps what happened while the page was open.
  useEffect(() => {
    if (!model) return;
    if (current.current && current.current !== model) carryOver(current.current, model);
    current.current = model;
    live.current?.setModel(model);
    const again = (n: MapNode | null) => (n ? (model.byId.get(n.id) ?? null) : null);
    mark(again(chosen.current.selected), again(chosen.current.parent));
  }, [model]);

  // What arrives while the page is open (a reading from the add sheet, a connected app) joins the
  // map as an app node with what it found, and is selected. Earlier arrivals are already drawn.
  const seen = useRef<Set<string> | null>(null);
  seen.current ??= new Set(arrivals.map((arrival) => arrival.key));
  useEffect(() => {
    const shown = live.current;
    if (!shown) return;
    for (const arrival of arrivals) {
      if (seen.current!.has(arrival.key)) continue;
      seen.current!.add(arrival.key);
      const source = shown.addSource(arrival.label, arrival.app);
      source.group = arrival.group;
      source.note = arrivalNote(arrival.found.length, arrival.connected);
      if (arrival.found.length) shown.addMemories(source, arrival.found);
      choose(source);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [arrivals, made]);

  // The open and close cues follow the project whose card is open, alone or as a memory's parent.
  const cardProject = openProject(selected, parent);
  const cuedProject = useRef<string | null>(null);
  useEffect(() => {
    if (cardProject && !cuedProject.current) play('open');
    else if (!cardProject && cuedProject.current) play('close');
    cuedProject.current = cardProject;
  }, [cardProject]);

  useEffect(() => live.current?.setArea(area), [area]);
  useEffect(() => live.current?.setKind(kind), [kind]);
  useEffect(() => live.current?.highlight(highlighted), [highlighted]);
  useEffect(() => live.current?.setCutoff(view === 'timeline' ? replayCutoff(slider) : 0), [slider, view]);

  // An address's focus flies there once the view has settled in; the view's module may still be
  // loading when the model is there, so the wait starts when the view is made.
  useEffect(() => {
    if (!focus || !live.current) return;
    const timer = setTimeout(() => live.current?.flyTo(focus), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [focus, made]);

  const filter = model ? paneFilter(model, selected, area) : null;
  const filterKey = filter ? `${filter.project}/${filter.area}` : '';
  useEffect(() => onFilter?.(filter), [filterKey]); // eslint-disable-line react-hooks/exhaustive-deps

  // Replay: one day per tick, counted from the start so late ticks catch up.
  useEffect(() => {
    if (!playing) return;
    const start = performance.now();
    const from = slider >= OLDEST ? 0 : slider;
    const timer = setInterval(() => {
      const next = Math.min(OLDEST, from + Math.floor((performance.now() - start) / REPLAY_TICK_MS));
      setSlider(next);
      if (next >= OLDEST) setPlaying(false);
    }, REPLAY_TICK_MS);
    return () => clearInterval(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [playing]);

  /** Records a selection the view already shows. */
  function mark(next: MapNode | null, nextParent: MapNode | null) {
    chosen.current = { selected: next, parent: nextParent };
    setSelected(next);
    setParent(nextParent);
  }

  function selectedBy(next: MapNode | null) {
    mark(next, parentAfter(chosen.current.selected, chosen.current.parent, next));
  }

  /** Selects from the page: the view follows. */
  function choose(next: MapNode | null) {
    selectedBy(next);
    live.current?.select(next);
  }

  const card = selected ? (
    <MapCard
      key={selected.id}
      node={selected}
      parent={parent}
      onClose={() => choose(null)}
      onSelect={choose}
      onFly={(id) => live.current?.flyTo(id)}
      onArea={(slug) => setArea(slug)}
    />
  ) : null;
  useEffect(() => onCard?.(card), [selected, parent]); // eslint-disable-line react-hooks/exhaustive-deps

  function open(n: MapNode) {
    if (n.kind === 'memory') goTo(`#/note/${n.id}`);
    else if (n.kind === 'project') goTo(`#/project/${n.project}`);
    else if (n.kind === 'add') setAddOpen(true);
  }

  const cover = (element: HTMLElement | null) => {
    if (!element) return;
    covers.current.add(element);
    return () => void covers.current.delete(element);
  };

  if (map.error) return <LoadError retry={map.retry} message={map.error.message} />;
  if (!model) return <div className="map-page" aria-busy="true" />;
  const memoryCount = model.nodes.filter((n) => n.kind === 'memory').length;
  if (!memoryCount)
    return (
      <EmptyState
        title="Nothing saved yet"
        line="Each thing you save shows here as a dot, grouped by project. Add a document, paste a link or connect an AI tool to start."
        action={
          <Button size="sm" onClick={() => goTo('#/settings/tools')}>
            Connect an AI tool
          </Button>
        }
      />
    );

  const order = projectOrder(model);
  const tools =
    connectors.filter((c) => c.status !== 'off').length + new Set(connections.filter((c) => c.status === 'ok').map((c) => c.app)).size;
  // The same count as the To check badge: guessed items, removed files and grouped items alike.
  const waiting = toCheckCount;
  const things = (n: number) => countPhrase(n, 'thing');
  const projectThings = (p: MapNode) => p.adj.filter((n) => n.kind === 'memory').length;
  const liveLine = highlighted
    ? `${highlighted.label}, ${things(projectThings(highlighted))}. Enter opens it.`
    : `${countPhrase(order.length, 'project')}. Arrow keys move between them.`;
  const filtered = !!selected || !!area || !!kind;

  const backToEverything = () => {
    choose(null);
    setArea(null);
    setKind(null);
    setHighlighted(null);
    live.current?.fit();
  };

  const onKey = (e: KeyboardEvent) => {
    const step = (forward: boolean) => {
      const next = stepProject(order, highlighted, forward);
      if (!next) return;
      e.preventDefault();
      setHighlighted(next);
    };
    if (e.key === 'ArrowRight' || e.key === 'ArrowDown') step(true);
    else if (e.key === 'ArrowLeft' || e.key === 'ArrowUp') step(false);
    else if (e.key === 'Tab') {
      const i = highlighted ? order.indexOf(highlighted) : -1;
      const leaving = e.shiftKey ? i === 0 : i === order.length - 1;
      if (!leaving) {
        e.preventDefault();
        setHighlighted(stepProject(order, highlighted, !e.shiftKey));
      }
    } else if (e.key === 'Enter') {
      if (highlighted) choose(highlighted);
      else if (selected) open(selected);
    } else if (e.key === 'Escape') {
      if (highlighted) setHighlighted(null);
      else if (selected?.kind === 'memory' && selected.project) {
        choose(model.byId.get(`p:${selected.project}`) ?? null);
      } else backToEverything();
    }
  };

  const chooseView = (id: MapViewName) => {
    mark(null, null);
    goTo(id === 'sphere' ? '#/map' : `#/map?view=${id}`);
  };

  const cutoffDate = replayDay(OLDEST - slider, clock);

  const page = (
    <div className="map-page">
      <div
        className="map-stage"
        ref={stage}
        tabIndex={0}
        aria-label="Map of your cortel"
        onKeyDown={onKey}
        onBlur={() => setHighlighted(null)}
      >
        {failed && (
          <div className="map-fallback">
            <EmptyState
              mood="oops"
              title="The map can’t be drawn here"
              line="This browser has graphics acceleration turned off. Everything you saved is still in the list."
            />
          </div>
        )}
      </div>
      <div className="map-top" ref={topBar}>
        <div role="tablist" aria-label="Map view" className="map-tabs">
          {VIEWS.map((v) => (
            <button key={v.id} role="tab" aria-selected={v.id === view} className="map-tab" onClick={() => chooseView(v.id)}>
              {v.label}
            </button>
          ))}
        </div>
        <div className="map-chips">
          {areas.map((a) => (
            <button
              key={a.slug}
              className="map-chip"
              aria-pressed={area === a.slug}
              data-dim={area !== null && area !== a.slug}
              onClick={() => setArea(area === a.slug ? null : a.slug)}
            >
              <span className="dot" style={{ color: `var(${a.color})` }} />
              {a.name}
            </button>
          ))}
        </div>
        <div className="map-kinds">
          <Button variant="outline" size="sm" aria-expanded={kindOpen} onClick={() => setKindOpen(!kindOpen)}>
            {kind ? KIND_NAMES[kind] : 'All kinds'}
          </Button>
          {kindOpen && (
            <div className="map-kind-menu" role="menu">
              <button role="menuitemradio" aria-checked={!kind} onClick={() => (setKind(null), setKindOpen(false))}>
                All kinds <span>{memoryCount}</span>
              </button>
              {(['decision', 'status', 'fact', 'preference', 'lesson'] as const).map((k) => (
                <button key={k} role="menuitemradio" aria-checked={kind === k} onClick={() => (setKind(k), setKindOpen(false))}>
                  <span className={`map-shape map-shape-${k}`} aria-hidden />
                  {KIND_NAMES[k]} <span>{model.nodes.filter((n) => n.kind === 'memory' && n.mkind === k).length}</span>
                </button>
              ))}
              <p className="small muted">
                A dot is one saved thing: its shape is the kind, its colour the area.{' '}
                {view === 'sphere' ? 'A shaded patch is a project.' : 'Squares are projects.'}
              </p>
              <p className="small muted">
                {view === 'sphere' ? 'Drag to turn' : 'Drag to move'} · scroll to zoom · arrow keys step through projects
              </p>
            </div>
          )}
        </div>
        {(paned ? !!kind : filtered) && (
          <Button variant="ghost" size="sm" onClick={backToEverything}>
            Back to everything
          </Button>
        )}
        <Button size="sm" onClick={() => setAddOpen(true)}>
          Add to your cortel
        </Button>
      </div>
      {/* The replay, the foot line and the zoom buttons share the stage's bottom edge: in a narrow
          column the foot line wraps beside the buttons instead of running under them. */}
      <div className="map-bottom">
        {view === 'timeline' && (
          <div className="map-replay" ref={cover}>
            <Button variant="outline" size="sm" aria-pressed={playing} onClick={() => setPlaying(!playing)}>
              Replay how your cortel grew
            </Button>
            <input
              type="range"
              min={0}
              max={OLDEST}
              value={slider}
              aria-label="Day"
              onChange={(e) => {
                setPlaying(false);
                setSlider(Number(e.target.value));
              }}
            />
            <span className="map-replay-date">{cutoffDate}</span>
            <span className="map-replay-count">{things(shownAtCutoff(model, replayCutoff(slider)).length)}</span>
          </div>
        )}
        <div className="map-bottom-row">
          <p className="map-foot small muted" ref={cover}>
            {highlighted && `${highlighted.label} · Enter opens it, Esc steps back · `}
            {`${things(memoryCount)} saved from ${countPhrase(tools, 'tool')}`}
            {!paned && waiting > 0 && ` · ${waiting} waiting in To check`}
            {' · drop a file anywhere to add it'}
          </p>
          <div className="map-zoom" ref={cover}>
            <Button variant="outline" size="icon-sm" aria-label="Zoom in" onClick={() => live.current?.zoom(1.3)}>
              +
            </Button>
            <Button variant="outline" size="icon-sm" aria-label="Zoom out" onClick={() => live.current?.zoom(0.77)}>
              −
            </Button>
            <Button
              variant="outline"
              size="sm"
              onClick={() => {
                setArea(null);
                live.current?.fit();
              }}
            >
              Fit
            </Button>
          </div>
        </div>
      </div>
      {!paned && card && (
        <div className="map-card-place" ref={cover}>
          {card}
        </div>
      )}
      <p className="sr-only" aria-live="polite">
        {liveLine}
      </p>
    </div>
  );
  if (paned) return page;
  // One group whether or not the side panel shows, so the stage stays put as the window narrows.
  return (
    <ResizableGroup orientation="horizontal" className="map-with-side">
      <ResizablePanel id="map-stage" minSize={360}>
        {page}
      </ResizablePanel>
      {sideBy && (
        <>
          <ResizableHandle />
          <ResizablePanel id="map-side" defaultSize={300} minSize={240} maxSize={440} groupResizeBehavior="preserve-pixel-size">
            <SidePanel />
          </ResizablePanel>
        </>
      )}
    </ResizableGroup>
  );
}

