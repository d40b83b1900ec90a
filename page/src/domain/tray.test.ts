// @vitest-environment happy-dom
import { afterEach, expect, test, vi } from 'vitest';
import { idleRec, type RecordingControls, type RecState } from './recording/slice';
import { trayCommand, type TrayTarget } from './tray';

afterEach(() => {
  vi.restoreAllMocks();
  window.location.hash = '';
});

function target(phase: RecState['phase'], controls: RecordingControls | null) {
  let rec: RecState = { ...idleRec, phase };
  const panel: boolean[] = [];
  const place: TrayTarget = {
    get rec() {
      return rec;
    },
    setRec: (change) => {
      rec = change(rec);
    },
    setPanelOpen: (open) => panel.push(open),
    controls: { current: controls },
  };
  return { place, panel, rec: () => rec };
}

function controls(recordingId: string | null, canPause = true) {
  return {
    stop: vi.fn(async () => {}),
    recordingId,
    ...(canPause ? { pause: vi.fn(), resume: vi.fn() } : {}),
  };
}

test('"record" asks for a recording only when none is on its way', () => {
  for (const [phase, after] of [['idle', 'asking'], ['asking', 'asking'], ['on', 'on'], ['processing', 'processing']] as const) {
    const { place, rec } = target(phase, null);
    trayCommand('record', place);
    expect(rec().phase, phase).toBe(after);
  }
});

test('"pip" opens the ask-or-save panel', () => {
  const { place, panel } = target('idle', null);
  trayCommand('pip', place);
  expect(panel).toEqual([true]);
});

test('the recording commands act on the recording open in this window', async () => {
  const open = controls('5b0c1f0e-3a8e-4d5c-9b7a-2f6e1d4c3b2a');
  const { place } = target('on', open);
  trayCommand('pause-recording', place);
  trayCommand('resume-recording', place);
  trayCommand('stop-recording', place);
  trayCommand('show-recording', place);
  await Promise.resolve();
  expect(open.pause).toHaveBeenCalledOnce();
  expect(open.resume).toHaveBeenCalledOnce();
  expect(open.stop).toHaveBeenCalledOnce();
  expect(window.location.hash).toBe('#/meeting/5b0c1f0e-3a8e-4d5c-9b7a-2f6e1d4c3b2a');
});

test('what cannot be done is said in the console and changes nothing', async () => {
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  const cases: [string, RecordingControls | null, string][] = [
    ['pause-recording', null, 'The tray asked to pause-recording, but no recording is open in this window to answer it'],
    ['show-recording', null, 'The tray asked to show-recording, but no recording is open in this window to answer it'],
    ['pause-recording', controls('r', false), "The tray asked to pause-recording, but this recording can't pause"],
    ['resume-recording', controls('r', false), "The tray asked to resume-recording, but this recording can't pause"],
    ['show-recording', controls(null), 'The tray asked to show the recording, but it has no page'],
    ['dance', null, 'Unknown command from the tray: dance'],
  ];
  for (const [command, open, said] of cases) {
    const { place, rec } = target('idle', open);
    trayCommand(command, place);
    expect(warn).toHaveBeenLastCalledWith(said);
    expect(rec().phase).toBe('idle');
  }
  expect(window.location.hash).toBe('');
  const failing = { stop: () => Promise.reject(new Error('gone')), recordingId: 'r' };
  trayCommand('stop-recording', target('on', failing).place);
  await vi.waitFor(() =>
    expect(error).toHaveBeenCalledWith('Could not stop the recording asked for in the tray', expect.any(Error)),
  );
});
