// Which tools the person uses: AI tools, the apps their work lives in, and coding tools.
import { AI_TOOLS, CODING_APP, CODING_TOOLS, TOOL_LINES, appsOffered, toolName } from '../plan';
import { Choice } from '../parts';
import type { FirstRun } from '../use-first-run';

function ToolChoice({ id, on, pick }: { id: string; on: boolean; pick: (id: string) => void }) {
  return <Choice app={id} on={on} name={toolName(id)} line={TOOL_LINES[id] ?? ''} pick={() => pick(id)} />;
}

export function ToolsStep({ run }: { run: FirstRun }) {
  return (
    <>
      <h1 className="auth-title">Which tools do you use?</h1>
      <p className="muted">Tick what you use. We only show you setup for these. You can add more later.</p>
      <h2 className="first-run-group">AI tools</h2>
      <div className="choice-list">
        {AI_TOOLS.map((id) => (
          <ToolChoice key={id} id={id} on={run.ticked.includes(id)} pick={run.tickTool} />
        ))}
      </div>
      <label className="first-run-field">
        <span>Something else? For example Perplexity or Microsoft Copilot</span>
        <input className="field" value={run.other} onChange={(event) => run.setOther(event.target.value)} />
      </label>
      {run.company_ ? (
        <p className="muted">Apps aren’t available in company cortels yet. Soon each person will connect their own.</p>
      ) : (
        <>
          <h2 className="first-run-group">Where it all lives</h2>
          <div className="choice-list">
            {appsOffered(run.flags.microsoft_365).map((id) => (
              <ToolChoice key={id} id={id} on={run.apps.includes(id)} pick={run.tickApp} />
            ))}
          </div>
        </>
      )}
      <details className="fold" open={run.writesCode} onToggle={(event) => run.setWritesCode(event.currentTarget.open)}>
        <summary>I write code</summary>
        <p className="small muted">Coding tools connect with a command in your terminal.</p>
        <div className="choice-list">
          {CODING_TOOLS.map((id) => (
            <ToolChoice key={id} id={id} on={run.ticked.includes(id)} pick={run.tickTool} />
          ))}
          {!run.company_ && <ToolChoice id={CODING_APP} on={run.apps.includes(CODING_APP)} pick={run.tickApp} />}
        </div>
      </details>
    </>
  );
}
