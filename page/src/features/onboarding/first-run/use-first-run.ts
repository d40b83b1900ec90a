// The classic first run's state: where it is, what was picked and answered, and what each step
// sends to the service when the person carries on.
import { useMemo, useState } from 'react';
import { type Answered, ApiError, type ApiClient } from '../../../api/client';
import type { CortelKind, Memory, Session } from '../../../api/records';
import { toast } from '../../../kit/toast';
import { cortelOnce } from '../cortel-once';
import { AI_TOOLS, AREAS, AREAS_AT_FIRST, CODING_TOOLS, type StartAsks, nameFromEmail, stagesFor, toolName } from './plan';
import { type Standing, storyOf } from './story';
import { type WalkTool, walkTool, walkthroughs } from './walkthrough';

export const FAILED = 'That did not work. Try again.';

/** How connecting one app ended: "closed", "failed" or connected. */
export type AppConnect = (app: string) => Promise<'closed' | 'failed' | Answered<'connectConnector'>>;

/** Why the step stays: a line of text, an address already taken, or sign-ups by invitation only. */
export type Failure = { kind: 'text'; text: string } | { kind: 'account_exists' } | { kind: 'invite_only' };

export type Row = { state: 'idle' | 'opening' | 'failed' | 'connected'; failure?: string };

export interface Test {
  checking: boolean;
  message: string | null;
  memory: Memory | null;
}

export interface Bring {
  reading: boolean;
  message: string | null;
  things: Memory[];
}

export interface FirstRunStart {
  client: ApiClient;
  session: Session | null;
  options: Answered<'authOptions'>;
  asks: StartAsks;
  open: () => void;
  connect: AppConnect;
}

const refusal = (error: unknown) => (error instanceof ApiError ? error.refusal : null);
const failed = (error: unknown): Failure => ({ kind: 'text', text: refusal(error) ?? FAILED });

/** The list with the id taken out when it was in, and put in when it was not. */
export const toggle = (list: string[], id: string) => (list.includes(id) ? list.filter((one) => one !== id) : [...list, id]);

function refusalWord(error: ApiError): string | null {
  const body = error.body as { error?: unknown } | null;
  return body && typeof body.error === 'string' ? body.error : null;
}

/** What a row says when its app did not connect. */
export function failedLine(app: string): string {
  const name = toolName(app);
  return app === 'sharepoint' || app === 'teams'
    ? `${name} didn’t connect. SharePoint and Teams need a work or school Microsoft account.`
    : `${name} didn’t connect. Try again.`;
}

export type FirstRun = ReturnType<typeof useFirstRun>;

export function useFirstRun({ client, options, asks, open, connect, ...given }: FirstRunStart) {
  const [session, setSession] = useState(given.session);
  const flags = session?.flags ?? options.flags;
  const companyEdition = flags.company_edition;
  const [step, setStep] = useState(Math.max(asks.step, session ? 2 : 1));
  const [kind, setKind] = useState<CortelKind | null>(companyEdition ? asks.kind : 'personal');
  const [region, setRegion] = useState<'us' | 'eu'>('us');
  const [company, setCompany] = useState('');
  const [email, setEmail] = useState('');
  const [ticked, setTicked] = useState<string[]>(asks.tools);
  const [apps, setApps] = useState<string[]>(asks.apps);
  const [other, setOther] = useState('');
  const [writesCode, setWritesCode] = useState(asks.tools.some((tool) => (CODING_TOOLS as readonly string[]).includes(tool)));
  const [answers, setAnswers] = useState(['', '', '']);
  const [areas, setAreas] = useState<string[]>(AREAS_AT_FIRST);
  const [rows, setRows] = useState<Record<string, Row>>({});
  const [bring, setBring] = useState<Bring>({ reading: false, message: null, things: [] });
  const [tool, setTool] = useState<WalkTool>(() => walkTool(asks.tool, asks.tools));
  const [sub, setSub] = useState(asks.sub);
  const [plan, setPlan] = useState<'paid' | 'free' | null>(asks.plan);
  const [tests, setTests] = useState<Partial<Record<WalkTool, Test>>>({});
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<Failure | null>(null);

  const stages = stagesFor(companyEdition ? kind : 'personal');
  const n = stages.length;
  const k = Math.min(step, n);
  const stage = stages[k - 1] ?? 'connect';
  const company_ = kind === 'company';
  const chosenApps = company_ ? [] : apps;
  const aiTicked = AI_TOOLS.filter((id) => ticked.includes(id));
  const codingTicked = CODING_TOOLS.filter((id) => ticked.includes(id));
  const test = tests[tool];
  const worked = Boolean(tests.gpt?.memory || tests.claude?.memory);
  const subAt = Math.min(Math.max(1, sub), walkthroughs[tool].length);
  const connected = chosenApps.filter((app) => rows[app]?.state === 'connected');

  const standing: Standing = {
    stage,
    kind: companyEdition ? kind : 'personal',
    company,
    tools: [...aiTicked, ...codingTicked, ...chosenApps],
    answers,
    areas,
    streaming: bring.reading ? connected : [],
    arrivals: bring.things.map((thing) => thing.source.app),
    read: bring.message !== null,
    focus: tool,
    checking: Boolean(test?.checking),
    worked,
  };
  const story = useMemo(() => storyOf(standing), [JSON.stringify(standing)]); // eslint-disable-line react-hooks/exhaustive-deps

  const moveOn = () => {
    setFailure(null);
    setStep((current) => current + 1);
    window.scrollTo(0, 0);
  };

  const back = () => {
    setFailure(null);
    setStep(Math.min(step, n) - 1);
  };

  async function signUp() {
    try {
      setSession(await client.call('signUp', { body: { name: nameFromEmail(email.trim()), email: email.trim(), via: 'email' } }));
      moveOn();
    } catch (error) {
      if (error instanceof ApiError && error.status === 409) setFailure({ kind: 'account_exists' });
      else if (error instanceof ApiError && error.status === 403 && refusalWord(error) === 'invite_only') setFailure({ kind: 'invite_only' });
      else setFailure(failed(error));
    }
  }

  /** A code form's sign-up: a person already set up goes straight in. */
  const verified = (answer: Answered<'verifySignInCode'>) => {
    if (answer.session.onboarded) return open();
    setSession(answer.session);
    moveOn();
  };

  async function act(): Promise<void> {
    switch (stage) {
      case 'who':
        if (!session) throw new Error('The cortel is made once someone is signed in.');
        setSession(await cortelOnce(client, session, { kind: kind ?? 'personal', region, ...(company_ ? { name: company.trim() } : {}) }));
        return;
      case 'tools':
        await client.call('setOnboardingTools', {
          body: { aiTools: [...aiTicked, ...codingTicked], apps: chosenApps, other, writesCode },
        });
        return;
      case 'about':
        await client.call('draftBook', { body: { whatYouDo: answers[0] ?? '', workingOn: answers[1] ?? '', howAiHelps: answers[2] ?? '' } });
        return;
      case 'areas':
        await client.call('setAreas', { body: { areas: AREAS.filter((area) => areas.includes(area.slug)).map(({ slug, name }) => ({ slug, name })) } });
        return;
      default:
        return;
    }
  }

  async function carryOn() {
    if (stage === 'account') return signUp();
    setBusy(true);
    try {
      await act();
      moveOn();
    } catch (error) {
      // The step stays, and says why.
      setFailure(failed(error));
    } finally {
      setBusy(false);
    }
  }

  async function connectRow(app: string) {
    setRows((all) => ({ ...all, [app]: { state: 'opening' } }));
    try {
      const outcome = await connect(app);
      setRows((all) => ({
        ...all,
        [app]: outcome === 'closed' ? (rows[app] ?? { state: 'idle' }) : outcome === 'failed' ? { state: 'failed', failure: failedLine(app) } : { state: 'connected' },
      }));
    } catch (error) {
      toast.error(refusal(error) ?? FAILED);
      setRows((all) => ({ ...all, [app]: { state: 'failed', failure: failedLine(app) } }));
    }
  }

  async function bringIn() {
    setBring({ reading: true, message: null, things: [] });
    try {
      const answer = await client.call('connectApps', { body: { apps: connected } });
      const { memories } = await client.call('listMemories', { query: { state: 'active' } });
      const things = memories.filter((memory) => memory.source.app === 'drive' || memory.source.app === 'gmail').slice(0, 6);
      setBring({ reading: false, message: answer.message, things });
    } catch (error) {
      setBring({ reading: false, message: refusal(error) ?? FAILED, things: [] });
    }
  }

  async function check() {
    setTests((all) => ({ ...all, [tool]: { checking: true, message: null, memory: null } }));
    try {
      const answer = await client.call('checkConnection', { body: { app: tool } });
      const memory = answer.found ? answer.memory : null;
      setTests((all) => ({ ...all, [tool]: { checking: false, message: memory ? null : answer.message, memory } }));
    } catch (error) {
      setTests((all) => ({ ...all, [tool]: { checking: false, message: refusal(error) ?? FAILED, memory: null } }));
    }
  }

  async function finish() {
    setBusy(true);
    try {
      await client.call('finishOnboarding');
      open();
    } catch (error) {
      setFailure(failed(error));
      setBusy(false);
    }
  }

  const switchTool = (next: WalkTool) => {
    setTool(next);
    setSub(1);
  };

  const canContinue =
    !busy &&
    !(stage === 'who' && (kind === null || (company_ && company.trim() === ''))) &&
    !(stage === 'about' && (answers[0] ?? '').trim() === '') &&
    !(stage === 'account' && email.trim() === '');

  return {
    session, flags, companyEdition, step, stage, k, n, busy, failure, canContinue, story, standing,
    kind, setKind, company_, region, setRegion, company, setCompany, email, setEmail,
    ticked, tickTool: (id: string) => setTicked(toggle(ticked, id)),
    apps, tickApp: (id: string) => setApps(toggle(apps, id)), chosenApps, aiTicked, codingTicked,
    other, setOther, writesCode, setWritesCode,
    answers, answer: (index: number, text: string) => setAnswers(answers.map((one, at) => (at === index ? text : one))),
    areas, tickArea: (slug: string) => setAreas(toggle(areas, slug)),
    rows, connected, bring, connectRow, bringIn,
    tool, sub: subAt, setSub, switchTool, plan, setPlan, test, worked, check,
    back, carryOn, signUp, verified, finish,
  };
}
