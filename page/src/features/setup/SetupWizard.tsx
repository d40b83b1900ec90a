// The desktop set-up after the first sign-in: what was found and what will be read and changed,
// the tools set up one after another, and About you drafted from the kept projects. Where it got
// to is kept, so closing Quillon part-way resumes there.
import { useEffect, useRef, useState } from 'react';
import { TOOL_NAMES } from '../../api/ai-tools';
import type { ApiClient } from '../../api/client';
import type { Session } from '../../api/records';
import { countPhrase, sentences } from '../../kit/format';
import { Button } from '../../kit/ui/button';
import { AppIcon } from '../../domain/apps/apps';
import { useAppHost, useDesktopSettings } from '../../shell/host';
import type { Found, FoundProject, FoundTool, SetupTool } from '../../shell/records';
import type { ToolOutcome } from '../../domain/setup/client';
import type { AboutYouAnswers, SetupProgress, SetupReader, SetupService } from '../../domain/setup/service';
import { classify, type SetupFailure } from '../../domain/setup/texts';
import { PlanView } from './PlanView';
import './setup.css';
import { type SceneStage, type SceneToolState, SetupScene } from './SetupScene';

export interface SetupWizardProps {
  client: ApiClient;
  session: Session;
  onOpen: () => void;
  onNotNow: () => void;
}

type Screen =
  | { kind: 'loading' }
  | { kind: 'load_error'; message: string }
  | { kind: 'signed_out' }
  | { kind: 'found'; found: Found; reader: SetupReader; history: 'thirty_days' | 'from_now'; areas: string[] }
  | { kind: 'setting_up' | 'about'; record: SetupProgress; reader: SetupReader; notices: string[]; found: Found | null };

/** The screens after a set-up was applied, which show its kept record. */
type KeptScreen = Extract<Screen, { record: SetupProgress }>;

type Draft = { kind: 'idle' | 'drafting' | 'skipped' | 'ready' } | { kind: 'failed'; message: string };
type Field = keyof AboutYouAnswers;

const STEPS = ['Found on this computer', 'Setting up', 'About you'];
const KEEP_FAILED = 'Where you are in set-up could not be kept on this computer. If you close Quillon now, it asks again.';
const READING_WAITS = 'Reading waits until it can, and About you is left for you to fill in.';
const NOT_VERIFIED = 'Not tried on a real computer yet';
const NO_ANSWERS: AboutYouAnswers = { whatYouDo: '', workingOn: '', howAiHelps: '' };

export const ANSWER_CHIPS = [
  { id: 'short', label: 'Short and direct', rule: 'Keep answers short and direct.' },
  { id: 'reasons', label: 'With the reasons', rule: 'Give the reasons behind an answer.' },
  { id: 'bullets', label: 'In bullet points', rule: 'Answer in bullet points.' },
] as const;

const usable = (tool: FoundTool) => tool.found && tool.problem === null;
const failureMessage = (failure: Exclude<SetupFailure, { kind: 'signed_out' }>, offline: string) =>
  failure.kind === 'offline' ? offline : failure.message;
const nothingWritten = (failure: Exclude<SetupFailure, { kind: 'signed_out' }>) =>
  failure.kind === 'offline' ? 'No connection. Nothing was written.' : sentences(failure.message, 'Nothing was written.');

export function SetupWizard(props: SetupWizardProps) {
  const host = useAppHost();
  if (!host.setup) throw new Error('Not implemented: desktop set-up needs the desktop app’s host (`AppHost.setup`)');
  return <Wizard {...props} setup={host.setup} signedOut={host.signedOut} />;
}

function Wizard({ client, session, onOpen, onNotNow, setup, signedOut }: SetupWizardProps & {
  setup: SetupService;
  signedOut?: () => void;
}) {
  const who = { userId: session.user.id, cortelId: session.cortel.id };
  const host = useAppHost();
  const settings = useDesktopSettings();
  const calm = host.settings ? (settings?.calmMotion ?? null) : false;

  const [screen, setScreen] = useState<Screen>({ kind: 'loading' });
  const [step, setStep] = useState(0);
  const [ticked, setTicked] = useState<Set<SetupTool>>(new Set());
  const [leftOut, setLeftOut] = useState<Set<string>>(new Set());
  const [showPlan, setShowPlan] = useState(false);
  const [connecting, setConnecting] = useState<SetupTool[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [retrying, setRetrying] = useState<SetupTool[] | null>(null);
  const [retryError, setRetryError] = useState<string | null>(null);
  const [continuing, setContinuing] = useState(false);
  const [continueError, setContinueError] = useState<string | null>(null);
  const [draft, setDraft] = useState<Draft>({ kind: 'idle' });
  const [answers, setAnswers] = useState<AboutYouAnswers>(NO_ANSWERS);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);

  const closed = useRef(false);
  const busy = useRef({ apply: false, retry: false, continue: false, save: false });
  const edited = useRef(new Set<Field>());
  const draftKey = useRef<string | null>(null);
  const draftRun = useRef(0);
  const heading = useRef<HTMLHeadingElement>(null);

  const showSignedOut = () => {
    if (!closed.current) setScreen({ kind: 'signed_out' });
  };

  function startDraft(reader: SetupReader, kept: FoundProject[], force = false) {
    const readerPart = reader.kind === 'ready' ? `ready:${reader.agent}` : `none:${reader.exists}:${reader.reason}`;
    const key = `${readerPart}|${kept.map((project) => project.key).join(',')}`;
    if (!force && key === draftKey.current) return;
    draftKey.current = key;
    const run = ++draftRun.current;
    const current = () => run === draftRun.current && !closed.current;
    if (reader.kind === 'none' && reader.exists) {
      setDraft({ kind: 'skipped' });
      return;
    }
    setDraft({ kind: 'drafting' });
    void (async () => {
      try {
        const digest = await setup.digest(kept);
        const drafted = await setup.draftAboutYou({ digest, reader });
        if (!current()) return;
        setAnswers((now) => {
          const next = { ...now };
          for (const field of Object.keys(NO_ANSWERS) as Field[]) if (!edited.current.has(field)) next[field] = drafted[field];
          return next;
        });
        setDraft({ kind: 'ready' });
      } catch (failure) {
        if (!current()) return;
        const told = classify('Quillon could not draft About you', failure);
        if (told.kind === 'signed_out') showSignedOut();
        else setDraft({ kind: 'failed', message: failureMessage(told, 'No connection. Nothing was written.') });
      }
    })();
  }

  async function load() {
    setScreen({ kind: 'loading' });
    setStep(0);
    let keptStage = true;
    try {
      let record = await setup.progress.get(who);
      let notices: string[] = [];
      if (record) {
        const statuses = await setup.status(who);
        if (statuses.some((status) => status.needsAgreement)) {
          await setup.progress.set(who, null);
          record = null;
        } else if (statuses.some((status) => !status.keyStored)) {
          const again = await setup.reconnect({ who, computerName: record.computerName, leftOut: record.leftOut });
          if (again.needsAgreement.length > 0) {
            await setup.progress.set(who, null);
            record = null;
          } else {
            notices = again.outcomes.flatMap((outcome) =>
              outcome.ok
                ? []
                : [`Quillon could not make new keys for these tools after you signed in again. ${TOOL_NAMES[outcome.tool]}: ${outcome.error}`]);
          }
        }
      }
      if (record) {
        const reader = await setup.reader();
        if (closed.current) return;
        startDraft(reader, record.kept);
        const about = record.step === 'about' && notices.length === 0 && record.outcomes.every((outcome) => outcome.ok);
        setScreen({ kind: about ? 'about' : 'setting_up', record, reader, notices, found: null });
        setStep(about ? 2 : 1);
        return;
      }
      keptStage = false;
      const [found, reader, history, areas] = await Promise.all([
        setup.find(), setup.reader(), setup.history(who), client.call('listAreas'),
      ]);
      if (closed.current) return;
      if (!found.available || !found.tools.some((tool) => tool.found)) {
        onNotNow();
        return;
      }
      setTicked(new Set(found.tools.filter(usable).map((tool) => tool.tool)));
      setLeftOut(new Set());
      setScreen({ kind: 'found', found, reader, history, areas: areas.areas.filter((area) => area.writable).map((area) => area.name) });
    } catch (failure) {
      if (closed.current) return;
      const told = classify('Quillon could not look for your coding tools', failure);
      if (told.kind === 'signed_out') showSignedOut();
      else if (keptStage || told.kind === 'offline') setScreen({ kind: 'load_error', message: failureMessage(told, 'No connection.') });
      else onNotNow();
    }
  }

  useEffect(() => {
    closed.current = false;
    void load();
    return () => {
      closed.current = true;
    };
    // The wizard loads once per person and cortel.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [who.userId, who.cortelId]);

  const headingKey = connecting ? 'setting_up' : screen.kind;
  useEffect(() => {
    if (headingKey !== 'loading') heading.current?.focus();
  }, [headingKey]);

  async function setUp(found: Found, reader: SetupReader, tools: SetupTool[]) {
    if (busy.current.apply || tools.length === 0) return;
    busy.current.apply = true;
    setConnecting(tools);
    setError(null);
    setStep(1);
    const computerName = found.computerName ?? 'This computer';
    const keptProjects = found.projects.filter((project) => !leftOut.has(project.key));
    const out = found.projects.filter((project) => leftOut.has(project.key)).map(({ key, label }) => ({ key, label }));
    try {
      let done;
      try {
        done = await setup.apply({ who, computerName, tools, leftOut: out });
      } catch (failure) {
        if (closed.current) return;
        const told = classify('Quillon could not set up your coding tools', failure);
        setConnecting(null);
        if (told.kind === 'signed_out') return showSignedOut();
        setStep(0);
        setError(nothingWritten(told));
        return;
      }
      if (closed.current) return;
      startDraft(reader, keptProjects);
      const record: SetupProgress = { step: 'setting_up', agreedAt: done.agreedAt, computerName, outcomes: done.outcomes, kept: keptProjects, leftOut: out };
      const notices: string[] = [];
      try {
        await setup.progress.set(who, record);
      } catch (failure) {
        if (classify('Quillon could not keep where set-up got to', failure).kind === 'signed_out') {
          setConnecting(null);
          return showSignedOut();
        }
        notices.push(KEEP_FAILED);
      }
      if (closed.current) return;
      setConnecting(null);
      setScreen({ kind: 'setting_up', record, reader, notices, found });
    } finally {
      busy.current.apply = false;
    }
  }

  async function retry(current: KeptScreen) {
    if (busy.current.retry) return;
    const failed = current.record.outcomes.filter((outcome) => !outcome.ok).map((outcome) => outcome.tool);
    busy.current.retry = true;
    setRetrying(failed);
    setRetryError(null);
    try {
      const { record } = current;
      const again = await setup.apply({ who, computerName: record.computerName, tools: failed, leftOut: record.leftOut });
      if (closed.current) return;
      const outcomes = record.outcomes.map((outcome) => again.outcomes.find((next) => next.tool === outcome.tool) ?? outcome);
      const next = { ...record, outcomes };
      setScreen({ ...current, record: next });
      await setup.progress.set(who, next).catch((failure: unknown) => {
        if (classify('Quillon could not keep where set-up got to', failure).kind === 'signed_out') showSignedOut();
      });
    } catch (failure) {
      if (closed.current) return;
      const told = classify('Quillon could not try the tools again', failure);
      if (told.kind === 'signed_out') showSignedOut();
      else setRetryError(told.kind === 'offline' ? 'No connection.' : `${told.message} Nothing was written.`.trim());
    } finally {
      busy.current.retry = false;
      if (!closed.current) setRetrying(null);
    }
  }

  async function carryOn(current: KeptScreen) {
    if (busy.current.continue) return;
    busy.current.continue = true;
    setContinuing(true);
    setContinueError(null);
    const record = { ...current.record, step: 'about' as const };
    try {
      await setup.progress.set(who, record);
      if (closed.current) return;
      startDraft(current.reader, record.kept);
      setStep(2);
      setScreen({ ...current, kind: 'about', record });
    } catch (failure) {
      if (closed.current) return;
      if (classify('Quillon could not keep where set-up got to', failure).kind === 'signed_out') showSignedOut();
      else setContinueError(KEEP_FAILED);
    } finally {
      busy.current.continue = false;
      if (!closed.current) setContinuing(false);
    }
  }

  async function save() {
    if (busy.current.save) return;
    busy.current.save = true;
    setSaving(true);
    setSaveError(null);
    try {
      await setup.saveAboutYou(answers);
    } catch (failure) {
      busy.current.save = false;
      if (closed.current) return;
      setSaving(false);
      const told = classify('Quillon could not save About you', failure);
      if (told.kind === 'signed_out') showSignedOut();
      else if (told.kind === 'offline') setSaveError('No connection. About you was not saved.');
      else setSaveError(`About you was not saved. Nothing was half-written. ${told.message}`);
      return;
    }
    await setup.progress.set(who, null).catch((failure: unknown) => console.error('Quillon could not clear where set-up got to', failure));
    draftRun.current += 1;
    busy.current.save = false;
    onOpen();
  }

  const edit = (field: Field, value: string) => {
    edited.current.add(field);
    setAnswers((now) => ({ ...now, [field]: value }));
  };

  // The figure's stage, tools and projects follow the screen.
  const found = screen.kind === 'found' ? screen.found : screen.kind === 'setting_up' || screen.kind === 'about' ? screen.found : null;
  const toSetUp = screen.kind === 'found' ? screen.found.tools.filter((tool) => usable(tool) && ticked.has(tool.tool)).map((tool) => tool.tool) : [];
  const outcomes = screen.kind === 'setting_up' || screen.kind === 'about' ? screen.record.outcomes : [];
  const sceneTool = (tool: FoundTool): SceneToolState => {
    if (connecting) return connecting.includes(tool.tool) ? 'connecting' : 'aside';
    if (screen.kind === 'found') return toSetUp.includes(tool.tool) ? 'found' : 'aside';
    if (retrying?.includes(tool.tool)) return 'connecting';
    const outcome = outcomes.find((each) => each.tool === tool.tool);
    return outcome === undefined ? 'aside' : outcome.ok ? 'connected' : 'failed';
  };
  const stage: SceneStage = (() => {
    switch (screen.kind) {
      case 'loading':
        return 'looking';
      case 'found':
        return connecting ? 'connecting' : 'choosing';
      case 'load_error':
      case 'signed_out':
        return 'oops';
      case 'setting_up':
        return retrying ? 'connecting' : 'connected';
      case 'about':
        return draft.kind === 'failed' ? 'oops' : draft.kind === 'skipped' ? 'connected' : draft.kind === 'ready' ? 'about' : 'drafting';
    }
  })();
  const scene = (
    <SetupScene
      stage={stage}
      calm={calm}
      tools={(found?.tools ?? []).filter((tool) => tool.found).map((tool) => ({
        id: tool.tool, name: tool.name, state: sceneTool(tool), logo: LOGOS[tool.tool],
      }))}
      projects={(found?.projects ?? []).slice(0, 8).map((project) => ({ id: project.key, name: project.label, out: leftOut.has(project.key) }))}
    />
  );

  // "Setting up" is ticked only when every tool was set up: a person may go on past a tool that
  // failed, and the list must not say it worked.
  const failedTools = outcomes.filter((outcome) => !outcome.ok).length;
  const mark = (index: number) => {
    if (index >= step) return null;
    if (index !== 1 || failedTools === 0) return <span aria-hidden="true">✓ </span>;
    return <span aria-hidden="true">{failedTools === outcomes.length ? '✕ ' : '! '}</span>;
  };
  const stepNote = (index: number) =>
    index < step && index === 1 && failedTools > 0 ? (
      <span className="sr">{failedTools === outcomes.length ? ' (no tool was set up)' : ' (not every tool was set up)'}</span>
    ) : null;
  const steps = (
    <ol className="setup-steps">
      {STEPS.map((name, index) => (
        <li key={name} aria-current={index === step ? 'step' : undefined}>
          {mark(index)}
          {name}
          {stepNote(index)}
        </li>
      ))}
    </ol>
  );
  const title = (text: string) => (
    <h1 ref={heading} tabIndex={-1}>
      {text}
    </h1>
  );

  let body;
  if (screen.kind === 'loading') {
    body = <p>Looking for your coding tools…</p>;
  } else if (screen.kind === 'signed_out') {
    body = (
      <>
        {title('You were signed out')}
        <p>Set-up stopped and the keys it made are gone. Sign in again to carry on from where you were.</p>
        <Button onClick={() => (signedOut ? signedOut() : window.location.assign('/'))}>Sign in</Button>
      </>
    );
  } else if (screen.kind === 'load_error') {
    body = (
      <>
        {title('Found on this computer')}
        <p role="alert">Quillon could not look for your coding tools. {screen.message}</p>
        <Button onClick={() => void load()}>Try again</Button>
        <Button variant="ghost" onClick={onNotNow}>Not now</Button>
      </>
    );
  } else if (screen.kind === 'found' && connecting) {
    body = (
      <>
        {title('Setting up')}
        <ul className="setup-outcomes">
          {connecting.map((tool) => (
            <li key={tool}>
              <ToolLogo tool={tool} />
              {TOOL_NAMES[tool]} · Setting up…
            </li>
          ))}
        </ul>
      </>
    );
  } else if (screen.kind === 'found') {
    body = (
      <FoundScreen
        title={title('Found on this computer')}
        screen={screen}
        ticked={ticked}
        leftOut={leftOut}
        toSetUp={toSetUp}
        error={error}
        showPlan={showPlan}
        onTick={(tool, on) => setTicked((now) => toggled(now, tool, on))}
        onLeaveOut={(key, out) => setLeftOut((now) => toggled(now, key, out))}
        onPlan={() => setShowPlan((shown) => !shown)}
        onSignedOut={showSignedOut}
        onSetUp={() => void setUp(screen.found, screen.reader, toSetUp)}
        onNotNow={onNotNow}
      />
    );
  } else if (screen.kind === 'setting_up') {
    const anyFailed = screen.record.outcomes.some((outcome) => !outcome.ok);
    body = (
      <>
        {title('Setting up')}
        <p>Each tool is connected on its own. A problem with one does not stop the others.</p>
        {screen.notices.map((notice) => (
          <p key={notice} role="alert">{notice}</p>
        ))}
        <ul className="setup-outcomes">
          {screen.record.outcomes.map((outcome) => (
            <OutcomeRow key={outcome.tool} outcome={outcome} />
          ))}
        </ul>
        {anyFailed && (
          <>
            {retryError && <p role="alert">{retryError}</p>}
            <Button variant="ghost" disabled={retrying !== null} onClick={() => void retry(screen)}>
              {retrying ? 'Trying again…' : 'Try the tools that failed again'}
            </Button>
          </>
        )}
        {continueError && <p role="alert">{continueError}</p>}
        <Button disabled={continuing || retrying !== null} onClick={() => void carryOn(screen)}>
          {continuing ? 'Saving…' : continueError ? 'Try again' : 'Continue'}
        </Button>
      </>
    );
  } else {
    const reader = screen.reader;
    const record = screen.record;
    const filled = Object.values(answers).every((answer) => answer.trim() !== '');
    body = (
      <>
        {title('About you')}
        <p>A first draft from your projects. Change anything: it is saved exactly as you leave it.</p>
        {draft.kind === 'drafting' && <p>Drafting from your projects…</p>}
        {draft.kind === 'skipped' && <p>{sentences(reader.kind === 'none' ? reader.reason : '', READING_WAITS)}</p>}
        {draft.kind === 'failed' && (
          <div role="alert">
            <p>About you could not be drafted. {draft.message}</p>
            <p>Fill it in yourself, or try the draft again.</p>
            <Button variant="ghost" onClick={() => startDraft(reader, record.kept, true)}>Draft again</Button>
          </div>
        )}
        <label>
          What do you do?
          <textarea rows={2} maxLength={2000} value={answers.whatYouDo} onChange={(event) => edit('whatYouDo', event.target.value)} />
        </label>
        <label>
          What are you working on?
          <textarea rows={4} maxLength={4000} value={answers.workingOn} onChange={(event) => edit('workingOn', event.target.value)} />
        </label>
        <fieldset>
          <legend>How should AI answer you?</legend>
          {ANSWER_CHIPS.map((chip) => (
            <Button key={chip.id} variant="ghost" aria-pressed={answers.howAiHelps === chip.rule} onClick={() => edit('howAiHelps', chip.rule)}>
              {chip.label}
            </Button>
          ))}
          <textarea aria-label="How should AI answer you?" rows={2} maxLength={2000} value={answers.howAiHelps}
            onChange={(event) => edit('howAiHelps', event.target.value)} />
        </fieldset>
        {saveError && <p role="alert">{saveError}</p>}
        <Button disabled={!filled || saving} onClick={() => void save()}>
          {saving ? 'Saving…' : saveError ? 'Try again' : 'Continue'}
        </Button>
        {!filled && draft.kind !== 'drafting' && <p className="small muted">Fill in all three to continue.</p>}
      </>
    );
  }

  return (
    <section className="page setup-wizard" data-view="Set up">
      {steps}
      <div className="setup-body">{body}</div>
      {scene}
    </section>
  );
}

const LOGOS: Record<SetupTool, string | null> = { claude_code: 'cc', codex: 'codex', cursor: 'cursor', antigravity: null };

/** A tool's app logo; a tool without one keeps an empty place, so the names stay in line. */
function ToolLogo({ tool }: { tool: SetupTool }) {
  const logo = LOGOS[tool];
  return <span aria-hidden="true">{logo ? <AppIcon app={logo} size="sm" /> : <span className="app-icon sm" />}</span>;
}

function toggled<T>(set: Set<T>, item: T, on: boolean): Set<T> {
  const next = new Set(set);
  if (on) next.add(item);
  else next.delete(item);
  return next;
}

function OutcomeRow({ outcome }: { outcome: ToolOutcome }) {
  const name = TOOL_NAMES[outcome.tool];
  if (!outcome.ok) {
    return (
      <li>
        <ToolLogo tool={outcome.tool} />
        {name} · Not set up
        <p role="alert">{sentences(outcome.error, outcome.step === 'key' ? 'Nothing was written for it.' : `Quillon’s entries for ${name} were not written.`)}</p>
      </li>
    );
  }
  const { result } = outcome;
  const parts = [
    result.alreadyConnected ? 'Already connected' : 'Connected',
    ...(result.hooks ? ['Hooks added'] : []),
    ...(result.skills.length > 0 ? [`${countPhrase(result.skills.length, 'skill')} added`] : []),
    ...(result.verified ? [] : [NOT_VERIFIED]),
  ];
  return (
    <li>
      <ToolLogo tool={outcome.tool} />
      {name} · {parts.join(' · ')}
      {result.byHand && <p>{result.byHand}</p>}
    </li>
  );
}

interface FoundScreenProps {
  title: React.ReactNode;
  screen: Extract<Screen, { kind: 'found' }>;
  ticked: Set<SetupTool>;
  leftOut: Set<string>;
  toSetUp: SetupTool[];
  error: string | null;
  showPlan: boolean;
  onTick: (tool: SetupTool, on: boolean) => void;
  onLeaveOut: (key: string, out: boolean) => void;
  onPlan: () => void;
  onSignedOut: () => void;
  onSetUp: () => void;
  onNotNow: () => void;
}

function shortDate(text: string): string | null {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date.toLocaleDateString(undefined, { day: 'numeric', month: 'short' });
}

function FoundScreen(props: FoundScreenProps) {
  const { screen, ticked, leftOut, toSetUp, error } = props;
  const { found, reader, history, areas } = screen;
  const missing = found.tools.filter((tool) => !tool.found).map((tool) => tool.name);
  const historyText = history === 'thirty_days'
    ? 'Sessions begun on this computer in the last 30 days, in the projects you leave ticked, and sessions from now on.'
    : 'Quillon was used on this computer before, so it reads only from now: sessions that end after you press Set up, in the projects you leave ticked.';
  const readerText = reader.kind === 'ready'
    ? `${reader.agent}, your own coding assistant, does the reading, on your own plan.`
    : reader.exists
      ? sentences(reader.reason, READING_WAITS)
      : 'No coding assistant on this computer can do the reading, so our cloud does it. The project names and session titles, and the newest 20 sessions, go to it.';
  return (
    <>
      {props.title}
      <p>
        Quillon looked for your coding tools and the projects you used them in. It noted only the folder and the time of each
        session. Nothing you typed or said has been read.
      </p>
      <h2>Coding tools</h2>
      <ul className="setup-tools">
        {found.tools.filter((tool) => tool.found).map((tool) => {
          const details = [
            ...(tool.version ? [`Version ${tool.version}`] : []),
            `${countPhrase(tool.sessions, 'session')} in the last 30 days`,
            ...(tool.verified ? [] : [NOT_VERIFIED]),
          ];
          return (
            <li key={tool.tool}>
              <ToolLogo tool={tool.tool} />
              <label>
                <input type="checkbox" checked={usable(tool) && ticked.has(tool.tool)} disabled={!usable(tool)}
                  onChange={(event) => props.onTick(tool.tool, event.target.checked)} />
                {tool.name}
              </label>
              <span className="small muted"> {details.join(' · ')}</span>
              {tool.problem && <p role="alert">{tool.problem}</p>}
            </li>
          );
        })}
      </ul>
      {missing.length > 0 && <p className="small muted">Not found: {missing.join(', ')}.</p>}
      <h2>Projects</h2>
      {found.projects.length === 0 ? (
        <p>No coding sessions in the last 30 days. Quillon will read new ones as they end.</p>
      ) : (
        <>
          <p className="small muted">Untick a project and Quillon never reads it.</p>
          <ul className="setup-projects">
            {found.projects.map((project) => {
              const date = shortDate(project.lastAt);
              return (
                <li key={project.key}>
                  <label>
                    <input type="checkbox" checked={!leftOut.has(project.key)} onChange={(event) => props.onLeaveOut(project.key, !event.target.checked)} />
                    {project.label}
                  </label>
                  <span className="small muted">
                    {' '}
                    {countPhrase(project.sessions, 'session')}
                    {date ? ` · last ${date}` : ''}
                    {project.tools.length > 0 ? ` · ${project.tools.map((tool) => TOOL_NAMES[tool]).join(', ')}` : ''}
                  </span>
                </li>
              );
            })}
          </ul>
        </>
      )}
      <h2>What happens when you press Set up</h2>
      <dl>
        <dt>What is read</dt>
        <dd>{`${historyText} ${readerText}`}</dd>
        <dt>What is changed</dt>
        <dd>Each ticked tool gets Quillon as a connection it can ask, a hook that saves a session when it ends, a note at the start of a session, and the Quillon skills.</dd>
        <dt>Which areas the tools get</dt>
        <dd>
          {areas.length > 0
            ? `Every area you can add to: ${areas.join(', ')}. Each key works for this cortel only and stops working when you sign out.`
            : 'The tools get none of your areas: you have no area to add to.'}
        </dd>
      </dl>
      <Button variant="link" onClick={props.onPlan}>{props.showPlan ? 'Hide what changes' : 'Show exactly what changes'}</Button>
      {props.showPlan && <PlanView tools={toSetUp} onSignedOut={props.onSignedOut} />}
      {error && <p role="alert">{error}</p>}
      <Button disabled={toSetUp.length === 0} onClick={props.onSetUp}>{error ? 'Try again' : 'Set up'}</Button>
      <Button variant="ghost" onClick={props.onNotNow}>Not now</Button>
      {toSetUp.length === 0 && <p className="small muted">Tick a tool to set up.</p>}
      <p className="small muted">Pressing Set up is your agreement to this.</p>
    </>
  );
}
