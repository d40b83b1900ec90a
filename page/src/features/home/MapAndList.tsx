// The home route when the map and the list are one view: on a wide window the map beside the
// pane list, in two panels the person can resize; on a narrow one the cortel card above home, or
// the map alone when the address asks for it.
import { type ReactNode, useEffect, useRef, useState } from 'react';
import { countPhrase } from '../../kit/format';
import { useMedia } from '../../kit/media';
import { AreaDot } from '../../kit/people';
import { ResizableGroup, ResizableHandle, ResizablePanel } from '../../kit/ui/resizable';
import { useCortelData, useSlice, WIDE_QUERY } from '../../controller/controller';
import { goTo } from '../../kit/router';
import type { CheckFilter } from '../../domain/to-check/rows';
import { Home } from './Home';
import { PaneList } from './PaneList';
import type { HomeSlots } from './slots';
import './home.css';

/** At this width or less the chat panel stays closed beside the map and the pane. */
const CHAT_ROOM_QUERY = '(max-width: 1240px)';

export interface MapAndListProps {
  /** "home", "map" or "list". */
  route: string;
  q: Record<string, string>;
  onboardingHref: string;
  /** Draws the map of the cortel, focused and in a view as the address says. */
  map: (props: {
    view?: string;
    focus?: string;
    onFilter: (filter: CheckFilter | null) => void;
    onCard: (card: ReactNode) => void;
  }) => ReactNode;
  slots?: HomeSlots;
}

export function MapAndList({ route, q, onboardingHref, map, slots }: MapAndListProps) {
  const { session, projects } = useCortelData();
  const { ask: { chatOpen, setChatOpen } } = useSlice('home');
  const wide = useMedia(WIDE_QUERY);
  const cramped = useMedia(CHAT_ROOM_QUERY);
  const onMap = route === 'map';
  const view = onMap ? q.view : undefined;
  const focus = onMap ? q.focus : undefined;

  useEffect(() => {
    if (cramped && chatOpen) setChatOpen(false);
  }, [cramped, chatOpen, setChatOpen]);

  // A project in focus on the map narrows the pane to it.
  const focused = focus?.startsWith('p:') ? projects.find((project) => project.id === focus.slice(2)) : undefined;
  // Else what the map selects or filters narrows it.
  const [reported, setReported] = useState<CheckFilter | null>(null);
  // The card of what is selected on the map shows in the pane.
  const [card, setCard] = useState<ReactNode>(null);
  const filter: CheckFilter | null = focused ? { project: focused.id, area: focused.area.slug, label: focused.name } : reported;

  const pane = useRef<HTMLDivElement>(null);
  useEffect(() => {
    pane.current?.scrollTo?.({ top: 0 });
  }, [filter?.project, route]);

  const theMap = <div key={session.cortel.id} className="map-place">{map({ view, focus, onFilter: setReported, onCard: setCard })}</div>;

  if (wide) {
    if (route === 'list') return <Home onboardingHref={onboardingHref} back={{ label: 'Map', href: '#/home' }} slots={slots} />;
    return (
      <section className="map-and-list" data-view="Map and list">
        <ResizableGroup orientation="horizontal">
          <ResizablePanel id="pane" defaultSize={320} minSize={280} maxSize={440} groupResizeBehavior="preserve-pixel-size">
            <div className="pane" ref={pane}>
              <PaneList
                onboardingHref={onboardingHref}
                filter={filter}
                card={card}
                onProject={(project) => goTo(`#/map?focus=${encodeURIComponent(`p:${project.id}`)}`)}
                onEverything={() => goTo('#/map')}
                slots={slots}
              />
            </div>
          </ResizablePanel>
          <ResizableHandle />
          <ResizablePanel id="map" minSize={360}>
            {theMap}
          </ResizablePanel>
        </ResizableGroup>
      </section>
    );
  }
  if (onMap && (q.full !== undefined || q.focus !== undefined || q.view !== undefined)) {
    return (
      <section className="map-alone" data-view="Map">
        <a className="back-link small" href="#/home">
          List
        </a>
        {theMap}
      </section>
    );
  }
  return (
    <>
      <div className="page cortel-card-place">
        <CortelCard />
      </div>
      <Home onboardingHref={onboardingHref} mapCard slots={slots} />
    </>
  );
}

/** The cortel in one card on a narrow window: what it holds and a way to the map. */
function CortelCard() {
  const { memories, projects, areas } = useCortelData();
  const held = areas.filter((area) => area.counts.memories > 0).sort((a, b) => Number(b.mine) - Number(a.mine));
  return (
    <a className="card cortel-card" href="#/map?full=1">
      <div className="section-label">Your cortel</div>
      <div>
        {countPhrase(memories.length, 'thing')} in {countPhrase(projects.length, 'project')}
      </div>
      <div className="row">
        {held.map((area) => (
          <AreaDot key={area.id} area={area} />
        ))}
      </div>
      <span className="small">Open the map</span>
    </a>
  );
}
