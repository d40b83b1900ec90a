// Whole records of the native side for tests that hand them to the bridge object, which checks
// every reply and event: the defaults the program starts with, changed where a test says.
import type { DesktopSettings, Status } from '../../src/bridge/records';

export function desktopSettings(change: Partial<DesktopSettings> = {}): DesktopSettings {
  return {
    showPip: false,
    hideWhenIdle: false,
    pinned: false,
    talkKey: 'Alt+Space',
    sounds: true,
    calmMotion: false,
    voiceLanguage: 'auto',
    voiceScript: 'native',
    readAloud: false,
    pipPlace: null,
    sources: {},
    pausedUntil: null,
    pausedOpen: false,
    sourcesSince: null,
    held: {},
    setAside: {},
    accountsSeen: [],
    openAtLogin: false,
    loginAskedAt: null,
    windowApps: {},
    ...change,
  };
}

export function desktopStatus(change: Partial<Status> = {}): Status {
  return {
    state: 'off',
    pausedUntil: null,
    waiting: false,
    signedOut: false,
    holding: false,
    sources: {},
    sentence: '',
    saving: false,
    ...change,
  };
}
