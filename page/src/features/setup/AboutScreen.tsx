// The last screen: About you, drafted from the kept projects, changed as the person likes and
// saved exactly as they leave it.
import { sentences } from '../../kit/format';
import { Button } from '../../kit/ui/button';
import type { KeptScreen, SetupWizardState } from './use-setup-wizard';
import { READING_WAITS } from './words';

export const ANSWER_CHIPS = [
  { id: 'short', label: 'Short and direct', rule: 'Keep answers short and direct.' },
  { id: 'reasons', label: 'With the reasons', rule: 'Give the reasons behind an answer.' },
  { id: 'bullets', label: 'In bullet points', rule: 'Answer in bullet points.' },
] as const;

export function AboutScreen({ screen, wizard }: { screen: KeptScreen; wizard: SetupWizardState }) {
  const { draft, answers, edit, saving, saveError } = wizard;
  const { reader, record } = screen;
  const filled = Object.values(answers).every((answer) => answer.trim() !== '');
  return (
    <>
      {/* Only words that came from the projects are a draft; empty fields are the person's to fill. */}
      {draft.kind === 'ready' && draft.drafted && <p>A first draft from your projects. Change anything: it is saved exactly as you leave it.</p>}
      {draft.kind === 'drafting' && <p>Drafting from your projects…</p>}
      {draft.kind === 'skipped' && <p>{sentences(reader.kind === 'none' ? reader.reason : '', READING_WAITS)}</p>}
      {draft.kind === 'failed' && (
        <div role="alert">
          <p>About you could not be drafted. {draft.message}</p>
          <p>Fill it in yourself, or try the draft again.</p>
          <Button variant="ghost" onClick={() => wizard.startDraft(reader, record.kept, true)}>Draft again</Button>
        </div>
      )}
      <label>
        What do you do?
        <textarea rows={2} maxLength={2000} value={answers.whatYouDo} onChange={(event) => edit('whatYouDo', event.target.value)} />
      </label>
      <label>
        What are you working on?
        <textarea rows={4} maxLength={4000} value={answers.workingOn} onChange={(event) => edit('workingOn', event.target.value)} />
      </label>
      <fieldset>
        <legend>How should AI answer you?</legend>
        {ANSWER_CHIPS.map((chip) => (
          <Button key={chip.id} variant="ghost" aria-pressed={answers.howAiHelps === chip.rule} onClick={() => edit('howAiHelps', chip.rule)}>
            {chip.label}
          </Button>
        ))}
        <textarea aria-label="How should AI answer you?" rows={2} maxLength={2000} value={answers.howAiHelps}
          onChange={(event) => edit('howAiHelps', event.target.value)} />
      </fieldset>
      {saveError && <p role="alert">{saveError}</p>}
      <Button disabled={!filled || saving} onClick={() => void wizard.save()}>
        {saving ? 'Saving…' : saveError ? 'Try again' : 'Continue'}
      </Button>
      {!filled && draft.kind !== 'drafting' && <p className="small muted">Fill in all three to continue.</p>}
    </>
  );
}
