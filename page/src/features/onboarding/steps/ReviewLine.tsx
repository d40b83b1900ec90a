// One thing to review: its text with Keep, Fix (an in-place field; Enter keeps the fix, Escape
// leaves it as it was) and Remove.
import { type ReactNode, useState } from 'react';
import { Button } from '../../../kit/ui/button';
import { cx } from '../../../kit/ui/cx';

export interface ReviewLineProps {
  text: string;
  /** Drawn after the text: a kind tag, a project's status. */
  after?: ReactNode;
  mark: 'kept' | 'removed' | null;
  maxLength?: number;
  keep: (text: string) => void;
  remove: () => void;
}

export function ReviewLine({ text, after, mark, maxLength, keep, remove }: ReviewLineProps) {
  const [fixing, setFixing] = useState<string | null>(null);
  const done = (fixed: string) => {
    setFixing(null);
    keep(fixed);
  };
  return (
    <li className={cx('review-line', mark === 'removed' && 'removed')}>
      {fixing === null ? (
        <span className="grow">
          {mark === 'removed' ? <s>{text}</s> : text}
          {after}
        </span>
      ) : (
        <input
          className="field grow"
          aria-label={`Fix: ${text}`}
          value={fixing}
          maxLength={maxLength}
          autoFocus
          onChange={(event) => setFixing(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              done(fixing);
            } else if (event.key === 'Escape') {
              event.preventDefault();
              setFixing(null);
            }
          }}
        />
      )}
      <span className="review-actions">
        <Button size="xs" variant={mark === 'kept' ? 'secondary' : 'ghost'} aria-pressed={mark === 'kept'} onClick={() => done(fixing ?? text)}>
          Keep
        </Button>
        <Button size="xs" variant="ghost" disabled={fixing !== null} onClick={() => setFixing(text)}>
          Fix
        </Button>
        <Button size="xs" variant={mark === 'removed' ? 'secondary' : 'ghost'} aria-pressed={mark === 'removed'} onClick={() => { setFixing(null); remove(); }}>
          Remove
        </Button>
      </span>
    </li>
  );
}
