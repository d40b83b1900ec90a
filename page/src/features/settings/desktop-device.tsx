// The Desktop tab's sections about this computer itself: reading a window, the quick bar (Pip),
// talking, the microphone, opening at login, updates and recordings kept here.
import { useCallback, useEffect, useState } from 'react';
import { useLoad } from '../../kit/load';
import { useReducedMotion } from '../../kit/motion';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '../../kit/ui/select';
import type { AppHost, Microphone, UpdatesAdapter, Who, WindowAdapter } from '../../bridge/host';
import type { DesktopSettings, SettingsChange, UpdateState } from '../../bridge/records';
import { useUpdateRestart } from '../../domain/update-restart';
import { accessTexts } from '../../bridge/window-text';
import { agreedDate, COMPUTER, isChoice, TRAY, VOICE_LANGUAGES, VOICE_SCRIPTS } from './desktop-words';
import { CouldNotLoad, Row, Section, SwitchRow, useOnFocus } from './rows';
import { TalkKey } from './talk-key';

/** Saves a change of the desktop settings; a refusal is a toast unless `quiet`, and rejects. */
export type Change = (change: SettingsChange, quiet?: boolean) => Promise<DesktopSettings>;

/**
 * A permission read at once and again whenever the window gains focus. When the program cannot
 * ask at all (its helper program is missing from the install), `missing` holds its sentence.
 */
function usePermission<T>(ask: (() => Promise<T>) | undefined) {
  const [status, setStatus] = useState<T | null>(null);
  const [missing, setMissing] = useState<string | null>(null);
  const read = useCallback(() => {
    ask?.().then(
      (answer) => {
        setMissing(null);
        setStatus(answer);
      },
      (error: unknown) => {
        if (typeof error === 'string') setMissing(error);
        else console.error('Quillon could not read a permission', error);
      },
    );
  }, [ask]);
  useEffect(read, [read]);
  useOnFocus(read);
  return { status, setStatus, missing };
}

export function WindowSection({ window: adapter, settings, timeZone }: { window: WindowAdapter; settings: DesktopSettings; timeZone: string }) {
  const { status: access, setStatus: setAccess, missing } = usePermission(adapter.access);
  const granted = access === 'granted';
  const apps = Object.entries(settings.windowApps).sort(([, a], [, b]) => a.name.localeCompare(b.name));
  const allow = () =>
    adapter.allowAccess().then(setAccess, (error: unknown) => {
      console.error('Quillon could not ask for the accessibility switch', error);
      toast.error('That did not work. Try again.');
    });
  return (
    <Section title="Ask about a window">
      <Row
        title="Accessibility"
        inactive={access === null && missing === null}
        hintRole={missing === null ? undefined : 'alert'}
        hint={
          missing ??
          (granted
            ? 'Allowed. A window is read only when the key opens the quick bar, never in the background.'
            : `Off. To ask about a window, turn on this ${COMPUTER}’s accessibility. Nothing is read without it.`)
        }
      >
        {access !== null && missing === null && !granted && <Button variant="outline" size="sm" onClick={() => void allow()}>{accessTexts.button}</Button>}
      </Row>
      <p className="settings-note">
        {`Press the key over an app and the quick bar asks before it reads that app. Password managers, banking apps, system settings and terminals are never read. Window text goes to Quillon only when you ask about it or save it, after secrets are taken out on this ${COMPUTER}.`}
      </p>
      {apps.map(([bundleId, app]) => (
        <Row
          key={bundleId}
          title={app.name}
          hint={app.choice === 'always' ? `Read when you press the key over it. You agreed on ${agreedDate(app.agreedAt, timeZone)}.` : `Never read. You chose this on ${agreedDate(app.agreedAt, timeZone)}.`}
        >
          <Button
            variant="outline"
            size="sm"
            aria-label={`Remove ${app.name}`}
            onClick={() => void adapter.remove(bundleId).catch((error: unknown) => toast.error(String(error instanceof Error ? error.message : error)))}
          >
            Remove
          </Button>
        </Row>
      ))}
    </Section>
  );
}

export function PipSection({ settings, change }: { settings: DesktopSettings; change: Change }) {
  const reduced = useReducedMotion();
  return (
    <Section title="Pip">
      <SwitchRow
        title="Show Pip on screen"
        hint={`A small Pip at the edge of your screen. When it’s off, the talking key does nothing and Ask or save in ${TRAY} still opens Pip.`}
        checked={settings.showPip}
        onChange={(on) => void change({ showPip: on })}
      />
      <SwitchRow
        title="Hide when not in use"
        hint="Pip shows only while you hold the key or its box is open."
        checked={settings.hideWhenIdle}
        disabled={!settings.showPip}
        onChange={(on) => void change({ hideWhenIdle: on })}
      />
      <SwitchRow title="Pin in place" hint="Pip stays where it is and can’t be dragged." checked={settings.pinned} onChange={(on) => void change({ pinned: on })} />
      <SwitchRow
        title="Calm motion"
        hint={reduced ? `This ${COMPUTER} is set to reduce motion, so Pip moves less either way.` : `Pip moves less. It also follows your ${COMPUTER}’s reduce motion setting.`}
        checked={reduced || settings.calmMotion}
        disabled={reduced}
        onChange={(on) => void change({ calmMotion: on })}
      />
    </Section>
  );
}

function Choice({ title, hint, value, choices, onChange }: { title: string; hint: string; value: string; choices: readonly (readonly [string, string])[]; onChange: (value: string) => void }) {
  return (
    <Row title={title} hint={hint}>
      <Select value={isChoice(choices, value) ? value : undefined} onValueChange={(next) => isChoice(choices, next) && onChange(next)}>
        <SelectTrigger aria-label={title}>
          <SelectValue />
        </SelectTrigger>
        <SelectContent>
          {choices.map(([key, label]) => (
            <SelectItem key={key} value={key}>{label}</SelectItem>
          ))}
        </SelectContent>
      </Select>
    </Row>
  );
}

export function TalkingSection({ settings, change, readAloud }: { settings: DesktopSettings; change: Change; readAloud: boolean }) {
  return (
    <Section title="Talking">
      <TalkKey talkKey={settings.talkKey} save={(talkKey) => change({ talkKey }, true)} />
      <SwitchRow title="Quick bar sounds" hint="A quiet sound when the quick bar starts listening, stops, and finishes." checked={settings.sounds} onChange={(on) => void change({ sounds: on })} />
      <Choice title="Language" hint="The language you speak. You can mix in English." value={settings.voiceLanguage} choices={VOICE_LANGUAGES} onChange={(voiceLanguage) => void change({ voiceLanguage })} />
      <Choice title="Write my words" hint="How what you say is written down." value={settings.voiceScript} choices={VOICE_SCRIPTS} onChange={(voiceScript) => void change({ voiceScript })} />
      {readAloud && (
        <SwitchRow title="Read answers aloud" hint="The quick bar says its answers out loud as well as writing them." checked={settings.readAloud} onChange={(on) => void change({ readAloud: on })} />
      )}
    </Section>
  );
}

const LISTENS = 'The quick bar listens only while you hold the talking key or click the mic.';
const REFUSED = 'Quillon can’t use the microphone. Allow it in your desktop’s sound settings: choose a microphone there and turn it on';
/** Where to look when the program has no sound settings it could open. */
const REFUSED_WHERE = `${REFUSED} (on GNOME, Settings → Sound → Input; elsewhere, a volume control such as pavucontrol).`;

export function PrivacySection({ microphone }: { microphone: Microphone | undefined }) {
  const { status: state, setStatus: setState, missing } = usePermission(microphone?.status);
  const status = state?.status ?? null;
  const refused = status === 'denied';
  const allow = () =>
    microphone?.allow().then(
      (answer) => setState((shown) => shown && { ...shown, status: answer }),
      (error: unknown) => {
        console.error('Quillon could not ask for the microphone', error);
        toast.error('That did not work. Try again.');
      },
    );
  return (
    <Section title="Privacy">
      {microphone && (status !== null || missing !== null) && (
        <Row
          title="Microphone"
          hintRole={missing === null ? undefined : 'alert'}
          hint={
            missing ??
            (status === 'granted'
              ? `Allowed. ${LISTENS}`
              : status === 'not_determined'
                ? `${LISTENS} Your ${COMPUTER} asks the first time.`
                : `${state?.soundSettings ? `${REFUSED}.` : REFUSED_WHERE} ${LISTENS}`)
          }
        >
          {missing === null && status === 'not_determined' && <Button variant="outline" size="sm" onClick={() => void allow()}>Allow</Button>}
          {missing === null && refused && state?.soundSettings && (
            <Button variant="outline" size="sm" onClick={() => void allow()}>Open sound settings</Button>
          )}
        </Row>
      )}
      <p className="settings-note">
        Your voice goes to the speech service that turns it into words. So that it spells names right, the names of people and projects in Quillon go with it.
      </p>
    </Section>
  );
}

export function StartingSection({ settings, change }: { settings: DesktopSettings; change: Change }) {
  return (
    <Section title="Starting up">
      <SwitchRow
        title="Open Quillon when you log in"
        hint="Off unless you turn it on. Quillon then adds its entry to ~/.config/autostart, the programs your desktop opens at login."
        checked={settings.openAtLogin}
        onChange={(on) => void change({ openAtLogin: on })}
      />
    </Section>
  );
}

export function UpdatesSection({ updates }: { updates: UpdatesAdapter }) {
  const [state, setState] = useState<UpdateState | null>(null);
  const { why, restart } = useUpdateRestart();
  useEffect(() => {
    let present = true;
    updates.state().then(
      (first) => present && setState((now) => now ?? first),
      (error: unknown) => console.error('Quillon could not read the update state', error),
    );
    const stop = updates.onReady((ready) => setState((now) => (now ? { ...now, ready } : now)));
    return () => {
      present = false;
      stop();
    };
  }, [updates]);
  if (!state) return null;
  const saving = why === 'saving';
  const hint = saving
    ? 'Quillon is still saving your meeting. Choose Restart now again in a moment.'
    : state.ready
      ? `Version ${state.ready.version} is installed. It starts when Quillon restarts.`
      : state.enabled
        ? 'Quillon updates itself. Check now to get a new version straight away.'
        : 'This build doesn’t update itself.';
  return (
    <Section title="Updates">
      <Row title={`Quillon ${state.version}`} hint={hint} hintRole={saving ? 'status' : undefined}>
        {state.ready ? (
          <Button size="sm" onClick={() => void restart()}>Restart now</Button>
        ) : (
          <Button
            variant="outline"
            size="sm"
            disabled={!state.enabled}
            onClick={() => void updates.check().catch((error: unknown) => toast.error(String(error instanceof Error ? error.message : error)))}
          >
            Check for updates
          </Button>
        )}
      </Row>
    </Section>
  );
}

export function KeptSection({ kept, who, timeZone }: { kept: NonNullable<AppHost['kept']>; who: Who; timeZone: string }) {
  const load = useLoad(() => kept.list(who), [kept, who.id, who.userId]);
  const [deleted, setDeleted] = useState<ReadonlySet<string>>(new Set());
  const title = `Recordings kept on this ${COMPUTER}`;
  if (load.error) {
    return (
      <Section title={title}>
        <CouldNotLoad what={`the recordings kept on this ${COMPUTER}`} nothing="Nothing was deleted." retry={load.retry} />
      </Section>
    );
  }
  const rows = (load.data ?? []).filter((recording) => !deleted.has(recording.id));
  if (rows.length === 0) return null;
  const remove = async (id: string) => {
    try {
      await kept.remove(id);
      setDeleted((gone) => new Set([...gone, id]));
    } catch (error) {
      console.error('Quillon could not delete a kept recording', error);
      toast.error('That recording couldn’t be deleted. Try again.');
    }
  };
  return (
    <Section title={title}>
      {rows.map((recording) => {
        const date = agreedDate(recording.savedAtMs, timeZone);
        return (
          <Row key={recording.id} title={`A recording kept on this ${COMPUTER} from ${date} couldn’t be saved to Quillon.`} hint="It stays here until you delete it.">
            <Button variant="outline" size="sm" aria-label={`Delete the recording from ${date}`} onClick={() => void remove(recording.id)}>Delete</Button>
          </Row>
        );
      })}
    </Section>
  );
}
