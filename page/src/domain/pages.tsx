// Small pieces every view of the signed-in window uses: the way back, the page that isn't there,
// a failed load and the loading row.
import type { MouseEvent } from 'react';
import { ApiError } from '../api/client';
import { EmptyState, LoadError } from '../kit/empty';
import { ThinkingMark } from '../kit/figures/marks';
import type { PipSize } from '../kit/figures/pip';
import { Icon } from '../kit/icons';
import { Button } from '../kit/ui/button';
import { goTo, rememberedView } from '../kit/router';

function back(event: MouseEvent) {
  event.preventDefault();
  window.history.back();
}

/** " Back": one step back in history (the link itself points at home). */
export function BackLink() {
  return (
    <a className="back-link small" href="#/home" onClick={back}>
      <Icon name="arrowL" size="sm" /> Back
    </a>
  );
}

/** The remembered view: "List" (home) or "Map". */
function viewLink(): { label: string; hash: string } {
  return rememberedView() === 'home' ? { label: 'List', hash: '#/home' } : { label: 'Map', hash: '#/map' };
}

/** A link to the remembered view, or as a button "Back to …". */
export function BackToView({ button = false }: { button?: boolean }) {
  const { label, hash } = viewLink();
  if (button) {
    return (
      <Button variant="outline" size="sm" onClick={() => goTo(hash)}>
        Back to {label}
      </Button>
    );
  }
  return (
    <a className="small" href={hash}>
      {label}
    </a>
  );
}

export function NotHere({ title = 'This page isn’t here' }: { title?: string }) {
  return (
    <EmptyState
      size="lg"
      mood="look"
      title={title}
      line="The link may be out of date, or what it pointed to was removed."
      action={<BackToView button />}
    />
  );
}

/** True for a refusal the service answered with a status of 500 or more: its own fault. */
function serviceFault(error: unknown): boolean {
  return error instanceof ApiError && error.status >= 500;
}

/** The load failure of a view whose data comes from the service, worded by whose fault it was. */
export function ServiceLoadError({ retry, size, error }: { retry: () => void; size?: PipSize; error?: unknown }) {
  const message = serviceFault(error) ? 'Something went wrong on our side. Try again in a moment.' : 'Check your connection and try again.';
  return <LoadError retry={retry} message={message} {...(size ? { size } : {})} />;
}

/** A page whose record could not be loaded: not there (404, 400), or a failure with a retry. */
export function LoadErrorPage({ error, title, retry }: { error: unknown; title?: string; retry: () => void }) {
  if (error instanceof ApiError && (error.status === 404 || error.status === 400)) return <NotHere title={title} />;
  return (
    <div className="page">
      <BackLink />
      <ServiceLoadError error={error} retry={retry} />
    </div>
  );
}

export function LoadingRow() {
  return (
    <div className="loading-row">
      <ThinkingMark size={28} label="Loading" />
    </div>
  );
}
