// The desktop set-up's state machine: what was found, the screen it is on, the tools being set
// up or tried again, the About-you draft and its answers, and where it got to, kept so closing
// Quillon part-way resumes there. Every step notices a sign-out and a closed wizard.
import { useEffect, useRef, useState } from 'react';
import { TOOL_NAMES } from '../../api/ai-tools';
import type { ApiClient } from '../../api/client';
import type { Session } from '../../api/records';
import { sentences } from '../../kit/format';
import type { Found, FoundProject, FoundTool, SetupTool } from '../../bridge/records';
import type { AboutYouAnswers, SetupProgress, SetupReader, SetupService } from '../../domain/setup/service';
import { classify, type SetupFailure } from '../../domain/setup/texts';

export type Screen =
  | { kind: 'loading' }
  | { kind: 'load_error'; message: string }
  | { kind: 'signed_out' }
  | { kind: 'found'; found: Found; reader: SetupReader; history: 'thirty_days' | 'from_now'; areas: string[] }
  | { kind: 'setting_up' | 'about'; record: SetupProgress; reader: SetupReader; notices: string[]; found: Found | null };

/** The screens after a set-up was applied, which show its kept record. */
export type KeptScreen = Extract<Screen, { record: SetupProgress }>;

/** Where the About-you draft is; a ready draft says whether it brought any words at all. */
export type Draft =
  | { kind: 'idle' | 'drafting' | 'skipped' }
  | { kind: 'ready'; drafted: boolean }
  | { kind: 'failed'; message: string };
export type Field = keyof AboutYouAnswers;

const KEEP_FAILED = 'Where you are in set-up could not be kept on this computer. If you close Quillon now, it asks again.';
const NO_ANSWERS: AboutYouAnswers = { whatYouDo: '', workingOn: '', howAiHelps: '' };

/** A found tool that can be set up. */
export const usable = (tool: FoundTool) => tool.found && tool.problem === null;
const failureMessage = (failure: Exclude<SetupFailure, { kind: 'signed_out' }>, offline: string) =>
  failure.kind === 'offline' ? offline : failure.message;
const nothingWritten = (failure: Exclude<SetupFailure, { kind: 'signed_out' }>) =>
  failure.kind === 'offline' ? 'No connection. Nothing was written.' : sentences(failure.message, 'Nothing was written.');

function toggled<T>(set: Set<T>, item: T, on: boolean): Set<T> {
  const next = new Set(set);
  if (on) next.add(item);
  else next.delete(item);
  return next;
}

export interface SetupStart {
  client: ApiClient;
  session: Session;
  onOpen: () => void;
  onNotNow: () => void;
  setup: SetupService;
}

export type SetupWizardState = ReturnType<typeof useSetupWizard>;

export function useSetupWizard({ client, session, onOpen, onNotNow, setup }: SetupStart) {
  const who = { userId: session.user.id, cortelId: session.cortel.id };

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
        setDraft({ kind: 'ready', drafted: (Object.keys(NO_ANSWERS) as Field[]).some((field) => drafted[field].trim() !== '') });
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

  const toSetUp = screen.kind === 'found' ? screen.found.tools.filter((tool) => usable(tool) && ticked.has(tool.tool)).map((tool) => tool.tool) : [];

  return {
    screen, step, ticked, leftOut, showPlan, connecting, error, retrying, retryError, continuing, continueError,
    draft, answers, saving, saveError, heading, toSetUp,
    load, setUp, retry, carryOn, save, startDraft, edit, showSignedOut,
    tick: (tool: SetupTool, on: boolean) => setTicked((now) => toggled(now, tool, on)),
    leaveOut: (key: string, out: boolean) => setLeftOut((now) => toggled(now, key, out)),
    togglePlan: () => setShowPlan((shown) => !shown),
  };
}
