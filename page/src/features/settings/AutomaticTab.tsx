// "Saved automatically": the sources that save on the service's side by themselves, a pause of
// all of them, and each source's switch. The state is loaded again every minute and whenever the
// window gains focus; only the first load shows a failure.
import { useCallback, useEffect, useRef, useState } from 'react';
import { isToolKey, TOOL_NAMES } from '../../api/ai-tools';
import type { CaptureSource, CaptureStatus } from '../../api/records';
import { type Clock, clockTime, dayDifference, relativeTime, shortDate } from '../../kit/format';
import { Button } from '../../kit/ui/button';
import { Switch, Tag } from '../../kit/ui/toggle';
import { toast } from '../../kit/toast';
import { LoadError } from '../../kit/empty';
import { LoadingRow } from '../../domain/pages';
import { failureText, PLAIN_FAILURE } from './parts';
import { minutesLeft, pauseEnd, untilNextMinute } from './pause';
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

const RELOAD_MS = 60_000;

type Kind = CaptureSource['kind'];

const HINTS: Partial<Record<Kind, string>> = {
  folder: 'Reads new and changed files in this folder.',
  obsidian: 'Reads new and changed notes in this Obsidian vault.',
  window_app: 'Reads this app’s window when you ask about it.',
  extension_site: 'Keeps the pages you read on this site.',
  connector: 'Brings in what you connected in Your apps.',
};

interface Group {
  title: string;
  kinds: readonly Kind[];
}

const GROUPS: readonly Group[] = [
  { title: 'On this computer', kinds: ['folder', 'obsidian', 'window_app'] },
  { title: 'Your AI tools', kinds: ['codex', 'claude_code', 'cursor', 'antigravity'] },
  { title: 'Websites', kinds: ['extension_site'] },
  { title: 'Connected apps', kinds: ['connector'] },
];

function hintOf(source: CaptureSource): string {
  const tool = isToolKey(source.kind) ? TOOL_NAMES[source.kind] : null;
  return tool ? `Saves the decisions from your ${tool} sessions.` : (HINTS[source.kind] ?? '');
}

/** "14:30" today, else "Tue 3 Mar at 14:30". */
function dayOrTime(when: string, clock: Clock): string {
  const time = clockTime(when, clock);
  return dayDifference(when, clock) === 0 ? time : `${shortDate(when, clock)} at ${time}`;
}

interface Loaded {
  status: CaptureStatus;
  /** The local time the answer came, for the pause's end on this computer's clock. */
  arrivedAt: number;
}

export function AutomaticTab({ client, host, session }: SettingsTabProps) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [firstError, setFirstError] = useState<Error | null>(null);
  const [announced, setAnnounced] = useState('');
  const [, redraw] = useState(0);
  const [pauseChoice, setPauseChoice] = useState<'15' | '60' | 'open'>('60');
  const live = useRef(true);

  const load = useCallback(
    async (first = false) => {
      try {
        const status = await client.call('getCapture');
        if (live.current) setLoaded({ status, arrivedAt: Date.now() });
      } catch (error) {
        // Later loads fail silently: what is shown stays until one succeeds.
        if (first && live.current) setFirstError(error instanceof Error ? error : new Error(String(error)));
      }
    },
    [client],
  );

  useEffect(() => {
    live.current = true;
    void load(true);
    const timer = setInterval(() => void load(), RELOAD_MS);
    const focused = () => void load();
    window.addEventListener('focus', focused);
    return () => {
      live.current = false;
      clearInterval(timer);
      window.removeEventListener('focus', focused);
    };
  }, [load]);

  const status = loaded?.status;
  const timed = status && status.state === 'paused' && !status.pausedOpen && status.pausedUntil;
  const end = timed && loaded ? pauseEnd(status.pausedUntil!, status.serverNow, loaded.arrivedAt) : null;

  // The minutes left are redrawn as each minute passes; when the pause ends the state is read again.
  useEffect(() => {
    if (end === null) return;
    let timer: ReturnType<typeof setTimeout>;
    const tick = () => {
      const wait = untilNextMinute(end, Date.now());
      if (wait === 0) {
        void load();
        return;
      }
      timer = setTimeout(() => {
        redraw((n) => n + 1);
        tick();
      }, wait);
    };
    tick();
    return () => clearTimeout(timer);
  }, [end, load]);

  function announce(sentence: string) {
    setAnnounced(sentence);
  }

  async function resume() {
    try {
      const next = await client.call('resumeCapture');
      setLoaded({ status: next, arrivedAt: Date.now() });
      announce('Resumed. Sources that are on save again.');
    } catch (error) {
      toast.error(failureText(error));
    }
  }

  async function pause() {
    try {
      const body = pauseChoice === 'open' ? ({ untilResumed: true } as const) : { minutes: pauseChoice === '15' ? (15 as const) : (60 as const) };
      const next = await client.call('pauseCapture', { body });
      setLoaded({ status: next, arrivedAt: Date.now() });
    } catch (error) {
      toast.error(failureText(error));
    }
  }

  function replaceSource(source: CaptureSource) {
    setLoaded((current) =>
      current && { ...current, status: { ...current.status, sources: current.status.sources.map((s) => (s.id === source.id ? source : s)) } },
    );
  }

  async function turn(source: CaptureSource, on: boolean) {
    const paused = status?.state === 'paused';
    replaceSource({ ...source, state: on ? (paused ? 'paused' : 'on') : 'off' });
    try {
      const answer = await client.call('setCaptureSource', { params: { id: source.id }, body: { state: on ? 'on' : 'off' } });
      replaceSource(answer.source);
      announce(on ? `${source.label} is on.` : `${source.label} is off. What it saved stays.`);
      void load();
    } catch (error) {
      console.error('Quillon could not change a source', error);
      replaceSource(source);
      toast.error(PLAIN_FAILURE);
    }
  }

  const clock: Clock = { now: Date.now(), timeZone: session.timeZone };
  const desktop = host.settings !== undefined;

  return (
    <TabPage title="Saved automatically" lead="What Quillon saves on its own, and when you agreed to it. Everything starts off until you turn it on.">
      <p className="sr" role="status" aria-live="polite">
        {announced}
      </p>
      {!status && firstError && <LoadError retry={() => void load(true)} message={failureText(firstError, firstError.message)} />}
      {!status && !firstError && <LoadingRow />}
      {status && (
        <>
          {status.state === 'paused' ? (
            <div className="settings-card" data-paused="">
              <strong>{status.pausedOpen || !status.pausedUntil ? 'Paused until you resume' : `Paused until ${dayOrTime(status.pausedUntil, clock)}`}</strong>
              <p className="settings-note">
                {end !== null
                  ? `Nothing saves by itself until then. ${minutesLeft(end, Date.now())} ${minutesLeft(end, Date.now()) === 1 ? 'minute' : 'minutes'} left.`
                  : 'Nothing saves by itself until you turn it back on.'}
                {' What you add yourself still comes in.'}
              </p>
              <div>
                <Button size="sm" onClick={() => void resume()}>
                  Resume
                </Button>
              </div>
            </div>
          ) : status.sources.some((source) => source.state !== 'off') ? (
            <div className="settings-card">
              <strong>Pause everything</strong>
              <p className="settings-note">Stops every source below at once. What you add yourself still comes in.</p>
              <div className="settings-command">
                <select className="field" aria-label="How long" value={pauseChoice} onChange={(event) => setPauseChoice(event.target.value as typeof pauseChoice)}>
                  <option value="15">For 15 minutes</option>
                  <option value="60">For 1 hour</option>
                  <option value="open">Until I turn it back on</option>
                </select>
                <Button size="sm" onClick={() => void pause()}>
                  Pause
                </Button>
              </div>
            </div>
          ) : (
            <div className="settings-card">
              <strong>Nothing saves by itself</strong>
              <p className="settings-note">
                Only what you add yourself comes into Quillon. Turn on a source below and Quillon saves from it on its own; what it finds waits in{' '}
                <a href="#/review">To check</a> until you keep it.
              </p>
            </div>
          )}
          {GROUPS.map((group, index) => (
            <SourceGroup
              key={group.title}
              group={group}
              sources={status.sources.filter((source) => group.kinds.includes(source.kind))}
              clock={clock}
              desktop={desktop}
              onTurn={(source, on) => void turn(source, on)}
            >
              {index === 0 && <RemovedSecretsLine host={host} />}
            </SourceGroup>
          ))}
        </>
      )}
    </TabPage>
  );
}

function SourceGroup({
  group,
  sources,
  clock,
  desktop,
  onTurn,
  children,
}: {
  group: Group;
  sources: CaptureSource[];
  clock: Clock;
  desktop: boolean;
  onTurn: (source: CaptureSource, on: boolean) => void;
  children?: React.ReactNode;
}) {
  return (
    <section className="settings-section" aria-label={group.title}>
      <h3>{group.title}</h3>
      {sources.length === 0 ? <EmptyGroup kinds={group.kinds} desktop={desktop} /> : sources.map((source) => <SourceRow key={source.id} source={source} clock={clock} onTurn={onTurn} />)}
      {children}
    </section>
  );
}

function EmptyGroup({ kinds, desktop }: { kinds: readonly Kind[]; desktop: boolean }) {
  if (kinds.includes('folder')) {
    return (
      <p className="settings-note">
        {desktop ? 'Folders and Obsidian vaults show here once you add one from Quillon in the system tray.' : 'Folders and Obsidian vaults show here once you add one from the desktop app.'}
      </p>
    );
  }
  if (kinds.includes('codex')) return <p className="settings-note">Codex, Claude Code and Cursor sessions show here once the desktop app finds them on your computer.</p>;
  if (kinds.includes('extension_site')) return <p className="settings-note">Sites show here when you choose to keep pages from them in the browser extension.</p>;
  return (
    <p className="settings-note">
      Apps you connect show here. <a href="#/settings/apps">Open Your apps</a>
    </p>
  );
}

function SourceRow({ source, clock, onTurn }: { source: CaptureSource; clock: Clock; onTurn: (source: CaptureSource, on: boolean) => void }) {
  const connector = source.kind === 'connector';
  const mark = source.state === 'on' ? 'On' : source.state === 'paused' ? 'Paused' : 'Off';
  return (
    <div className="settings-row" data-source={source.key}>
      <div className="settings-row-text">
        <span className="settings-row-title">{source.label}</span>
        <span className="settings-row-hint">
          {hintOf(source)}
          {source.deviceName && ` On ${source.deviceName}.`}
          {source.consentedAt && ` You agreed on ${shortDate(source.consentedAt, clock)} at ${clockTime(source.consentedAt, clock)}.`}
          {source.lastSavedAt && ` Last saved ${relativeTime(source.lastSavedAt, clock)}.`}
          {source.state === 'off' && !connector && (
            <>
              {' Turn it on and new things it finds wait in '}
              <a href="#/review">To check</a>
              {' until you keep them.'}
            </>
          )}
          {source.state === 'off' && source.lastSavedAt && ' What it saved before stays in your cortel.'}
        </span>
      </div>
      <div className="settings-row-controls">
        <Tag variant={source.state === 'on' ? 'green' : source.state === 'paused' ? 'yellow' : 'default'} data-mark={source.state}>
          {mark}
        </Tag>
        {connector ? (
          <a href={`#/settings/apps/${encodeURIComponent(source.key)}`}>Open in Your apps</a>
        ) : (
          <Switch aria-label={source.label} checked={source.state !== 'off'} onCheckedChange={(on) => onTurn(source, on)} />
        )}
      </div>
    </div>
  );
}

/** What the desktop took out of files before sending them, kept current as it counts. */
function RemovedSecretsLine({ host }: { host: SettingsTabProps['host'] }) {
  const secrets = host.removedSecrets;
  const [count, setCount] = useState(() => secrets?.count() ?? 0);
  useEffect(() => secrets?.onChange(setCount), [secrets]);
  if (!secrets) return null;
  return (
    <p className="settings-note">
      {count === 0
        ? 'Keys, card numbers and one-time codes are taken out of text files on this computer before sending. None found yet.'
        : `Removed ${count} ${count === 1 ? 'secret' : 'secrets'} from files on this computer before sending them.`}
    </p>
  );
}
