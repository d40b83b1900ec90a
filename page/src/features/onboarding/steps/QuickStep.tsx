// A few quick answers fill the cortel without an AI tool: what the person does, how answers
// should sound, and the projects they work on.
import { type FormEvent, useState } from 'react';
import './steps.css';
import { Button } from '../../../kit/ui/button';
import { cx } from '../../../kit/ui/cx';
import { sameName } from '../desk-merge';
import { STYLES, WORKS, type StepProps } from '../flow';
import { ChoiceChips } from './ChoiceChips';
import { pickedShown, projectChips, quickBook, quickDesk, quickProblem } from './quick-answers';
import { SAVE_FAILED, ensureProjects, failureOf } from './saving';
import { useScreenDesk } from './screen-desk';

export function QuickStep({ client, state, update, go, goOn, setDesk }: StepProps) {
  const [added, setAdded] = useState<string[]>([]);
  const [picked, setPicked] = useState<string[]>([]);
  const [another, setAnother] = useState('');
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  const chips = projectChips(state.work, added);
  const chosen = pickedShown(chips, picked);
  const problem = quickProblem(state.work, chosen);

  useScreenDesk(setDesk, quickDesk(state.work, state.style, chosen, null));

  const toggle = (name: string) =>
    setPicked((now) => (now.some((one) => sameName(one) === sameName(name)) ? now.filter((one) => sameName(one) !== sameName(name)) : [...now, name]));

  const add = (event: FormEvent) => {
    event.preventDefault();
    const name = another.trim();
    if (!name) return;
    const known = chips.find((chip) => sameName(chip) === sameName(name));
    if (!known) setAdded((now) => [...now, name]);
    setPicked((now) => (now.some((one) => sameName(one) === sameName(name)) ? now : [...now, known ?? name]));
    setAnother('');
  };

  async function save() {
    if (problem || saving) return;
    setSaving(true);
    setFailure(null);
    try {
      const projects = await ensureProjects(client, chosen);
      await client.call('draftBook', { body: quickBook(state.work, state.style, chosen) });
      setDesk('quick', quickDesk(state.work, state.style, chosen, projects));
      goOn();
    } catch (error) {
      setFailure(failureOf(error, SAVE_FAILED));
      setSaving(false);
    }
  }

  return (
    <section className="onboarding-step quick-step">
      <h1 className="auth-title">A few quick answers</h1>
      <p className="muted">Just enough for Quillon to be useful today. You can add more any time.</p>
      <h2 className="first-run-group">What best describes your work?</h2>
      <ChoiceChips label="What best describes your work?" options={WORKS} chosen={state.work} choose={(work) => update({ work })} />
      <h2 className="first-run-group">How should answers sound?</h2>
      <ChoiceChips label="How should answers sound?" options={STYLES} chosen={state.style} choose={(style) => update({ style })} />
      <h2 className="first-run-group">
        What are you working on? <span className="small muted">Tap or type</span>
      </h2>
      <div className="chip-row" role="group" aria-label="What are you working on?">
        {chips.map((name) => {
          const on = chosen.includes(name);
          return (
            <button key={name} type="button" className={cx('chip', on && 'on')} aria-pressed={on} onClick={() => toggle(name)}>
              {name}
            </button>
          );
        })}
      </div>
      <form className="row" onSubmit={add}>
        <input className="field grow" aria-label="Another project" placeholder="Another project" value={another} onChange={(event) => setAnother(event.target.value)} />
        <Button type="submit" size="sm" variant="outline" disabled={another.trim() === ''}>
          Add
        </Button>
      </form>
      <div className="row onboarding-actions">
        <Button disabled={problem !== null || saving} onClick={() => void save()}>
          {saving ? 'Saving…' : 'Save these'}
        </Button>
        {problem && <span className="small muted">{problem}</span>}
      </div>
      {failure && (
        <p className="form-error" role="alert">
          {failure}
        </p>
      )}
      <div className="onboarding-links">
        <Button variant="link" size="sm" onClick={() => go('paste')}>
          Or paste what your AI knows
        </Button>
        <Button variant="link" size="sm" onClick={() => go('tool')}>
          Back to setting up with your AI tool
        </Button>
      </div>
    </section>
  );
}
