// One choice out of a few, drawn as chips: a radio group where the arrow keys move the choice,
// as they do in any radio group, and only the chosen chip is a tab stop.
import { type KeyboardEvent, useRef } from 'react';
import { cx } from '../../../kit/ui/cx';

export interface ChoiceChipsProps<Id extends string> {
  label: string;
  options: readonly { id: Id; label: string }[];
  chosen: Id | null;
  choose: (id: Id) => void;
}

const steps: Record<string, number> = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };

export function ChoiceChips<Id extends string>({ label, options, chosen, choose }: ChoiceChipsProps<Id>) {
  const box = useRef<HTMLDivElement | null>(null);
  const at = options.findIndex((option) => option.id === chosen);
  const onKeyDown = (event: KeyboardEvent) => {
    const step = steps[event.key];
    if (step === undefined) return;
    event.preventDefault();
    const next = (Math.max(at, step > 0 ? -1 : 0) + step + options.length) % options.length;
    choose(options[next]!.id);
    box.current?.querySelectorAll<HTMLElement>('[role="radio"]')[next]?.focus();
  };
  return (
    <div ref={box} role="radiogroup" aria-label={label} className="chip-row" onKeyDown={onKeyDown}>
      {options.map((option, index) => (
        <button
          key={option.id}
          type="button"
          role="radio"
          aria-checked={option.id === chosen}
          tabIndex={index === (at < 0 ? 0 : at) ? 0 : -1}
          className={cx('chip', option.id === chosen && 'on')}
          onClick={() => choose(option.id)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}
