// The shell's view table: with the action table beside it, the one place where the shell meets
// the features. It says which view the classic shell shows for a route and which feature views
// fill the shell's slots (the sheets, panes and roots the shell places). Every other file under
// src/shell/ knows the features only through these two tables. A view that holds another
// feature's view (the map beside the pane list, a meeting's page for a recording's document, the
// cards other parts place on home) gets it handed in here, so that no feature reaches into
// another.
import { CLOSE_SETTINGS } from '../features/chat-shell/address';
import type { ChatShellPanes } from '../features/chat-shell/context';
import type { HomeSlots } from '../features/home/slots';
import type { DocPageProps } from '../features/knowledge/DocPage';
import type { SettingsDialogProps } from '../features/settings/SettingsDialog';
import { FirstRunRoot as FirstRunSteps, type FirstRunRootProps } from '../features/onboarding/FirstRunRoot';
import { connectApp } from '../features/apps/connect';
import { BrowserSignIn } from '../features/signin/browser-sign-in';
import { EmailCodeForm } from '../features/signin/EmailCodeForm';
import { InviteOnlyNotice } from '../features/signin/notices';
import { SignInScreen } from '../features/signin/SignInScreen';
import { toast } from '../kit/toast';
import { lazyView } from './lazy-view';
import { NotHere } from './pages';
import { knownRoutes, type Route, routeOf } from './router';

// The window's first view is the session check; the sign-in and the first-run window may follow
// it at once, so their code comes with it. Every view of the signed-in window loads apart: home
// and the signed-in window's sheets while the session is asked (preloadSignedIn), the views of
// the other routes and the other shells when first drawn.
const AddSheet = lazyView(async () => (await import('../features/add/AddSheet')).AddSheet);
const ChatFirstShellView = lazyView(async () => (await import('../features/chat-shell/ChatFirstShell')).ChatFirstShell);
const ChatPanel = lazyView(async () => (await import('../features/ask/ChatPanel')).ChatPanel);
const DocPage = lazyView(async () => (await import('../features/knowledge/DocPage')).DocPage);
const DropTarget = lazyView(async () => (await import('../features/add/DropTarget')).DropTarget);
const GettingStarted = lazyView(async () => (await import('../features/onboarding/GettingStarted')).GettingStarted);
const Home = lazyView(async () => (await import('../features/home/Home')).Home);
const MapAndList = lazyView(async () => (await import('../features/home/MapAndList')).MapAndList);
const MapView = lazyView(async () => (await import('../features/maps/MapView')).MapView);
const MeetingPage = lazyView(async () => (await import('../features/meetings/MeetingPage')).MeetingPage);
const MeetingsList = lazyView(async () => (await import('../features/meetings/MeetingsList')).MeetingsList);
const NotePage = lazyView(async () => (await import('../features/knowledge/NotePage')).NotePage);
const OnboardingCard = lazyView(async () => (await import('../features/onboarding/OnboardingCard')).OnboardingCard);
const ProjectPage = lazyView(async () => (await import('../features/knowledge/ProjectPage')).ProjectPage);
const QuickPanel = lazyView(async () => (await import('../features/ask/QuickPanel')).QuickPanel);
const ReadingCard = lazyView(async () => (await import('../features/setup/ReadingCard')).ReadingCard);
const RecorderSheet = lazyView(async () => (await import('../features/meetings/RecorderSheet')).RecorderSheet);
const SettingsDialogView = lazyView(async () => (await import('../features/settings/SettingsDialog')).SettingsDialog);
const AgentSettingsCard = lazyView(async () => (await import('../features/onboarding/AgentSettingsCard')).AgentSettingsCard);
const SetupWizard = lazyView(async () => (await import('../features/setup/SetupWizard')).SetupWizard);
const ToCheck = lazyView(async () => (await import('../features/home/ToCheck')).ToCheck);
const UpdatePrompt = lazyView(async () => (await import('../features/updates/UpdatePrompt')).UpdatePrompt);

/** Loads what the signed-in window draws first: home, its cards, and the sheets it always holds. */
export function preloadSignedIn(): Promise<unknown> {
  const first = [Home, OnboardingCard, GettingStarted, ReadingCard, AddSheet, DropTarget, QuickPanel, RecorderSheet, SettingsDialogView, UpdatePrompt];
  return Promise.all(first.map((view) => view.preload()));
}

/** The settings dialog, with the onboarding's card for the AI tools tab. */
function SettingsDialog(props: Omit<SettingsDialogProps, 'agentCard'>) {
  return <SettingsDialogView {...props} agentCard={<AgentSettingsCard />} />;
}

/** The first run, with the desktop set-up, the connect flow and the sign-up form handed in. */
function FirstRunRoot(props: Omit<FirstRunRootProps, 'wizard' | 'connect' | 'codeForm' | 'inviteOnly'>) {
  return (
    <FirstRunSteps
      {...props}
      wizard={SetupWizard}
      connect={(client, app) => connectApp(client, app, (message) => toast.error(message))}
      codeForm={EmailCodeForm}
      inviteOnly={InviteOnlyNotice}
    />
  );
}

const chatShellPanes: ChatShellPanes = {
  cortel: (view, focus) => <MapView view={view ?? undefined} focus={focus ?? undefined} />,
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

/** The browser sign-in, which the main window's root keeps for the window's life. */
export { BrowserSignIn };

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
  const slots = homeSlots(onboardingHref);
  if (combined && (route === 'map' || route === 'home' || route === 'list')) {
    return (
      <MapAndList
        route={route}
        q={q}
        onboardingHref={onboardingHref}
        map={({ view, focus, onFilter, onCard }) => <MapView view={view} focus={focus} onFilter={onFilter} onCard={onCard} paned />}
        slots={slots}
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
  return <Home onboardingHref={onboardingHref} slots={slots} />;
}
