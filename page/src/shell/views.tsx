// Which view the classic shell shows for a route.
import { MapAndList } from '../features/home/MapAndList';
import { Home } from '../features/home/Home';
import { ToCheck } from '../features/home/ToCheck';
import { DocPage } from '../features/knowledge/DocPage';
import { NotePage } from '../features/knowledge/NotePage';
import { ProjectPage } from '../features/knowledge/ProjectPage';
import { MapView } from '../features/maps/MapView';
import { MeetingPage } from '../features/meetings/MeetingPage';
import { MeetingsList } from '../features/meetings/MeetingsList';
import { NotHere } from './pages';
import { knownRoutes, type Route } from './router';

interface ViewProps {
  route: Route;
  /** The session shows the map and the list as one view. */
  combined: boolean;
  cortelId: string;
  onboardingHref: string;
}

export function View({ route: { route, arg, q }, combined, cortelId, onboardingHref }: ViewProps) {
  if (!(knownRoutes as readonly string[]).includes(route)) return <NotHere />;
  if (combined && (route === 'map' || route === 'home' || route === 'list')) return <MapAndList />;
  if (route === 'map') return <MapView key={cortelId} view={q.view} focus={q.focus} />;
  if (route === 'check') return <ToCheck q={q} />;
  if (route === 'meetings') return <MeetingsList />;
  // A page of one item needs its id; without one it is home.
  if (arg !== undefined) {
    if (route === 'note') return <NotePage id={arg} />;
    if (route === 'doc') return <DocPage id={arg} />;
    if (route === 'meeting') return <MeetingPage key={arg} id={arg} t={q.t ?? null} />;
    if (route === 'project') return <ProjectPage id={arg} />;
  }
  return <Home onboardingHref={onboardingHref} />;
}
