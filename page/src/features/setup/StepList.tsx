// The wizard's three steps, the current one marked. "Setting up" is ticked only when every tool
// was set up: a person may go on past a tool that failed, and the list must not say it worked.
import type { ToolOutcome } from '../../domain/setup/client';

const STEPS = ['Found on this computer', 'Setting up', 'About you'];

export function StepList({ step, outcomes }: { step: number; outcomes: ToolOutcome[] }) {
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
  return (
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
}
