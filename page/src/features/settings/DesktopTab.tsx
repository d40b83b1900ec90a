// The Desktop tab: what Quillon reads on this computer and how the quick bar hears you. Every
// desktop setting it changes goes through the host's settings; a section whose host member is
// missing is not shown.
import { useCallback, useEffect, useState } from 'react';
import { LoadingRow } from '../../domain/pages';
import { toast } from '../../kit/toast';
import type { SettingsAdapter, Who } from '../../bridge/host';
import type { DesktopSettings, SettingsChange } from '../../bridge/records';
import { CodingSections } from './desktop-coding';
import {
  type Change, KeptSection, PipSection, PrivacySection, StartingSection, TalkingSection, UpdatesSection, WindowSection,
} from './desktop-device';
import { SourcesSections } from './desktop-sources';
import { refusal } from './rows';
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

const LEAD =
  'What Quillon reads on this computer, and how the quick bar hears you. Signing out pauses the folders and apps below. They carry on when you sign back in; another account is asked first.';

/** The last settings record, and a change that keeps it when the program refuses. */
function useSettings(adapter: SettingsAdapter | undefined): [DesktopSettings | null, Change] {
  const [settings, setSettings] = useState<DesktopSettings | null>(null);
  useEffect(() => {
    if (!adapter) return;
    let present = true;
    adapter.get().then(
      (first) => present && setSettings((now) => now ?? first),
      (error: unknown) => console.error('Quillon could not read the desktop settings', error),
    );
    const stop = adapter.onChange((next) => present && setSettings(next));
    return () => {
      present = false;
      stop();
    };
  }, [adapter]);
  const change = useCallback(
    async (wanted: SettingsChange, quiet = false) => {
      if (!adapter) throw new Error('This window has no desktop settings');
      try {
        const next = await adapter.set(wanted);
        setSettings(next);
        return next;
      } catch (error) {
        if (!quiet) toast.error(refusal(error));
        throw error;
      }
    },
    [adapter],
  );
  return [settings, change];
}

export function DesktopTab({ host, session }: SettingsTabProps) {
  const [settings, change] = useSettings(host.settings);
  const who: Who = { userId: session.user.id, id: session.cortel.id };
  // A refused change has been told already, and the switches keep showing the last record; a
  // quiet change is the caller's to tell.
  const settled: Change = useCallback(
    (wanted, silent) => (silent ? change(wanted, true) : change(wanted).catch(() => settings as DesktopSettings)),
    [change, settings],
  );
  const { toolSetup } = host;
  const hookToolsSetUp = useCallback(async () => {
    if (!toolSetup) return false;
    try {
      return (await toolSetup.tools(who)).some((tool) => tool.tool === 'claude_code' || tool.tool === 'cursor');
    } catch {
      return true;
    }
    // The scope is what matters, not the record that holds it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [toolSetup, who.id, who.userId]);

  if (!settings) {
    return (
      <TabPage title="Desktop" lead={LEAD}>
        <LoadingRow />
      </TabPage>
    );
  }
  return (
    <TabPage title="Desktop" lead={LEAD}>
      {host.sources && <SourcesSections sources={host.sources} settings={settings} hookToolsSetUp={hookToolsSetUp} timeZone={session.timeZone} />}
      {toolSetup && <CodingSections key={`${who.id}:${who.userId}`} setup={toolSetup} who={who} />}
      {host.window && <WindowSection window={host.window} settings={settings} timeZone={session.timeZone} />}
      {session.flags.desktop_pip && <PipSection settings={settings} change={settled} />}
      <TalkingSection settings={settings} change={settled} readAloud={session.flags.read_aloud} />
      <PrivacySection microphone={host.microphone} />
      <StartingSection settings={settings} change={settled} />
      {host.updates && <UpdatesSection updates={host.updates} />}
      {host.kept && <KeptSection kept={host.kept} who={who} timeZone={session.timeZone} />}
    </TabPage>
  );
}
