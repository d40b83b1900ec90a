// The shell's table of features: a line per feature, with its slice (its state, actions and
// needs) and the views the shell places. It is the one place where the shell meets the features.
// It says which slices each window's controller composes, which view the classic shell shows for
// a route, and which feature views fill the shell's slots (the sheets, panes and roots the shell
// places). A view that holds another feature's view (the map beside the pane list, a meeting's page
// for a recording's document, the cards other parts place on home) gets it handed in here, so that
// no feature reaches into another.
//
// The table loads with the signed-in window (and the quick bar's), never before the session gate
// draws: the gate and the main root take the sign-in and first-run lines from `first-views.tsx`,
// which this table shares. Every view loads apart, so that a window loads only the code it shows:
// home and the signed-in window's sheets while the session is asked (preloadSignedIn), the views
// of the other routes and the other shells when first drawn. The quick bar's window reads only
// the slices of this table.
import { addSlice } from '../features/add/slice';
import { appsSlice } from '../features/apps/slice';
import { askSlice } from '../features/ask/slice';
import { CLOSE_SETTINGS } from '../features/chat-shell/address';
import type { ChatShellPanes } from '../features/chat-shell/context';
import { chatShellSlice } from '../features/chat-shell/slice';
import type { HomeSlots } from '../features/home/slots';
import { homeSlice } from '../features/home/slice';
import type { DocPageProps } from '../features/knowledge/DocPage';
import { knowledgeSlice } from '../features/knowledge/slice';
import { mapsSlice } from '../features/maps/slice';
import { meetingsSlice } from '../features/meetings/slice';
import { onboardingSlice } from '../features/onboarding/slice';
import { pipSlice } from '../features/pip/slice';
import type { SettingsDialogProps } from '../features/settings/SettingsDialog';
import { settingsSlice } from '../features/settings/slice';
import { setupSlice } from '../features/setup/slice';
import type { WindowFeatures } from '../controller/controller';
import { FirstRunRoot, SignInScreen, view } from './first-views';
import { NotHere } from '../domain/pages';
import { recordingSlice } from '../domain/recording/slice';
import { type Route, routeOf } from '../kit/router';
import { knownRoutes } from './routes';

export const features = {
  ask: { slice: askSlice, ChatPanel: view(() => import('../features/ask/ChatPanel'), 'ChatPanel'), QuickPanel: view(() => import('../features/ask/QuickPanel'), 'QuickPanel') },
  add: { slice: addSlice, AddSheet: view(() => import('../features/add/AddSheet'), 'AddSheet'), DropTarget: view(() => import('../features/add/DropTarget'), 'DropTarget') },
  apps: { slice: appsSlice },
  home: {
    slice: homeSlice,
    Home: view(() => import('../features/home/Home'), 'Home'),
    MapAndList: view(() => import('../features/home/MapAndList'), 'MapAndList'),
    ToCheck: view(() => import('../features/home/ToCheck'), 'ToCheck'),
  },
  meetings: {
    slice: meetingsSlice,
    MeetingPage: view(() => import('../features/meetings/MeetingPage'), 'MeetingPage'),
    MeetingsList: view(() => import('../features/meetings/MeetingsList'), 'MeetingsList'),
    RecorderSheet: view(() => import('../features/meetings/RecorderSheet'), 'RecorderSheet'),
  },
  knowledge: {
    slice: knowledgeSlice,
    DocPage: view(() => import('../features/knowledge/DocPage'), 'DocPage'),
    NotePage: view(() => import('../features/knowledge/NotePage'), 'NotePage'),
    ProjectPage: view(() => import('../features/knowledge/ProjectPage'), 'ProjectPage'),
  },
  maps: { slice: mapsSlice, MapView: view(() => import('../features/maps/MapView'), 'MapView') },
  setup: { slice: setupSlice, ReadingCard: view(() => import('../features/setup/ReadingCard'), 'ReadingCard') },
  onboarding: {
    slice: onboardingSlice,
    OnboardingCard: view(() => import('../features/onboarding/OnboardingCard'), 'OnboardingCard'),
    GettingStarted: view(() => import('../features/onboarding/GettingStarted'), 'GettingStarted'),
    AgentSettingsCard: view(() => import('../features/onboarding/AgentSettingsCard'), 'AgentSettingsCard'),
    FirstRunRoot,
  },
  settings: { slice: settingsSlice, SettingsDialog: view(() => import('../features/settings/SettingsDialog'), 'SettingsDialog') },
  'chat-shell': { slice: chatShellSlice, ChatFirstShell: view(() => import('../features/chat-shell/ChatFirstShell'), 'ChatFirstShell') },
  pip: { slice: pipSlice },
  signin: { SignInScreen },
  updates: { UpdatePrompt: view(() => import('../features/updates/UpdatePrompt'), 'UpdatePrompt') },
};

/** The main window: the window's recording and every feature's slice but the quick bar's own. */
export const mainWindow: WindowFeatures = {
  slices: [recordingSlice, ...Object.values(features).flatMap((line) => ('slice' in line && line.slice !== pipSlice ? [line.slice] : []))],
  start: true,
};

/** The quick bar: its own slice and those its ask box and chat reach, the window's recording among
 * them, without their start-up work (the main window follows syncing apps and To check and tells
 * of unfinished uploads; the quick bar gains the focus at every opening, which must not ask the
 * service each time). */
export const quickBar: WindowFeatures = { slices: [recordingSlice, pipSlice, askSlice, addSlice, appsSlice, homeSlice], start: false };

/** Starts the quick bar's window with its slices. */
export async function startQuickBar(): Promise<void> {
  (await import('../features/pip/start')).start(quickBar);
}

const { ChatPanel, QuickPanel } = features.ask;
const { AddSheet, DropTarget } = features.add;
const { Home, MapAndList, ToCheck } = features.home;
const { MeetingPage, MeetingsList, RecorderSheet } = features.meetings;
const { DocPage, NotePage, ProjectPage } = features.knowledge;
const { MapView } = features.maps;
const { ReadingCard } = features.setup;
const { OnboardingCard, GettingStarted, AgentSettingsCard } = features.onboarding;
const { SettingsDialog: SettingsDialogView } = features.settings;
const { ChatFirstShell: ChatFirstShellView } = features['chat-shell'];
const { UpdatePrompt } = features.updates;

/** Loads what the signed-in window draws first: home, its cards, and the sheets it always holds. */
export function preloadSignedIn(): Promise<unknown> {
  const first = [Home, OnboardingCard, GettingStarted, ReadingCard, AddSheet, DropTarget, QuickPanel, RecorderSheet, SettingsDialogView, UpdatePrompt];
  return Promise.all(first.map((each) => each.preload()));
}

/** The settings dialog, with the onboarding's card for the AI tools tab. */
function SettingsDialog(props: Omit<SettingsDialogProps, 'agentCard'>) {
  return <SettingsDialogView {...props} agentCard={<AgentSettingsCard />} />;
}

const chatShellPanes: ChatShellPanes = {
  cortel: (shown, focus) => <MapView view={shown ?? undefined} focus={focus ?? undefined} />,
  doc: (id) => <DocPage key={id} id={id} meeting={meetingOfDocument} />,
  note: (id) => <NotePage key={id} id={id} />,
  projectPage: (id) => <ProjectPage key={id} id={id} />,
  meeting: (id, t) => <MeetingPage key={id} id={id} t={t} />,
  meetings: () => <MeetingsList />,
  check: () => <ToCheck q={{}} />,
};

/** The chat-first shell, with the cortel's pages for its panel and the sheets every window holds. */
function ChatFirstShell({ productName, surface }: { productName: string; surface: string }) {
  return (
    <ChatFirstShellView
      productName={productName}
      surface={surface}
      panes={chatShellPanes}
      settings={({ open, tab, sub }) => (
        <SettingsDialog open={open} {...(tab === null ? {} : { tab })} {...(sub === null ? {} : { sub })} behind={routeOf(CLOSE_SETTINGS)} />
      )}
      sheets={(projectId) => (
        <>
          <RecorderSheet surface={surface} />
          <AddSheet />
          <DropTarget projectId={projectId} />
          <QuickPanel />
          <UpdatePrompt />
        </>
      )}
    />
  );
}

/** The feature views the shell places in its own slots. */
export const slots = {
  AddSheet,
  ChatFirstShell,
  ChatPanel,
  DropTarget,
  FirstRunRoot,
  QuickPanel,
  RecorderSheet,
  SettingsDialog,
  SignInScreen,
  UpdatePrompt,
};

interface ViewProps {
  route: Route;
  /** The session shows the map and the list as one view. */
  combined: boolean;
  cortelId: string;
  onboardingHref: string;
}

function homeSlots(onboardingHref: string): HomeSlots {
  return {
    onboarding: (
      <>
        <OnboardingCard href={onboardingHref} />
        <GettingStarted href={onboardingHref} />
      </>
    ),
    onboardingCompact: (
      <>
        <OnboardingCard href={onboardingHref} compact />
        <GettingStarted href={onboardingHref} compact />
      </>
    ),
    reading: <ReadingCard />,
  };
}

const meetingOfDocument: DocPageProps['meeting'] = ({ id, t, file }) => <MeetingPage key={id} id={id} t={t} file={file} />;

export function View({ route: { route, arg, q }, combined, cortelId, onboardingHref }: ViewProps) {
  if (!(knownRoutes as readonly string[]).includes(route)) return <NotHere />;
  const homeViews = homeSlots(onboardingHref);
  if (combined && (route === 'map' || route === 'home' || route === 'list')) {
    return (
      <MapAndList
        route={route}
        q={q}
        onboardingHref={onboardingHref}
        map={({ view: shown, focus, onFilter, onCard }) => <MapView view={shown} focus={focus} onFilter={onFilter} onCard={onCard} paned />}
        slots={homeViews}
      />
    );
  }
  if (route === 'map') return <MapView key={cortelId} view={q.view} focus={q.focus} />;
  if (route === 'check') return <ToCheck q={q} />;
  if (route === 'meetings') return <MeetingsList />;
  // A page of one item needs its id; without one it is home.
  if (arg !== undefined) {
    if (route === 'note') return <NotePage key={arg} id={arg} />;
    if (route === 'doc') return <DocPage key={arg} id={arg} meeting={meetingOfDocument} />;
    if (route === 'meeting') return <MeetingPage key={arg} id={arg} t={q.t ?? null} />;
    if (route === 'project') return <ProjectPage key={arg} id={arg} />;
  }
  return <Home onboardingHref={onboardingHref} slots={homeViews} />;
}
