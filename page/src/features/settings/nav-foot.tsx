// The foot of the settings navigation: the page's theme and sounds, and signing out.
import { useId, useState } from 'react';
import { modes, useAppearance } from '../../kit/appearance';
import { Icon } from '../../kit/icons';
import { Button } from '../../kit/ui/button';
import { Switch } from '../../kit/ui/toggle';
import { storedSoundsOn } from '../../kit/sounds';

/** The page's own sound preference: on unless the stored word is "off". */
function storeSounds(on: boolean): void {
  try {
    if (on) window.localStorage.removeItem('qv-sounds');
    else window.localStorage.setItem('qv-sounds', 'off');
  } catch {
    // Storage refused: the switch still holds for this visit.
  }
}

export function NavFoot({ signOut }: { signOut: () => void }) {
  const { mode, setMode } = useAppearance();
  const index = Math.max(0, modes.findIndex((entry) => entry.mode === mode));
  const current = modes[index]!;
  const [soundsOn, setSoundsOn] = useState(storedSoundsOn);
  const hint = useId();
  return (
    <div className="settings-nav-foot">
      <Button variant="ghost" className="settings-nav-item" onClick={() => setMode(modes[(index + 1) % modes.length]!.mode)}>
        <Icon name={current.icon} />
        <span>Theme</span>
        <span className="settings-nav-value">{current.label}</span>
      </Button>
      <label className="settings-nav-item settings-sounds">
        <Icon name="sound" />
        <span>Sounds</span>
        <Switch
          checked={soundsOn}
          aria-describedby={hint}
          onCheckedChange={(on) => {
            storeSounds(on);
            setSoundsOn(on);
          }}
        />
      </label>
      <p id={hint} className="settings-nav-hint">Play a quiet sound when you send, save or finish something</p>
      <Button variant="ghost" className="settings-nav-item" onClick={signOut}>
        <Icon name="logout" />
        <span>Sign out</span>
      </Button>
    </div>
  );
}
