// The recording of a meeting: played from a five-minute link, from any moment, telling the page
// which moment plays; beside it "Download", which hands the file to the browser.
import { useEffect, useImperativeHandle, useRef, useState, type Ref } from 'react';
import type { StoredFile } from '../../api/records';
import { Button } from '../../kit/ui/button';
import { useCortelData } from '../../controller/controller';
import { downloadOriginal, signedLink } from '../../domain/originals';
import { playFromMoment } from './seeking';

export interface PlayerControls {
  /** Plays from this moment, in milliseconds. */
  playFrom: (ms: number) => void;
}

interface AudioPlayerProps {
  audio: StoredFile;
  /** Where playing starts, in milliseconds. */
  startMs?: number;
  /** The moment being played, or null when nothing plays. */
  onTime?: (ms: number | null) => void;
  controls?: Ref<PlayerControls>;
}

export function AudioPlayer({ audio, startMs = 0, onTime, controls }: AudioPlayerProps) {
  const { client } = useCortelData();
  const element = useRef<HTMLAudioElement>(null);
  const [source, setSource] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    let current = true;
    signedLink(client, audio.objectId, 'inline').then(
      (link) => current && setSource(link),
      (error: unknown) => {
        console.error('Quillon could not fetch the link of the recording', error);
        if (current) setFailed(true);
      },
    );
    return () => {
      current = false;
    };
  }, [client, audio.objectId]);

  useImperativeHandle(controls, () => ({
    playFrom: (ms) => {
      const player = element.current;
      if (player) playFromMoment(player, ms / 1000);
    },
  }));

  const report = () => {
    const player = element.current;
    if (player) onTime?.(player.paused ? null : Math.round(player.currentTime * 1000));
  };

  return (
    <div className="row meeting-player">
      {failed ? (
        <p className="muted small">The recording can’t be loaded right now.</p>
      ) : (
        <audio
          ref={element}
          controls
          preload="metadata"
          src={source ?? undefined}
          aria-label={`Recording: ${audio.name}`}
          onLoadedMetadata={() => {
            if (element.current && startMs > 0) element.current.currentTime = startMs / 1000;
          }}
          onTimeUpdate={report}
          onPause={report}
          onEnded={() => onTime?.(null)}
        />
      )}
      <Button variant="outline" size="sm" onClick={() => void downloadOriginal(client, audio.objectId)}>
        Download
      </Button>
    </div>
  );
}

