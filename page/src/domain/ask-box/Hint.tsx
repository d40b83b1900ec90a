// The line under the window's box: what Enter will do, the button that guesses the other way,
// and the talk key when the box is empty.
import { KeyLabel } from '../../kit/key-label';
import { goTo } from '../../kit/router';
import type { BoxKind } from './box-kind';
import type { TextKind } from './intent';

export interface HintProps {
  id: string;
  kind: BoxKind | null;
  listening: boolean;
  listeningHint: string | undefined;
  listOpen: boolean;
  confirming: string | null;
  emptyNote: boolean;
  project: string | null;
  empty: boolean;
  talkKey: string | null;
  /** False while the desktop has not given the program its talk key. */
  talkKeyWorks: boolean;
  onSwitch: (to: TextKind) => void;
}

/** What the box guessed, and the button that guesses the other way. */
const GUESSES = {
  ask: { lead: 'Looks like a question. Press Enter to ask', place: ' about ', button: 'Save it as a note instead', to: 'save' },
  save: { lead: 'Looks like a note. Press Enter to save', place: ' in ', button: 'Ask it as a question instead', to: 'ask' },
} as const;

export function Hint(props: HintProps) {
  if (props.listening && props.listeningHint) return <>{props.listeningHint}</>;
  if (props.listening) {
    return (
      <>
        <b>Listening.</b> <kbd>Enter</kbd> puts the words in the box, <kbd>Esc</kbd> cancels.
      </>
    );
  }
  if (props.listOpen) {
    return (
      <>
        Pick a project. <kbd>Enter</kbd> adds it to your words, <kbd>Esc</kbd> closes the list.
      </>
    );
  }
  if (props.kind === 'link') return <>Looks like a link. Press Enter to read the page into Quillon.</>;
  if (props.kind === 'save' && props.emptyNote) {
    return <>What should Quillon save? Type the note itself, like “Save that Ines wants the forecast in pounds.”</>;
  }
  if (props.kind === 'save' && props.confirming !== null) {
    return <>Save “{props.confirming}” as a note? Press Enter again to save it, or keep typing.</>;
  }
  if (props.kind === 'ask' || props.kind === 'save') {
    const { lead, place, button, to } = GUESSES[props.kind];
    return (
      <>
        {lead}
        {props.project ? `${place}${props.project}` : ''}.{' '}
        <button type="button" className="link-button" onClick={() => props.onSwitch(to)}>
          {button}
        </button>
      </>
    );
  }
  if (props.id === 'box' && props.talkKey && !props.talkKeyWorks) {
    return (
      <>
        <KeyLabel accelerator={props.talkKey} /> can’t open this from other apps.{' '}
        <button type="button" className="link-button" onClick={() => goTo('#/settings/desktop')}>
          Choose another key
        </button>
      </>
    );
  }
  if (props.id === 'box' && props.talkKey) {
    return (
      <>
        <KeyLabel accelerator={props.talkKey} /> opens this from any app
      </>
    );
  }
  return (
    <>
      Ask a question or type a note. <kbd>Enter</kbd> to ask or save, <kbd>Esc</kbd> to close.
    </>
  );
}
