// A company cortel's shared areas, suggested from the answers.
import { AREAS } from '../plan';
import { Choice } from '../parts';
import type { FirstRun } from '../use-first-run';

export function AreasStep({ run }: { run: FirstRun }) {
  return (
    <>
      <h1 className="auth-title">Pick your areas</h1>
      <p className="muted">
        Areas are the big shared parts of a company cortel. You decide who sees each one. We suggested these from your answers. Each person
        also gets a private area.
      </p>
      <div className="choice-list">
        {AREAS.map((area) => (
          <Choice key={area.slug} on={run.areas.includes(area.slug)} name={area.name} line={area.line} pick={() => run.tickArea(area.slug)} />
        ))}
      </div>
    </>
  );
}
