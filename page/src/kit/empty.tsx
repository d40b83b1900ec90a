import type { ReactNode } from 'react';
import { ApiError } from '../api/client';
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

/** True for a refusal the service answered with a status of 500 or more: its own fault. */
function serviceFault(error: unknown): boolean {
  return error instanceof ApiError && error.status >= 500;
}

/** What a view shows when its data could not be loaded, with a way to try again. */
export function LoadError({ retry, size = 'md', error }: { retry: () => void; size?: PipSize; error?: unknown }) {
  return (
    <EmptyState
      size={size}
      mood="oops"
      title="Couldn’t load this"
      line={serviceFault(error) ? 'Something went wrong on our side. Try again in a moment.' : 'Check your connection and try again.'}
      action={
        <Button variant="outline" size="sm" onClick={retry}>
          Retry
        </Button>
      }
    />
  );
}
