// The page's answer to the menu-bar tray's commands for the main window. Recording commands act
// on the recording open in this window; what cannot be done is only written to the console.
import { useEffect, useRef } from 'react';
import type { Unsubscribe } from '../bridge/host';
import { goTo } from '../kit/router';
import type { RecordingControls, RecState } from './recording/slice';

export interface TrayTarget {
  rec: RecState;
  setRec: (change: (rec: RecState) => RecState) => void;
  setPanelOpen: (open: boolean) => void;
  /** The controls of the recording open in this window, as the recorder sets them. */
  controls: { current: RecordingControls | null };
}

const recordingCommands = ['stop-recording', 'pause-recording', 'resume-recording', 'show-recording'];

function logFailure(what: string) {
  return (error: unknown) => console.error(what, error);
}

/** Carries out one tray command in this window. */
export function trayCommand(command: string, target: TrayTarget): void {
  const controls = target.controls.current;
  if (recordingCommands.includes(command) && !controls) {
    console.warn(`The tray asked to ${command}, but no recording is open in this window to answer it`);
    return;
  }
  switch (command) {
    case 'pip':
      target.setPanelOpen(true);
      return;
    case 'record':
      target.setRec((rec) => (rec.phase === 'idle' ? { ...rec, phase: 'asking' } : rec));
      return;
    case 'stop-recording':
      controls!.stop().catch(logFailure('Could not stop the recording asked for in the tray'));
      return;
    case 'pause-recording':
    case 'resume-recording': {
      const act = command === 'pause-recording' ? controls!.pause : controls!.resume;
      if (!act) {
        console.warn(`The tray asked to ${command}, but this recording can't pause`);
        return;
      }
      Promise.resolve()
        .then(act)
        .catch(logFailure(`Could not ${command === 'pause-recording' ? 'pause' : 'resume'} the recording from the tray`));
      return;
    }
    case 'show-recording':
      if (controls!.recordingId) goTo(`#/meeting/${controls!.recordingId}`);
      else console.warn('The tray asked to show the recording, but it has no page');
      return;
    default:
      console.warn(`Unknown command from the tray: ${command}`);
  }
}

/** Follows the tray's commands through the host for as long as the shell lives. */
export function useTrayCommands(onCommand: ((handler: (command: string) => void) => Unsubscribe) | undefined, target: TrayTarget): void {
  const latest = useRef(target);
  latest.current = target;
  useEffect(() => {
    if (!onCommand) return;
    return onCommand((command: unknown) => {
      // The payload comes from outside the page: anything but a word is no command at all.
      if (typeof command === 'string') trayCommand(command, latest.current);
    });
  }, [onCommand]);
}
