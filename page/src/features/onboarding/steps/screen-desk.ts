// A step's rows on the desk while it is on screen, taken off when the step goes.
import { useEffect, useRef } from 'react';
import type { DeskPart } from '../desk-merge';
import type { StepProps } from '../flow';

export function useScreenDesk(setDesk: StepProps['setDesk'], part: DeskPart | null): void {
  const latest = useRef(setDesk);
  latest.current = setDesk;
  // The part is rebuilt on every draw; the desk hears of it only when what it shows changed.
  const shown = JSON.stringify(part);
  useEffect(() => {
    latest.current('screen', part);
  }, [shown]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => () => latest.current('screen', null), []);
}
