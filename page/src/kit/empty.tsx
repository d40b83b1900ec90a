import type { ReactNode } from 'react';
import { Pip, pipSizes, type PipSize } from './figures/pip';
import type { Mood } from './figures/pose';
import { Button } from './ui/button';
import { cx } from './ui/cx';

interface EmptyStateProps {
  title: ReactNode;
  line?: ReactNode;
  action?: ReactNode;
  size?: PipSize;
  mood?: Mood;
  compact?: boolean;
}

/** What a view shows when it has nothing to show: Pip in a mood, a title, a line and an action. */
export function EmptyState({ title, line, action, size = 'md', mood = 'idle', compact = false }: EmptyStateProps) {
  return (
    <div className={cx('empty', compact && 'compact')}>
      <Pip size={pipSizes[size]} mood={mood} />
      <div className="empty-title">{title}</div>
      {line && <p className="empty-line small muted">{line}</p>}
      {action && <div className="empty-action">{action}</div>}
    </div>
  );
}

/** What a view shows when its data could not be loaded: the line says why, with a way to try
 * again. */
export function LoadError({ retry, size = 'md', message }: { retry: () => void; size?: PipSize; message: string }) {
  return (
    <EmptyState
      size={size}
      mood="oops"
      title="Couldn’t load this"
      line={message}
      action={
        <Button variant="outline" size="sm" onClick={retry}>
          Retry
        </Button>
      }
    />
  );
}
