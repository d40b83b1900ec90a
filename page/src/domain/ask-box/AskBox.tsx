// The one box that asks the cortel, saves a note or reads a link, typed or spoken. It reads its
// text as the person types, says under itself what Enter will do, and hands the text on. Its
// state is `useAskBox`; this view draws the field, its buttons and the line under it.
import type { ReactNode, RefObject } from 'react';
import type { WindowText } from '../../api/records';
import { Icon } from '../../kit/icons';
import { Button } from '../../kit/ui/button';
import { cx } from '../../kit/ui/cx';
import { DEFAULT_TALK_KEY } from '../../bridge/records';
import { BarLine } from './BarLine';
import { readBox } from './box-kind';
import { Hint } from './Hint';
import { ListeningView } from './ListeningView';
import { ProjectList } from './ProjectList';
import { useAskBox } from './use-ask-box';
import { listenedTime, type VoicePhase } from './voice';

export { LATE_WORDS_TOAST } from './use-ask-box';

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

export function AskBox(props: AskBoxProps) {
  const { id, bar = false, autoFocus = false } = props;
  const box = useAskBox(props);
  const { text, kind, note, phase, listening, listOpen, mention, matches, other, main, mainDisabled, emptyNote, project, asking, sending, settings, host } = box;
  const shownTime = listenedTime(box.voice.state.seconds, box.voice.state.limit);
  const nearLimit = box.voice.state.seconds >= box.voice.state.limit - 5;
  const placeholder = props.placeholder ?? (bar ? 'Ask or save a note…' : 'Ask anything, or type a note to save…');

  return (
    <div className={cx('ask-box', bar && 'ask-box-bar', sending && 'sending')} data-kind={kind ?? 'none'} onKeyDown={box.onVoiceKey}>
      <div className="ask-field">
        {listening ? (
          <ListeningView
            phase={phase}
            words={box.voice.state.words}
            time={!bar || nearLimit ? shownTime : null}
            level={box.voice.level}
            still={box.voice.state.desktop || phase !== 'listening'}
            onCancel={box.voice.cancel}
          />
        ) : (
          <textarea
            id={`${id}-in`}
            ref={box.field}
            rows={1}
            value={text}
            autoFocus={autoFocus}
            placeholder={placeholder}
            aria-label="Ask or save"
            aria-describedby={`${id}-hint`}
            aria-controls={listOpen ? `${id}-projects` : undefined}
            aria-expanded={listOpen}
            onChange={(event) => box.changeText(event.target.value, event.target.selectionStart ?? event.target.value.length)}
            onKeyDown={box.onKeyDown}
            onBlur={box.closeList}
          />
        )}
        <div className="ask-tools">
          {id === 'box' && (
            <button type="button" className="hbtn" aria-label="Add files or links" onClick={() => box.controller.setAddOpen(true)}>
              <Icon name="plus" size="sm" />
            </button>
          )}
          {box.projects.length > 0 && !listening && (
            <button type="button" className="hbtn" aria-label="Pick a project" title="Pick a project" onMouseDown={(event) => event.preventDefault()} onClick={box.insertAt}>
              @
            </button>
          )}
          {id !== 'box' && !listening && (
            <button type="button" className="hbtn" aria-label="Record meeting" onClick={() => box.controller.setRec((rec) => (rec.phase === 'idle' ? { ...rec, phase: 'asking' } : rec))}>
              <Icon name="rec" size="sm" />
            </button>
          )}
          <button
            type="button"
            ref={box.mic}
            className={cx('hbtn', 'ask-mic', phase === 'listening' && 'on')}
            aria-label={phase === 'listening' ? 'Done: put the words in the box (Enter)' : 'Speak'}
            title={phase === 'listening' ? 'Done: put the words in the box (Enter)' : 'Speak'}
            disabled={phase === 'starting' || phase === 'reading'}
            onClick={() => (phase === 'listening' ? box.voice.stop() : box.voice.start())}
          >
            <Icon name="mic" size="sm" />
          </button>
          {asking ? (
            <Button id={`${id}-stop`} size="sm" variant="outline" onClick={box.controller.stopAsk}>
              Stop
            </Button>
          ) : (
            !bar && (
              <Button id={`${id}-go`} size="sm" aria-label={main.name} disabled={mainDisabled} onClick={() => box.send()}>
                {main.label}
              </Button>
            )
          )}
        </div>
      </div>
      {listOpen && mention && (
        <ProjectList id={`${id}-projects`} labelId={box.listId} query={mention.query} matches={matches} choice={box.choice} onPick={box.pick} />
      )}
      {box.error && (
        <p className="form-error" role="alert">
          {box.error}
        </p>
      )}
      {box.voice.state.error && phase === 'off' && (
        <p className="form-error" role="alert">
          {box.voice.state.error}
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
          confirming={box.confirming === text.trim() ? (note?.text ?? '') : null}
          emptyNote={emptyNote}
          project={project?.name ?? null}
          cortelName={box.session.cortel.name}
          other={other}
          otherLabel={box.keys.label}
          main={main}
          mainDisabled={mainDisabled}
          otherDisabled={mainDisabled || (other?.to === 'save' && readBox(text, 'save').note?.check === 'empty')}
          onMain={() => box.send()}
          onOther={() => other && box.send(other.to)}
          onDone={box.voice.stop}
          onStop={box.controller.stopAsk}
        />
      ) : (
        <p id={`${id}-hint`} className="ask-hint small muted">
          <Hint
            id={id}
            kind={kind}
            listening={listening}
            listeningHint={props.listeningHint}
            listOpen={listOpen}
            confirming={box.confirming === text.trim() ? (note?.text ?? '') : null}
            emptyNote={emptyNote}
            project={project?.name ?? null}
            empty={text.trim() === ''}
            talkKey={host.capture || host.settings ? (settings?.talkKey ?? DEFAULT_TALK_KEY) : null}
            talkKeyWorks={box.talkKeyRefusal === null}
            onSwitch={box.switchTo}
          />
          {other && !listening && !listOpen && (
            <span className="sr"> Or press {box.keys.label} to {other.label.toLowerCase()}.</span>
          )}
        </p>
      )}
      {bar && !listOpen && props.children}
    </div>
  );
}
