// The first step: what the person does, in one tap. It picks where the onboarding starts.
import { useState } from 'react';
import { ApiError } from '../../../api/client';
import type { Session } from '../../../api/records';
import { type StepProps, WORKS } from '../flow';
import { pickWork } from '../work-pick';

export const START_FAILED = 'That didn’t work. Check your connection and try again.';

export function StartStep({ client, session, update, go, onSession }: StepProps & { onSession: (session: Session) => void }) {
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  const pick = async (work: (typeof WORKS)[number]['id']) => {
    setBusy(true);
    setFailure(null);
    try {
      const picked = await pickWork(client, session, work);
      onSession(picked.session);
      update(picked.patch);
      go('links');
    } catch (error) {
      setFailure((error instanceof ApiError && error.refusal) || START_FAILED);
      setBusy(false);
    }
  };

  return (
    <section className="agent-step" data-step="start">
      <h1 className="auth-title">{`Hi ${session.user.short}. What do you do?`}</h1>
      <p className="muted">One tap. Quillon uses it to pick where to start.</p>
      <div className="agent-chips">
        {WORKS.map((work) => (
          <button key={work.id} type="button" className="agent-chip" disabled={busy} onClick={() => void pick(work.id)}>
            {work.label}
          </button>
        ))}
      </div>
      {failure && (
        <p className="auth-error" role="alert">
          {failure}
        </p>
      )}
    </section>
  );
}
