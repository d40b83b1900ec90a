// The classic signed-in window: the header, the view of the current route with the chat beside
// it (or as a sheet on a narrow window), and the sheets and dialogs over them.
import { useCallback, useEffect, useRef, useSyncExternalStore } from 'react';
import { focusAskBox } from '../domain/ask-box/focus';
import { play } from '../kit/sounds';
import { Sheet, SheetContent, SheetDescription, SheetTitle } from '../kit/ui/dialog';
import { cx } from '../kit/ui/cx';
import { useCortelData, useSlice, WIDE_QUERY } from '../controller/controller';
import { Header } from './header';
import { useAppHost } from '../bridge/host';
import { useQuickKeys } from '../kit/quick-keys';
import { rememberView, routeOf, useHash, useRoute } from '../kit/router';
import { routeTitles } from './routes';
import { useTrayCommands } from '../domain/tray';
import { slots, View } from './features';

const { AddSheet, ChatPanel, DropTarget, QuickPanel, RecorderSheet, SettingsDialog, UpdatePrompt } = slots;

function subscribeToWidth(changed: () => void): () => void {
  const query = window.matchMedia?.(WIDE_QUERY);
  query?.addEventListener('change', changed);
  return () => query?.removeEventListener('change', changed);
}

/** Whether the window is wide enough for the chat beside the view. */
function useWide(): boolean {
  return useSyncExternalStore(subscribeToWidth, () => window.matchMedia?.(WIDE_QUERY).matches ?? false, () => false);
}

interface ClassicShellProps {
  productName: string;
  /** Where the page runs: "desktop" in the app. */
  surface: string;
  onboardingHref: string;
}

export function ClassicShell({ productName, surface, onboardingHref }: ClassicShellProps) {
  const { session } = useCortelData();
  const { chatOpen, setChatOpen, setPanelOpen, ask } = useSlice('ask');
  const { rec, setRec, recordingControls } = useSlice('recording');
  const { setAddOpen } = useSlice('add');
  const openAdd = useCallback(() => setAddOpen(true), [setAddOpen]);
  const host = useAppHost();
  const hash = useHash();
  const route = useRoute();
  const wide = useWide();
  const inSettings = route.route === 'settings';

  // The dialog keeps the page shown before it behind it, and its own tab while it closes.
  const background = useRef(inSettings ? '' : hash);
  const settingsPlace = useRef<{ tab?: string; sub?: string }>({});
  if (inSettings) settingsPlace.current = { tab: route.arg, sub: route.sub };
  else background.current = hash;
  const behind = inSettings ? routeOf(background.current) : route;
  const combined = session.flags.cortel_combined_view;

  const wasInSettings = useRef(false);
  useEffect(() => {
    if (inSettings !== wasInSettings.current) play(inSettings ? 'open' : 'close');
    wasInSettings.current = inSettings;
  }, [inSettings]);

  useEffect(() => {
    if (!wide) setChatOpen(false);
  }, [wide, setChatOpen]);

  useEffect(() => {
    const label = routeTitles[route.route];
    document.title = label ? `${label} · ${productName}` : productName;
    if (route.route !== 'settings') window.scrollTo(0, 0);
  }, [route.route, route.arg, productName]);

  useEffect(() => {
    if (route.route === 'map' || route.route === 'home') rememberView(route.route);
  }, [route.route]);

  // "#/search?q=…" asks and steps back to where the person was.
  const question = route.route === 'search' ? (route.q.q ?? '') : null;
  const searched = useRef<string | null>(null);
  useEffect(() => {
    if (question === null) {
      searched.current = null;
      return;
    }
    if (searched.current === hash) return;
    searched.current = hash;
    window.history.back();
    if (question !== '') void ask(question);
  }, [hash, question, ask]);

  const askKey = useCallback(() => {
    if (inSettings) {
      setPanelOpen((open) => !open);
      return;
    }
    setChatOpen(true);
    focusAskBox();
  }, [inSettings, setPanelOpen, setChatOpen]);
  useQuickKeys(askKey, { panel: () => setPanelOpen(true), add: () => setAddOpen(true) });
  useTrayCommands(host.onCommand, {
    rec,
    setRec,
    setPanelOpen,
    controls: recordingControls,
  });

  const toggleChat = () => {
    if (chatOpen) {
      setChatOpen(false);
      return;
    }
    setChatOpen(true);
    focusAskBox();
  };

  const onMap = behind.route === 'map' || (behind.route === 'home' && combined && wide);
  return (
    <>
      <div className={cx('qv-app', chatOpen && wide && 'chat-on', onMap && 'on-map')}>
        <Header productName={productName} route={route.route} settingsOpen={inSettings} toggleChat={toggleChat} />
        <div className="workspace">
          <main id="view" className="main">
            <View route={behind} combined={combined} cortelId={session.cortel.id} onboardingHref={onboardingHref} />
          </main>
          {wide && chatOpen && (
            <aside className="chat" id="chat" aria-label="Ask or save">
              <ChatPanel openAdd={openAdd} />
            </aside>
          )}
        </div>
      </div>
      {!wide && (
        <Sheet open={chatOpen && !inSettings} onOpenChange={setChatOpen}>
          <SheetContent className="chat-sheet">
            <SheetTitle className="sr">Ask or save</SheetTitle>
            <SheetDescription className="sr">Ask about anything you saved, or save a note.</SheetDescription>
            <ChatPanel openAdd={openAdd} />
          </SheetContent>
        </Sheet>
      )}
      <RecorderSheet surface={surface} />
      <AddSheet />
      <DropTarget projectId={behind.route === 'project' ? (behind.arg ?? null) : null} />
      <QuickPanel />
      <UpdatePrompt />
      <SettingsDialog open={inSettings} tab={settingsPlace.current.tab} sub={settingsPlace.current.sub} behind={behind} />
    </>
  );
}
