// The one box that asks the cortel, saves a note or reads a link, typed or spoken. It reads its
// text as the person types, says under itself what Enter will do, and hands the text on.
import { useCallback, useEffect, useId, useMemo, useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from 'react';
import type { Project, WindowText } from '../../api/records';
import { ApiError } from '../../api/client';
import { Icon } from '../../kit/icons';
import { KeyLabel } from '../../kit/key-label';
import { play } from '../../kit/sounds';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { cx } from '../../kit/ui/cx';
import { useDomain } from '../slices';
import { saveFailureText } from '../../shell/controller/failures';
import { useAppHost, useDesktopSettings, useTalkKeyRefusal } from '../../shell/host';
import { DEFAULT_TALK_KEY } from '../../shell/records';
import { goTo } from '../../shell/router';
import { mainLabel, noteBack, otherAction, otherKey, readBox, typedAfter, withWords, type BoxKind } from './box-kind';
import { dictationChoice } from './dictation';
import type { TextKind } from './intent';
import { type Mention, mentionAt, pickProject, projectsMatching, stillNamed } from './mention';
import { listenedTime, useVoiceInput, type VoicePhase } from './voice';

export const LATE_WORDS_TOAST = 'Your voice note is read. What you said is in the box.';
const TEXT_MAX_HEIGHT = 160;

/** What a quick-bar page drives of the box's voice input. */
export interface VoiceHandle {
  start?: () => void;
  stop?: () => void;
  cancel?: () => void;
  level?: () => number;
  hasWords?: () => boolean;
}

export interface AskBoxProps {
  id: 'box' | 'qp';
  autoFocus?: boolean;
  onSent?: () => void;
  takesPrefill?: boolean;
  voice?: RefObject<VoiceHandle | null>;
  onVoice?: (phase: VoicePhase, error: string | null) => void;
  listeningHint?: string;
  bar?: boolean;
  shown?: WindowText;
  onSignedOut?: () => void;
  onSending?: (sending: boolean) => void;
  onAsk?: (question: string) => void;
  unkept?: boolean;
  placeholder?: string;
  children?: ReactNode;
}

interface Picked {
  id: string;
  name: string;
}

export function AskBox(props: AskBoxProps) {
  const { id, bar = false, autoFocus = false } = props;
  const controller = useDomain();
  const { session, projects, asking, prefill, setPrefill, onLateWords } = controller;
  const host = useAppHost();
  const settings = useDesktopSettings();
  const talkKeyRefusal = useTalkKeyRefusal();
  const [text, setText] = useState('');
  const [override, setOverride] = useState<TextKind | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [noConfirm, setNoConfirm] = useState<string | null>(null);
  const [picked, setPicked] = useState<Picked | null>(null);
  const [mention, setMention] = useState<Mention | null>(null);
  const [choice, setChoice] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [fromVoice, setFromVoice] = useState(false);
  const field = useRef<HTMLTextAreaElement | null>(null);
  const mic = useRef<HTMLButtonElement | null>(null);
  const present = useRef(true);
  const textNow = useRef(text);
  textNow.current = text;
  const listId = useId();

  /** Puts the caret at the end of the text once the box has drawn it. */
  const focusAtEnd = useCallback(() => {
    setTimeout(() => {
      const box = field.current;
      if (!box) return;
      box.focus();
      box.setSelectionRange(box.value.length, box.value.length);
    }, 0);
  }, []);

  const putWords = useCallback((words: string) => {
    setText((current) => withWords(current, words));
    setFromVoice(true);
    setOverride(null);
    focusAtEnd();
  }, [focusAtEnd]);

  const voice = useVoiceInput({
    client: controller.client,
    capture: host.capture,
    liveDictation: session.flags.live_dictation,
    choice: dictationChoice(settings),
    cortelId: session.cortel.id,
    controls: controller.recordingControls,
    keepNote: (note) => void controller.keepNote(note),
    keepWords: controller.keepWords,
    onWords: putWords,
  });
  const phase = voice.state.phase;
  const voiceActive = phase !== 'off';
  const listening = phase === 'listening' || phase === 'starting' || phase === 'reading';

  useEffect(() => {
    present.current = true;
    return () => {
      present.current = false;
    };
  }, []);

  const { onVoice } = props;
  useEffect(() => onVoice?.(phase, voice.state.error), [onVoice, phase, voice.state.error]);

  useEffect(() => {
    if (!props.voice) return;
    props.voice.current = {
      start: voice.start,
      stop: voice.stop,
      cancel: voice.cancel,
      level: voice.level,
      hasWords: () => textNow.current.trim() !== '' || voice.state.words.trim() !== '',
    };
  });

  // Recovered voice-note words and a stopped question wait in `prefill` for the box that takes them.
  const takesPrefill = props.takesPrefill ?? id === 'box';
  useEffect(() => {
    if (!takesPrefill || prefill === null) return;
    setText(prefill);
    setPrefill(null);
    setOverride(null);
    focusAtEnd();
  }, [takesPrefill, prefill, setPrefill, focusAtEnd]);

  useEffect(
    () =>
      onLateWords((words) => {
        putWords(words);
        toast(LATE_WORDS_TOAST);
      }),
    [onLateWords, putWords],
  );

  useEffect(() => {
    if (phase === 'listening' || phase === 'starting') mic.current?.focus();
  }, [phase]);

  // A question cut off by the end of the session is told once, as a refused save is.
  const { onSignedOut } = props;
  const toldSignedOut = useRef<number | null>(null);
  const last = controller.chat.at(-1);
  useEffect(() => {
    if (!onSignedOut || last?.k !== 'a' || !last.signedOut || toldSignedOut.current === last.id) return;
    toldSignedOut.current = last.id;
    onSignedOut();
  }, [onSignedOut, last]);

  useEffect(() => {
    const box = field.current;
    if (!box) return;
    box.style.height = 'auto';
    box.style.height = `${Math.min(box.scrollHeight, TEXT_MAX_HEIGHT)}px`;
  }, [text]);

  const reading = useMemo(() => readBox(text, override), [text, override]);
  const { kind, note } = reading;
  const project = picked && stillNamed(text, picked.name) ? picked : null;
  const matches = mention ? projectsMatching(projects, mention.query) : [];
  const listOpen = mention !== null && (matches.length > 0 || !/\s/.test(mention.query));
  const sending = saving || asking;
  const other = otherAction(kind);
  const keys = otherKey(host.platform);
  const main = mainLabel(kind, bar);
  const emptyNote = kind === 'save' && note?.check === 'empty';
  const mainDisabled = kind === null || sending || voiceActive || emptyNote;

  const changeText = (next: string, caret: number) => {
    setText(next);
    setError(null);
    if (next.trim() === '') setFromVoice(false);
    const found = mentionAt(next, caret);
    setMention(found);
    setChoice(0);
  };

  const focusEnd = () =>
    setTimeout(() => {
      field.current?.focus();
    }, 0);

  const reset = () => {
    setOverride(null);
    setConfirming(null);
    setNoConfirm(null);
    setPicked(null);
    setMention(null);
    setFromVoice(false);
  };

  async function save(whole: string, voiced: boolean, projectId: string | undefined) {
    setSaving(true);
    props.onSending?.(true);
    try {
      await controller.saveNote(whole, voiced, projectId);
      play('saved');
      if (!present.current) return;
      const left = typedAfter(textNow.current, whole);
      setText(left);
      reset();
      if (left.trim() === '') props.onSent?.();
    } catch (failure) {
      console.error('Quillon could not save a note', failure);
      if (failure instanceof ApiError && failure.status === 401 && props.onSignedOut) {
        props.onSignedOut();
        return;
      }
      play('error');
      if (!present.current) {
        setPrefill(whole);
        toast.error(saveFailureText(failure));
        return;
      }
      const typed = typedAfter(textNow.current, whole);
      const back = noteBack(whole, typed === textNow.current && textNow.current.trim() === whole ? '' : typed);
      setText(back);
      setNoConfirm(back.trim());
      setError(saveFailureText(failure));
    } finally {
      if (present.current) setSaving(false);
      props.onSending?.(false);
    }
  }

  function send(forced?: TextKind) {
    const whole = text.trim();
    if (whole === '') return;
    const reading = forced && kind !== 'link' ? readBox(text, forced) : { kind, note };
    const sendKind: BoxKind | null = reading.kind;
    if (sendKind === null || sending || voiceActive) return;
    if (sendKind === 'save' && reading.note?.check === 'empty') return;
    if (sendKind === 'save' && reading.note?.check === 'short' && !forced && override === null && noConfirm !== whole) {
      if (confirming !== whole) {
        setConfirming(whole);
        return;
      }
    }
    setError(null);
    play('send');
    if (sendKind === 'save') {
      void save(whole, fromVoice, project?.id);
      return;
    }
    setText('');
    reset();
    props.onSent?.();
    if (sendKind === 'link') {
      void controller.ingestLink(whole);
      return;
    }
    if (props.onAsk) {
      props.onAsk(whole);
      return;
    }
    props.onSending?.(true);
    void controller
      .ask(whole, undefined, props.shown, undefined, props.unkept ? { keep: false } : undefined)
      .finally(() => props.onSending?.(false));
  }

  function pick(chosen: Project) {
    const box = field.current;
    if (!mention || !box) return;
    const next = pickProject(text, mention, box.selectionStart ?? text.length, chosen.name);
    setText(next.text);
    setPicked({ id: chosen.id, name: chosen.name });
    setMention(null);
    setTimeout(() => {
      box.focus();
      box.setSelectionRange(next.caret, next.caret);
    }, 0);
  }

  function insertAt() {
    const box = field.current;
    if (!box) return;
    const caret = box.selectionStart ?? text.length;
    const before = text.slice(0, caret);
    const insert = before === '' || /\s$/.test(before) ? '@' : ' @';
    const next = before + insert + text.slice(caret);
    changeText(next, caret + insert.length);
    setTimeout(() => {
      box.focus();
      box.setSelectionRange(caret + insert.length, caret + insert.length);
    }, 0);
  }

  function onKeyDown(event: KeyboardEvent<HTMLTextAreaElement>) {
    if (listOpen) {
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const step = event.key === 'ArrowDown' ? 1 : -1;
        if (matches.length > 0) setChoice((current) => (current + step + matches.length) % matches.length);
        return;
      }
      if ((event.key === 'Enter' || event.key === 'Tab') && matches[choice]) {
        event.preventDefault();
        pick(matches[choice]!);
        return;
      }
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        setMention(null);
        return;
      }
    }
    if (event.key === 'Escape' && asking) {
      event.preventDefault();
      event.stopPropagation();
      controller.stopAsk();
      return;
    }
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      const held = host.platform === 'mac' ? event.metaKey : event.ctrlKey;
      if (held && other) send(other.to);
      else send();
    }
  }

  function onVoiceKey(event: KeyboardEvent) {
    if (!listening) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      voice.stop();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      voice.cancel();
    }
  }

  const shownTime = listenedTime(voice.state.seconds, voice.state.limit);
  const nearLimit = voice.state.seconds >= voice.state.limit - 5;
  const placeholder = props.placeholder ?? (bar ? 'Ask or save a note…' : 'Ask anything, or type a note to save…');

  return (
    <div className={cx('ask-box', bar && 'ask-box-bar', sending && 'sending')} data-kind={kind ?? 'none'} onKeyDown={onVoiceKey}>
      <div className="ask-field">
        {listening ? (
          <ListeningView
            phase={phase}
            words={voice.state.words}
            time={!bar || nearLimit ? shownTime : null}
            level={voice.level}
            still={voice.state.desktop || phase !== 'listening'}
            onCancel={voice.cancel}
          />
        ) : (
          <textarea
            id={`${id}-in`}
            ref={field}
            rows={1}
            value={text}
            autoFocus={autoFocus}
            placeholder={placeholder}
            aria-label="Ask or save"
            aria-describedby={`${id}-hint`}
            aria-controls={listOpen ? `${id}-projects` : undefined}
            aria-expanded={listOpen}
            onChange={(event) => changeText(event.target.value, event.target.selectionStart ?? event.target.value.length)}
            onKeyDown={onKeyDown}
            onBlur={() => setMention(null)}
          />
        )}
        <div className="ask-tools">
          {id === 'box' && (
            <button type="button" className="hbtn" aria-label="Add files or links" onClick={() => controller.setAddOpen(true)}>
              <Icon name="plus" size="sm" />
            </button>
          )}
          {projects.length > 0 && !listening && (
            <button type="button" className="hbtn" aria-label="Pick a project" title="Pick a project" onMouseDown={(event) => event.preventDefault()} onClick={insertAt}>
              @
            </button>
          )}
          {id !== 'box' && !listening && (
            <button type="button" className="hbtn" aria-label="Record meeting" onClick={() => controller.setRec((rec) => (rec.phase === 'idle' ? { ...rec, phase: 'asking' } : rec))}>
              <Icon name="rec" size="sm" />
            </button>
          )}
          <button
            type="button"
            ref={mic}
            className={cx('hbtn', 'ask-mic', phase === 'listening' && 'on')}
            aria-label={phase === 'listening' ? 'Done: put the words in the box (Enter)' : 'Speak'}
            title={phase === 'listening' ? 'Done: put the words in the box (Enter)' : 'Speak'}
            disabled={phase === 'starting' || phase === 'reading'}
            onClick={() => (phase === 'listening' ? voice.stop() : voice.start())}
          >
            <Icon name="mic" size="sm" />
          </button>
          {asking ? (
            <Button id={`${id}-stop`} size="sm" variant="outline" onClick={controller.stopAsk}>
              Stop
            </Button>
          ) : (
            !bar && (
              <Button id={`${id}-go`} size="sm" aria-label={main.name} disabled={mainDisabled} onClick={() => send()}>
                {main.label}
              </Button>
            )
          )}
        </div>
      </div>
      {listOpen && mention && (
        <ProjectList id={`${id}-projects`} labelId={listId} query={mention.query} matches={matches} choice={choice} onPick={pick} />
      )}
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
      {voice.state.error && phase === 'off' && (
        <p className="form-error" role="alert">
          {voice.state.error}
        </p>
      )}
      {bar ? (
        <BarLine
          id={id}
          kind={kind}
          listening={listening}
          listOpen={listOpen}
          asking={asking}
          listeningHint={props.listeningHint}
          confirming={confirming === text.trim() ? (note?.text ?? '') : null}
          emptyNote={emptyNote}
          project={project?.name ?? null}
          cortelName={session.cortel.name}
          other={other}
          otherLabel={keys.label}
          main={main}
          mainDisabled={mainDisabled}
          otherDisabled={mainDisabled || (other?.to === 'save' && readBox(text, 'save').note?.check === 'empty')}
          onMain={() => send()}
          onOther={() => other && send(other.to)}
          onDone={voice.stop}
          onStop={controller.stopAsk}
        />
      ) : (
        <p id={`${id}-hint`} className="ask-hint small muted">
          <Hint
            id={id}
            kind={kind}
            listening={listening}
            listeningHint={props.listeningHint}
            listOpen={listOpen}
            confirming={confirming === text.trim() ? (note?.text ?? '') : null}
            emptyNote={emptyNote}
            project={project?.name ?? null}
            empty={text.trim() === ''}
            talkKey={host.capture || host.settings ? (settings?.talkKey ?? DEFAULT_TALK_KEY) : null}
            talkKeyWorks={talkKeyRefusal === null}
            onSwitch={(to) => {
              setOverride(to);
              focusEnd();
            }}
          />
          {other && !listening && !listOpen && (
            <span className="sr"> Or press {keys.label} to {other.label.toLowerCase()}.</span>
          )}
        </p>
      )}
      {bar && !listOpen && props.children}
    </div>
  );
}

function ListeningView(props: { phase: VoicePhase; words: string; time: string | null; level: () => number; still: boolean; onCancel: () => void }) {
  const orb = useRef<HTMLSpanElement | null>(null);
  const wordsRef = useRef<HTMLParagraphElement | null>(null);
  useEffect(() => {
    if (props.still) return;
    const timer = setInterval(() => orb.current?.style.setProperty('--level', props.level().toFixed(2)), 90);
    return () => clearInterval(timer);
  }, [props.still, props.level]);
  useEffect(() => {
    wordsRef.current?.scrollTo({ top: wordsRef.current.scrollHeight });
  }, [props.words]);
  const phaseText = props.phase === 'starting' ? 'Waiting for the microphone…' : props.phase === 'reading' ? 'Writing down what you said…' : 'Listening…';
  return (
    <div className="listening" role="status">
      <span ref={orb} className={cx('orb', props.still && 'still')} aria-hidden />
      {props.words ? (
        <p ref={wordsRef} className="live-words">
          {props.words}
        </p>
      ) : (
        <span className="muted">{phaseText}</span>
      )}
      {props.time && <span className="listen-time tiny">{props.time}</span>}
      <Button size="sm" variant="ghost" onClick={props.onCancel}>
        Cancel
      </Button>
    </div>
  );
}

function ProjectList(props: { id: string; labelId: string; query: string; matches: Project[]; choice: number; onPick: (project: Project) => void }) {
  return (
    <div id={props.id} className="ask-projects popover" role="listbox" aria-labelledby={props.labelId}>
      <p id={props.labelId} className="section-label">
        Ask or save about a project
      </p>
      {props.matches.length === 0 ? (
        <p className="muted small">No project called “{props.query}”.</p>
      ) : (
        props.matches.map((project, index) => (
          <div
            key={project.id}
            role="option"
            aria-selected={index === props.choice}
            className={cx('menu-item', index === props.choice && 'chosen')}
            onMouseDown={(event) => {
              event.preventDefault();
              props.onPick(project);
            }}
          >
            {project.name}
          </div>
        ))
      )}
      <p className="tiny muted">
        <kbd>↑↓</kbd> to choose <kbd>↵</kbd> to pick <kbd>esc</kbd> to close
      </p>
    </div>
  );
}

interface HintProps {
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

function Hint(props: HintProps) {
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

interface BarLineProps {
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
function BarLine(props: BarLineProps) {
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
