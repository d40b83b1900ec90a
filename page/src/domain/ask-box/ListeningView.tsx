// What the box shows while it listens: a level orb, the words so far, the time and Cancel.
import { useEffect, useRef } from 'react';
import { Button } from '../../kit/ui/button';
import { cx } from '../../kit/ui/cx';
import type { VoicePhase } from './voice';

export function ListeningView(props: { phase: VoicePhase; words: string; time: string | null; level: () => number; still: boolean; onCancel: () => void }) {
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
