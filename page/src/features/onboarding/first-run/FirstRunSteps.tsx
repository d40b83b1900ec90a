// The classic first run: account, who it is for, tools, three questions, areas or apps, and the
// walkthrough that connects ChatGPT or Claude, beside a drawing of the cortel that grows.
import { type ComponentType, type ReactNode, useMemo, useState } from 'react';
import { type Answered, ApiError, type ApiClient } from '../../../api/client';
import { appOf } from '../../../api/catalogue';
import type { CortelKind, Memory, Session } from '../../../api/records';
import { KeyLabel } from '../../../kit/key-label';
import { Logo } from '../../../kit/mark';
import { toast } from '../../../kit/toast';
import { Button } from '../../../kit/ui/button';
import { toolGuide } from '../../../domain/tool-guides';
import { DEFAULT_TALK_KEY } from '../../../shell/records';
import { cortelOnce } from '../cortel-once';
import { CortelDrawing } from '../drawing/CortelDrawing';
import '../onboarding.css';
import {
  AI_TOOLS,
  AREAS,
  AREAS_AT_FIRST,
  CODING_APP,
  CODING_TOOLS,
  QUESTIONS,
  STAGE_TITLES,
  type StartAsks,
  TEST_SENTENCE,
  TOOL_LINES,
  appsOffered,
  minutesLeft,
  nameFromEmail,
  stagesFor,
  toolName,
} from './plan';
import { type Standing, captionOf, storyOf } from './story';
import { Sketch, type WalkTool, walkTool, walkthroughs } from './walkthrough';

export const FAILED = 'That did not work. Try again.';

/** How connecting one app ended: "closed", "failed" or connected. */
export type AppConnect = (app: string) => Promise<'closed' | 'failed' | Answered<'connectConnector'>>;

export interface CodeFormProps {
  client: ApiClient;
  askName?: boolean;
  googleUrl?: string | null;
  microsoftUrl?: string | null;
  submitLabel: string;
  onVerified: (answer: Answered<'verifySignInCode'>) => void;
}

export interface FirstRunStepsProps {
  client: ApiClient;
  session: Session | null;
  options: Answered<'authOptions'>;
  asks: StartAsks;
  open: () => void;
  connect: AppConnect;
  codeForm: ComponentType<CodeFormProps>;
  inviteOnly: ComponentType;
}

type Row = { state: 'idle' | 'opening' | 'failed' | 'connected'; failure?: string };
interface Test {
  checking: boolean;
  message: string | null;
  memory: Memory | null;
}

const refusal = (error: unknown) => (error instanceof ApiError ? error.refusal : null);

export function FirstRunSteps({ client, options, asks, open, connect, codeForm: CodeForm, inviteOnly: InviteOnly, ...given }: FirstRunStepsProps) {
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
  const [bring, setBring] = useState<{ reading: boolean; message: string | null; things: Memory[] }>({ reading: false, message: null, things: [] });
  const [tool, setTool] = useState<WalkTool>(() => walkTool(asks.tool, asks.tools));
  const [sub, setSub] = useState(asks.sub);
  const [plan, setPlan] = useState<'paid' | 'free' | null>(asks.plan);
  const [tests, setTests] = useState<Partial<Record<WalkTool, Test>>>({});
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<ReactNode>(null);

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
  const steps = walkthroughs[tool];
  const subAt = Math.min(Math.max(1, sub), steps.length);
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

  const toggle = (list: string[], id: string) => (list.includes(id) ? list.filter((one) => one !== id) : [...list, id]);
  const moveOn = () => {
    setFailure(null);
    setStep((current) => current + 1);
    window.scrollTo(0, 0);
  };

  async function signUp() {
    try {
      setSession(await client.call('signUp', { body: { name: nameFromEmail(email.trim()), email: email.trim(), via: 'email' } }));
      moveOn();
    } catch (error) {
      if (error instanceof ApiError && error.status === 409) {
        setFailure(
          <>
            There is already an account with that email. <a href="/">Sign in</a>
          </>,
        );
      } else if (error instanceof ApiError && error.status === 403 && refusalWord(error) === 'invite_only') setFailure(<InviteOnly />);
      else setFailure(refusal(error) ?? FAILED);
    }
  }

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
      setFailure(refusal(error) ?? FAILED);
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
      setFailure(refusal(error) ?? FAILED);
      setBusy(false);
    }
  }

  const switchTool = (next: WalkTool) => {
    setTool(next);
    setSub(1);
  };

  const walking = stage === 'connect';
  const footHidden = walking && subAt > 1 && subAt < steps.length;
  const canContinue =
    !busy &&
    !(stage === 'who' && (kind === null || (company_ && company.trim() === ''))) &&
    !(stage === 'about' && (answers[0] ?? '').trim() === '') &&
    !(stage === 'account' && email.trim() === '');
  const shortName = session?.user.short ?? '';
  const mcpUrl = session?.cortel.mcpUrl ?? '';

  const body = (() => {
    switch (stage) {
      case 'account':
        if (options.provider === 'better-auth') {
          return (
            <>
              <h1 className="auth-title">Create your account</h1>
              <p className="muted">Your digital cortel. Your AI tools use it too.</p>
              <CodeForm
                client={client}
                askName
                googleUrl={options.googleUrl}
                microsoftUrl={options.microsoftUrl}
                submitLabel="Create account"
                onVerified={(answer) => {
                  if (answer.session.onboarded) return open();
                  setSession(answer.session);
                  moveOn();
                }}
              />
              <p className="auth-foot small muted">
                Already have an account? <a href="/">Sign in</a>
              </p>
            </>
          );
        }
        return (
          <>
            <h1 className="auth-title">Create your account</h1>
            <div className="stack">
              <Button variant="outline" onClick={() => void signUp()} disabled={email.trim() === ''}>
                Continue with Google
              </Button>
              {flags.microsoft_365 && (
                <Button variant="outline" onClick={() => void signUp()} disabled={email.trim() === ''}>
                  Continue with Microsoft
                </Button>
              )}
              <div className="auth-or">or</div>
              <label className="first-run-field">
                <span>Email</span>
                <input className="field" type="email" value={email} onChange={(event) => setEmail(event.target.value)} placeholder="you@example.com" />
              </label>
              <Button onClick={() => void signUp()} disabled={email.trim() === ''}>
                Continue with email
              </Button>
              {companyEdition && (
                <p className="small muted">
                  Company with single sign-on?{' '}
                  <button type="button" className="link-button" onClick={() => void signUp()}>
                    Sign in with SSO
                  </button>
                </p>
              )}
            </div>
          </>
        );
      case 'who':
        return (
          <>
            <h1 className="auth-title">
              {companyEdition
                ? session
                  ? `Welcome, ${shortName}. Who is this cortel for?`
                  : 'Who is this cortel for?'
                : session
                  ? `Welcome, ${shortName}. Let’s set up your cortel.`
                  : 'Let’s set up your cortel.'}
            </h1>
            <p className="muted">
              {companyEdition
                ? 'Pick one. You can add the other kind later.'
                : 'A personal cortel for everything you save and decide. ChatGPT, Claude and your other AI tools share it.'}
            </p>
            {companyEdition && (
              <div className="choice-list">
                <Choice on={kind === 'personal'} name="Just me" line="A personal cortel for everything you save and decide." pick={() => setKind('personal')} />
                <Choice on={company_} name="My company" line="Shared areas for the team, plus a private area for each person." pick={() => setKind('company')} />
              </div>
            )}
            {company_ && (
              <>
                <label className="first-run-field">
                  <span>Company name</span>
                  <input className="field" value={company} placeholder="Your company’s name" onChange={(event) => setCompany(event.target.value)} />
                </label>
                <details className="fold">
                  <summary>Business plan options</summary>
                  <fieldset className="first-run-field">
                    <legend>Where your data lives</legend>
                    {(['us', 'eu'] as const).map((place) => (
                      <label key={place} className="radio">
                        <input type="radio" name="region" checked={region === place} onChange={() => setRegion(place)} />
                        {place === 'us' ? 'United States' : 'Europe'}
                      </label>
                    ))}
                    <p className="small muted">Choosing Europe needs the Business plan.</p>
                  </fieldset>
                </details>
              </>
            )}
          </>
        );
      case 'tools':
        return (
          <>
            <h1 className="auth-title">Which tools do you use?</h1>
            <p className="muted">Tick what you use. We only show you setup for these. You can add more later.</p>
            <h2 className="first-run-group">AI tools</h2>
            <div className="choice-list">
              {AI_TOOLS.map((id) => (
                <Choice key={id} app={id} on={ticked.includes(id)} name={toolName(id)} line={TOOL_LINES[id] ?? ''} pick={() => setTicked(toggle(ticked, id))} />
              ))}
            </div>
            <label className="first-run-field">
              <span>Something else? For example Perplexity or Microsoft Copilot</span>
              <input className="field" value={other} onChange={(event) => setOther(event.target.value)} />
            </label>
            {company_ ? (
              <p className="muted">Apps aren’t available in company cortels yet. Soon each person will connect their own.</p>
            ) : (
              <>
                <h2 className="first-run-group">Where it all lives</h2>
                <div className="choice-list">
                  {appsOffered(flags.microsoft_365).map((id) => (
                    <Choice key={id} app={id} on={apps.includes(id)} name={toolName(id)} line={TOOL_LINES[id] ?? ''} pick={() => setApps(toggle(apps, id))} />
                  ))}
                </div>
              </>
            )}
            <details className="fold" open={writesCode} onToggle={(event) => setWritesCode(event.currentTarget.open)}>
              <summary>I write code</summary>
              <p className="small muted">Coding tools connect with a command in your terminal.</p>
              <div className="choice-list">
                {CODING_TOOLS.map((id) => (
                  <Choice key={id} app={id} on={ticked.includes(id)} name={toolName(id)} line={TOOL_LINES[id] ?? ''} pick={() => setTicked(toggle(ticked, id))} />
                ))}
                {!company_ && (
                  <Choice app={CODING_APP} on={apps.includes(CODING_APP)} name={toolName(CODING_APP)} line={TOOL_LINES[CODING_APP] ?? ''} pick={() => setApps(toggle(apps, CODING_APP))} />
                )}
              </div>
            </details>
          </>
        );
      case 'about':
        return (
          <>
            <h1 className="auth-title">Tell it about you</h1>
            <p className="muted">Three questions. Your answers start “About you”, the page every AI tool reads first.</p>
            {QUESTIONS.map((question, index) => (
              <label key={question.key} className="first-run-field">
                <span>{question.label}</span>
                <textarea
                  className="field"
                  rows={2}
                  value={answers[index]}
                  placeholder={question.placeholder}
                  onChange={(event) => setAnswers(answers.map((answer, at) => (at === index ? event.target.value : answer)))}
                />
              </label>
            ))}
          </>
        );
      case 'areas':
        return (
          <>
            <h1 className="auth-title">Pick your areas</h1>
            <p className="muted">
              Areas are the big shared parts of a company cortel. You decide who sees each one. We suggested these from your answers. Each person
              also gets a private area.
            </p>
            <div className="choice-list">
              {AREAS.map((area) => (
                <Choice key={area.slug} on={areas.includes(area.slug)} name={area.name} line={area.line} pick={() => setAreas(toggle(areas, area.slug))} />
              ))}
            </div>
          </>
        );
      case 'bring':
        return (
          <>
            <h1 className="auth-title">Bring in what you know</h1>
            {chosenApps.length > 0 ? (
              <>
                <p className="muted">The apps you said you use. Connect one now; the rest can wait.</p>
                <ul className="first-run-apps">
                  {chosenApps.map((app) => {
                    const row = rows[app] ?? { state: 'idle' };
                    return (
                      <li key={app} className="first-run-app" data-app={app}>
                        <span className="app-mark" style={{ background: appOf(app).colour }} aria-hidden="true">
                          {appOf(app).mark}
                        </span>
                        <span className="grow">
                          <b>{toolName(app)}</b>
                          <span className="small muted"> {row.state === 'failed' ? row.failure : TOOL_LINES[app]}</span>
                        </span>
                        {row.state === 'connected' ? (
                          <span className="connected">✓ Connected</span>
                        ) : (
                          <Button size="sm" variant="outline" disabled={row.state === 'opening'} onClick={() => void connectRow(app)}>
                            {row.state === 'opening' ? `Opening ${toolName(app)}…` : row.state === 'failed' ? 'Try again' : 'Connect'}
                          </Button>
                        )}
                      </li>
                    );
                  })}
                </ul>
                <Button variant="secondary" disabled={connected.length === 0 || bring.reading} onClick={() => void bringIn()}>
                  Bring it in now
                </Button>
                {bring.reading && <p className="muted" role="status">Reading your files…</p>}
                {bring.message && <p role="status">{bring.message}</p>}
              </>
            ) : (
              <>
                <p className="muted">You didn’t pick any apps. Drop some files here, or skip this for now.</p>
                <div className="first-run-drop">Drop files or a folder</div>
              </>
            )}
          </>
        );
      case 'connect':
        return (
          <Walkthrough
            tool={tool}
            sub={subAt}
            setSub={setSub}
            others={aiTicked.length > 1 || asks.tool !== null ? AI_TOOLS.filter((id) => id !== tool) : []}
            switchTool={switchTool}
            plan={plan}
            setPlan={setPlan}
            mcpUrl={mcpUrl}
            test={test}
            check={() => void check()}
            coding={codingTicked}
          />
        );
    }
  })();

  const last = k === n;
  return (
    <div className="auth-page first-run" data-view="Get started">
      <main className={stage === 'account' ? 'auth-main narrow' : 'auth-main'}>
        <header className="auth-head">
          <Logo size={26} />
          <span className="header-space" />
          <span className="small muted">{session?.product.name ?? 'Quillon'}</span>
        </header>
        <div className="auth-body stack">
          <div className="first-run-progress">
            <p className="small muted">
              Step {k} of {n} · {STAGE_TITLES[stage]}
            </p>
            <div className="first-run-bar" role="progressbar" aria-valuemin={0} aria-valuemax={n} aria-valuenow={k}>
              <span style={{ width: `${(k / n) * 100}%` }} />
            </div>
            <p className="small muted">About {minutesLeft(k, n)} minutes left</p>
          </div>
          {body}
          {failure && (
            <p className="auth-error" role="alert">
              {failure}
            </p>
          )}
          {!footHidden && (
            <div className="first-run-foot">
              {step > (session ? 2 : 1) && (
                <Button variant="ghost" onClick={() => (setFailure(null), setStep(Math.min(step, n) - 1))}>
                  Back
                </Button>
              )}
              <span className="grow" />
              {last ? (
                <div className="stack end">
                  <Button disabled={!worked || busy} title={worked ? undefined : 'Try the test sentence first'} onClick={() => void finish()}>
                    Open your cortel
                  </Button>
                  {!worked && (
                    <p className="small muted">
                      Opens after the test works.{' '}
                      <button type="button" className="link-button" onClick={open}>
                        Skip for now
                      </button>
                    </p>
                  )}
                </div>
              ) : (
                step >= 2 && (
                  <Button disabled={!canContinue} onClick={() => void carryOn()}>
                    Continue
                  </Button>
                )
              )}
            </div>
          )}
        </div>
      </main>
      <aside className="auth-aside first-run-side">
        <CortelDrawing story={story} caption={captionOf(standing)} />
        <Side stage={stage} picked={ticked.length + chosenApps.length} answers={answers} things={bring.things} tool={toolName(tool)} />
      </aside>
    </div>
  );
}

function refusalWord(error: ApiError): string | null {
  const body = error.body as { error?: unknown } | null;
  return body && typeof body.error === 'string' ? body.error : null;
}

function failedLine(app: string): string {
  const name = toolName(app);
  return app === 'sharepoint' || app === 'teams'
    ? `${name} didn’t connect. SharePoint and Teams need a work or school Microsoft account.`
    : `${name} didn’t connect. Try again.`;
}

function Choice({ on, name, line, pick, app }: { on: boolean; name: string; line: string; pick: () => void; app?: string }) {
  return (
    <button type="button" className={on ? 'choice on' : 'choice'} aria-pressed={on} onClick={pick}>
      {/* The mark's letters are a picture of the tool: its name is what a screen reader says. */}
      {app && (
        <span className="app-mark" style={{ background: appOf(app).colour }} aria-hidden="true">
          {appOf(app).mark}
        </span>
      )}
      <span className="grow">
        <b>{name}</b>{' '}
        <span className="small muted">{line}</span>
      </span>
    </button>
  );
}

interface WalkthroughProps {
  tool: WalkTool;
  sub: number;
  setSub: (sub: number) => void;
  others: readonly WalkTool[];
  switchTool: (tool: WalkTool) => void;
  plan: 'paid' | 'free' | null;
  setPlan: (plan: 'paid' | 'free') => void;
  mcpUrl: string;
  test: Test | undefined;
  check: () => void;
  coding: readonly string[];
}

function Walkthrough({ tool, sub, setSub, others, switchTool, plan, setPlan, mcpUrl, test, check, coding }: WalkthroughProps) {
  const steps = walkthroughs[tool];
  const at = steps[sub - 1] ?? steps[0];
  const name = toolName(tool);
  const guide = toolGuide(tool).guide;
  if (!at) return null;
  const nextShown = sub < steps.length && !(at.plan && plan !== 'paid');
  return (
    <div className="stack walkthrough" data-tool={tool}>
      <p className="small muted">
        Connect{' '}
        <span className="app-mark" style={{ background: appOf(tool).colour }} aria-label={name}>
          {appOf(tool).mark}
        </span>{' '}
        · {sub} of {steps.length}
      </p>
      {others.map((other) => (
        <Button key={other} size="sm" variant="ghost" onClick={() => switchTool(other)}>
          Do {toolName(other)} instead
        </Button>
      ))}
      <ol className="sub-dots" aria-hidden="true">
        {steps.map((step, index) => (
          <li key={step.title} className={index + 1 === sub ? 'on' : undefined} />
        ))}
      </ol>
      <h1 className="auth-title">{at.title}</h1>
      {at.body}
      {at.plan && (
        <div className="choice-list">
          <Choice on={plan === 'paid'} name="I have a paid plan" line="Plus, Pro, Business, Enterprise or Edu" pick={() => setPlan('paid')} />
          <Choice on={plan === 'free'} name="I use the free plan" line="Or I’m not sure" pick={() => setPlan('free')} />
          {plan === 'free' && (
            <div className="notice">
              <p>Free ChatGPT can’t add your cortel yet. Claude’s free plan can, with one connector.</p>
              <Button size="sm" onClick={() => switchTool('claude')}>
                Connect Claude instead
              </Button>
            </div>
          )}
          <p className="small muted">Plan rules from OpenAI’s help page, checked 5 November 2026. Not yet tried in a ChatGPT account.</p>
        </div>
      )}
      {at.link && <CopyField label="Quillon’s link" value={mcpUrl} button="Copy link" />}
      {at.sketch && <Sketch parts={at.sketch} />}
      {at.test && (
        <>
          <CopyField label="The test sentence" value={TEST_SENTENCE} button="Copy" />
          <p className="muted">Come back to this page after you’ve said the test sentence in {name}.</p>
          {test?.memory ? (
            <p className="test-worked" role="status">
              {name} saved “{test.memory.text}” Just now, you said.
            </p>
          ) : (
            <Button variant="secondary" disabled={test?.checking} onClick={check}>
              Check for it
            </Button>
          )}
          {test?.checking && <p className="muted" role="status">Waiting for {name}…</p>}
          {test?.message && <p role="status">{test.message}</p>}
        </>
      )}
      <div className="first-run-foot">
        {sub > 1 && (
          <Button variant="ghost" onClick={() => setSub(sub - 1)}>
            Back
          </Button>
        )}
        <span className="grow" />
        {nextShown && <Button onClick={() => setSub(sub + 1)}>Next</Button>}
      </div>
      <a className="small" href={guide.href} target="_blank" rel="noreferrer">
        {guide.label}
      </a>
      {coding.length > 0 && <p className="small muted">{coding.map(toolName).join(', ')}: set up in Settings, then AI tools, after this.</p>}
    </div>
  );
}

function CopyField({ label, value, button }: { label: string; value: string; button: string }) {
  return (
    <label className="first-run-field copy-field">
      <span>{label}</span>
      <span className="row">
        <input className="field" readOnly value={value} />
        <Button
          size="sm"
          variant="outline"
          onClick={() => void navigator.clipboard.writeText(value).then(() => toast('Copied.'), () => toast.error('Couldn’t copy. Select the text and copy it.'))}
        >
          {button}
        </Button>
      </span>
    </label>
  );
}

function Side({ stage, picked, answers, things, tool }: { stage: string; picked: number; answers: string[]; things: Memory[]; tool: string }) {
  const fill = (text: string | undefined) => (text && text.trim() !== '' ? text : <span className="muted">Fills in as you type</span>);
  if (stage === 'tools') {
    return (
      <section className="side-card">
        <h2>Why we ask</h2>
        <p>So the next steps only show what you use. Nothing is ticked for you.</p>
        <p className="side-count">{picked} picked</p>
      </section>
    );
  }
  if (stage === 'about') {
    const working = (answers[1] ?? '').split(',').map((part) => part.trim()).filter((part) => part !== '');
    return (
      <section className="side-card">
        <h2>About you, first draft</h2>
        <h3>Who I am</h3>
        <p>{fill(answers[0])}</p>
        <h3>Working on</h3>
        {working.length > 0 ? (
          <ul>
            {working.map((part) => (
              <li key={part}>{part}</li>
            ))}
          </ul>
        ) : (
          <p>{fill('')}</p>
        )}
        <h3>Rules for AI</h3>
        <p>{fill(answers[2])}</p>
      </section>
    );
  }
  if (stage === 'bring' && things.length > 0) {
    return (
      <section className="side-card">
        <h2>First things saved</h2>
        <ul>
          {things.map((thing) => (
            <li key={thing.id}>{thing.text}</li>
          ))}
        </ul>
      </section>
    );
  }
  if (stage === 'connect') {
    return (
      <>
        <section className="side-card">
          <h2>Keep this page open</h2>
          <p>Do each step in {tool}, then come back here and click Next.</p>
        </section>
        <section className="side-card">
          <h2>Then on your phone</h2>
          <p>
            Install the app to save notes and record lectures on the go. On a computer, <KeyLabel accelerator={DEFAULT_TALK_KEY} /> opens the box from
            any app.
          </p>
        </section>
      </>
    );
  }
  return (
    <>
      <section className="side-card">
        <h2>What you’ll have in 10 minutes</h2>
        <ul>
          <li>A cortel with your first notes</li>
          <li>The start of “About you”</li>
          <li>ChatGPT or Claude connected and tested</li>
        </ul>
      </section>
      <p className="small muted">Your data is encrypted, never used to train AI models, and you can export or delete it any time.</p>
    </>
  );
}
