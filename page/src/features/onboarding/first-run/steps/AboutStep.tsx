// Three questions whose answers start "About you".
import { QUESTIONS } from '../plan';
import type { FirstRun } from '../use-first-run';

export function AboutStep({ run }: { run: FirstRun }) {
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
            value={run.answers[index]}
            placeholder={question.placeholder}
            onChange={(event) => run.answer(index, event.target.value)}
          />
        </label>
      ))}
    </>
  );
}
