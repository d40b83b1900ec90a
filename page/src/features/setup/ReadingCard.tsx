// The home card that follows the reading of the person's past coding sessions: how far it has
// got while it runs, and how it ended. It asks the desktop again every few seconds while the
// reading runs, and refreshes To check whenever more memories wait there.
import { useEffect, useRef, useState } from 'react';
import { countPhrase } from '../../kit/format';
import { useCortelData, useSlice } from '../../controller/controller';
import { useAppHost } from '../../bridge/host';
import { failureText } from '../../domain/setup/texts';
import type { SetupService } from '../../domain/setup/service';

export const READING_POLL_MS = 5_000;
export const FAILED_POLL_MS = 30_000;

type Reading = Awaited<ReturnType<SetupService['reading']>>;
type Shown = { kind: 'state'; reading: Reading } | { kind: 'failed'; message: string };

const memories = (count: number) => (count === 1 ? '1 memory' : `${count} memories`);

const Link = () => (
  <a className="small" href="#/check">
    Open To check
  </a>
);

function Card({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <section className="card tile reading-card" aria-label={title}>
      <h2 className="tile-lead">{title}</h2>
      {children}
    </section>
  );
}

export function ReadingCard() {
  const setup = useAppHost().setup;
  if (!setup) return null;
  return <SignedInReadingCard setup={setup} />;
}

function SignedInReadingCard({ setup }: { setup: SetupService }) {
  const { session } = useCortelData();
  const { home: { readToCheck } } = useSlice('setup');
  return <ReadingProgress setup={setup} who={{ userId: session.user.id, cortelId: session.cortel.id }} readToCheck={readToCheck} />;
}

interface ReadingProgressProps {
  setup: Pick<SetupService, 'reading'>;
  who: { userId: string; cortelId: string };
  readToCheck: () => Promise<void>;
}

export function ReadingProgress({ setup, who, readToCheck }: ReadingProgressProps) {
  const [shown, setShown] = useState<Shown>({ kind: 'state', reading: null });
  const lastSaved = useRef(0);

  useEffect(() => {
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const ask = () => {
      setup.reading(who).then(
        (reading) => {
          if (!live) return;
          setShown({ kind: 'state', reading });
          if (reading !== null && reading.saved !== lastSaved.current) {
            lastSaved.current = reading.saved;
            if (reading.saved > 0) void readToCheck();
          }
          if (reading?.state === 'reading') timer = setTimeout(ask, READING_POLL_MS);
        },
        (error: unknown) => {
          console.error('Quillon could not ask how far the reading has got', error);
          if (!live) return;
          setShown({ kind: 'failed', message: failureText(error) });
          timer = setTimeout(ask, FAILED_POLL_MS);
        },
      );
    };
    ask();
    return () => {
      live = false;
      clearTimeout(timer);
    };
    // The person and the cortel are what the reading belongs to.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [setup, who.userId, who.cortelId]);

  if (shown.kind === 'failed') {
    return (
      <Card title="Reading your coding sessions">
        <p role="alert">Quillon could not tell how far the reading has got. {shown.message}</p>
      </Card>
    );
  }
  const { reading } = shown;
  if (reading === null) return null;
  switch (reading.state) {
    case 'reading':
      return (
        <Card title="Reading your coding sessions">
          <p>
            {reading.done} of {countPhrase(reading.total, 'session')} read · {memories(reading.saved)} waiting in To check so far
          </p>
          <progress max={Math.max(reading.total, 1)} value={reading.done} />
          <Link />
        </Card>
      );
    case 'finished':
      return (
        <Card title="Finished reading your coding sessions">
          <p>{memories(reading.saved)} waiting in To check.</p>
          <Link />
        </Card>
      );
    case 'ended':
      return (
        <Card title="Reading stopped: you were signed out">
          <p>{memories(reading.saved)} saved. The rest of your past sessions were not read.</p>
          <Link />
        </Card>
      );
    case 'waiting':
      return (
        <Card title="Reading is waiting">
          <p>{reading.reason}</p>
          {reading.saved > 0 && <p>{memories(reading.saved)} waiting in To check so far</p>}
        </Card>
      );
    case 'limit':
      return (
        <Card title="Reading stopped at your plan’s limit">
          <p>
            {memories(reading.saved)} saved. {countPhrase(reading.unread, 'session')} not read.
          </p>
          <Link />
        </Card>
      );
  }
}
