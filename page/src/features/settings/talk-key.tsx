// The talking key's button: click it, press the new keys, and the program takes them or says why
// not. Tab still moves on and Escape stops without a change. A key the desktop did not give the
// program (another app holds it) is said the same way, so the person picks another here.
import { useRef, useState } from 'react';
import { KeyLabel } from '../../kit/key-label';
import { Button } from '../../kit/ui/button';
import { useTalkKeyRefusal } from '../../bridge/host';
import { acceleratorOf, isSuperKey } from './desktop-words';
import { refusal } from './rows';

const HINT = 'Tap it in any app to open the box. Hold it to talk.';

export function TalkKey({ talkKey, save }: { talkKey: string; save: (key: string) => Promise<unknown> }) {
  const [capturing, setCapturing] = useState(false);
  const [refused, setRefused] = useState<string | null>(null);
  const notTaken = useTalkKeyRefusal();
  const said = refused ?? notTaken;
  const superHeld = useRef(false);
  const onKeyUp = (event: React.KeyboardEvent<HTMLButtonElement>) => {
    if (isSuperKey(event)) superHeld.current = false;
  };
  const onKeyDown = (event: React.KeyboardEvent<HTMLButtonElement>) => {
    if (isSuperKey(event)) superHeld.current = true;
    if (!capturing) return;
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) {
      setCapturing(false);
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    if (event.key === 'Escape') {
      setCapturing(false);
      return;
    }
    const accelerator = acceleratorOf(event.nativeEvent, superHeld.current);
    if (accelerator === null) return;
    save(accelerator).then(
      () => {
        setCapturing(false);
        setRefused(null);
      },
      (error: unknown) => setRefused(refusal(error)),
    );
  };
  return (
    <div className="settings-row">
      <div className="settings-row-text">
        <span className="settings-row-title" id="talk-key-title">Talking key</span>
        {said === null ? (
          <span className="settings-row-hint">{HINT}</span>
        ) : (
          <span className="settings-row-hint settings-error" role="alert">{said}</span>
        )}
      </div>
      <div className="settings-row-controls">
        <Button
          variant="outline"
          size="sm"
          aria-labelledby="talk-key-title talk-key-value"
          aria-pressed={capturing}
          data-capturing={capturing ? '' : undefined}
          onClick={() => setCapturing((now) => !now)}
          onBlur={() => {
            setCapturing(false);
            superHeld.current = false;
          }}
          onKeyDown={onKeyDown}
          onKeyUp={onKeyUp}
        >
          <span id="talk-key-value">{capturing ? 'Press the new keys' : <KeyLabel accelerator={talkKey} />}</span>
        </Button>
      </div>
    </div>
  );
}
