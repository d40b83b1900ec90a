// Loading the one record a page shows: asked once per id, shown with the loading row until it
// comes, and the load-error page (with the page's own not-here title) when it fails.
import { type ReactNode, useCallback, useEffect, useRef, useState } from 'react';
import { cx } from '../../kit/ui/cx';
import { BackLink, BackToView, LoadErrorPage, LoadingRow } from '../../domain/pages';

interface Loaded<T> {
  id: string;
  data?: T;
  error?: unknown;
}

export interface PageRecord<T> {
  data?: T;
  error?: unknown;
  retry: () => void;
  /** Reads the record again and shows it; rejects as the read does, keeping what was shown. */
  reload: () => Promise<T>;
}

export function useRecord<T>(load: (id: string) => Promise<T>, id: string): PageRecord<T> {
  const [loaded, setLoaded] = useState<Loaded<T> | null>(null);
  const [attempt, setAttempt] = useState(0);
  const latest = useRef(load);
  latest.current = load;

  useEffect(() => {
    let current = true;
    latest.current(id).then(
      (data) => current && setLoaded({ id, data }),
      (error: unknown) => current && setLoaded({ id, error }),
    );
    return () => {
      current = false;
    };
  }, [id, attempt]);

  const reload = useCallback(async () => {
    const data = await latest.current(id);
    setLoaded({ id, data });
    return data;
  }, [id]);
  const retry = useCallback(() => {
    setLoaded(null);
    setAttempt((n) => n + 1);
  }, []);
  const fresh = loaded?.id === id ? loaded : null;
  return { data: fresh?.data, error: fresh?.error, retry, reload };
}

interface RecordViewProps<T> {
  /** The view's name, for the window's tests and title. */
  view: string;
  notHere: string;
  record: PageRecord<T>;
  children: (data: T) => ReactNode;
}

export function RecordView<T>({ view, notHere, record, children }: RecordViewProps<T>) {
  if (record.error !== undefined) {
    return (
      <section data-view={view}>
        <LoadErrorPage error={record.error} title={notHere} retry={record.retry} />
      </section>
    );
  }
  if (record.data === undefined) {
    return (
      <section className="page" data-view={view}>
        <BackLink />
        <LoadingRow />
      </section>
    );
  }
  return <>{children(record.data)}</>;
}

/** A page of one thing: the way back and to the remembered view above what it shows. */
export function KnowledgePage({ view, className, children }: { view: string; className: string; children: ReactNode }) {
  return (
    <section className={cx('page knowledge', className)} data-view={view}>
      <div className="row">
        <BackLink />
        <BackToView />
      </div>
      {children}
    </section>
  );
}
