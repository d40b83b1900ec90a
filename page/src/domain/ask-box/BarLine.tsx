// The quick bar's line under its box.
import type { BoxKind, otherAction } from './box-kind';

export interface BarLineProps {
  id: string;
  kind: BoxKind | null;
  listening: boolean;
  listOpen: boolean;
  asking: boolean;
  listeningHint: string | undefined;
  confirming: string | null;
  emptyNote: boolean;
  project: string | null;
  cortelName: string;
  other: ReturnType<typeof otherAction>;
  otherLabel: string;
  main: { label: string; name: string };
  mainDisabled: boolean;
  otherDisabled: boolean;
  onMain: () => void;
  onOther: () => void;
  onDone: () => void;
  onStop: () => void;
}

/** The quick bar's short label and its line of actions. */
export function BarLine(props: BarLineProps) {
  const label = props.listening
    ? (props.listeningHint ?? 'Listening')
    : props.listOpen
      ? 'Pick a project'
      : props.emptyNote
        ? 'Type the note itself'
        : props.confirming !== null
          ? `Save “${props.confirming}” as a note?`
          : props.project
            ? props.kind === 'save'
              ? `In ${props.project}`
              : `About ${props.project}`
            : props.cortelName;
  return (
    <div id={`${props.id}-hint`} className="ask-bar-line small">
      <span className="muted">{label}</span>
      <span className="ask-bar-actions">
        {props.listening && !props.listeningHint ? (
          <button type="button" className="link-button" onClick={props.onDone}>
            Done <kbd>↵</kbd>
          </button>
        ) : props.listOpen ? (
          <span>
            Pick <kbd>↵</kbd>
          </span>
        ) : props.asking ? (
          <button type="button" id={`${props.id}-stop`} className="link-button" onClick={props.onStop}>
            Stop <kbd>esc</kbd>
          </button>
        ) : (
          <>
            {props.other && (
              <button type="button" id={`${props.id}-other`} className="link-button" aria-label={props.other.name} disabled={props.otherDisabled} onClick={props.onOther}>
                {props.other.label} <kbd>{props.otherLabel}</kbd>
              </button>
            )}
            <button type="button" id={`${props.id}-go`} className="link-button" aria-label={props.main.name} disabled={props.mainDisabled} onClick={props.onMain}>
              {props.main.label} <kbd>↵</kbd>
            </button>
          </>
        )}
        {!props.asking && <span className="muted">{props.listening ? 'Cancel' : 'Close'} <kbd>esc</kbd></span>}
      </span>
    </div>
  );
}
