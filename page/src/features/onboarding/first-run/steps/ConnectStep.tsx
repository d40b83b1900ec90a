// The walkthrough that connects ChatGPT or Claude, sub-step by sub-step, ending with a test
// sentence whose arrival is checked.
import { toolGuide } from '../../../../domain/tool-guides';
import { Button } from '../../../../kit/ui/button';
import { AI_TOOLS, TEST_SENTENCE, toolName } from '../plan';
import { AppMark, Choice, CopyField } from '../parts';
import type { FirstRun } from '../use-first-run';
import { Sketch, walkthroughs } from '../walkthrough';

export function ConnectStep({ run, asked }: { run: FirstRun; asked: string | null }) {
  const { tool, sub, setSub, plan, setPlan, switchTool, test } = run;
  const others = run.aiTicked.length > 1 || asked !== null ? AI_TOOLS.filter((id) => id !== tool) : [];
  const steps = walkthroughs[tool];
  const at = steps[sub - 1] ?? steps[0];
  const name = toolName(tool);
  const guide = toolGuide(tool).guide;
  if (!at) return null;
  const nextShown = sub < steps.length && !(at.plan && plan !== 'paid');
  return (
    <div className="stack walkthrough" data-tool={tool}>
      <p className="small muted">
        Connect <AppMark app={tool} label={name} /> · {sub} of {steps.length}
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
      {at.link && <CopyField label="Quillon’s link" value={run.session?.cortel.mcpUrl ?? ''} button="Copy link" />}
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
            <Button variant="secondary" disabled={test?.checking} onClick={() => void run.check()}>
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
      {run.codingTicked.length > 0 && <p className="small muted">{run.codingTicked.map(toolName).join(', ')}: set up in Settings, then AI tools, after this.</p>}
    </div>
  );
}
