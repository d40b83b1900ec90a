import type { Ref } from 'react';
import { OTPInput, REGEXP_ONLY_DIGITS, type SlotProps } from 'input-otp';
import { cx } from './cx';

interface CodeFieldProps {
  length: number;
  value: string;
  onChange: (value: string) => void;
  onComplete?: (value: string) => void;
  disabled?: boolean;
  autoFocus?: boolean;
  'aria-label'?: string;
  'aria-invalid'?: boolean;
  className?: string;
  ref?: Ref<HTMLInputElement>;
}

function Slot({ char, isActive, hasFakeCaret }: SlotProps) {
  return (
    <div data-slot="code-slot" className="otp-slot" data-active={isActive}>
      {char}
      {hasFakeCaret && <span className="otp-caret" aria-hidden="true" />}
    </div>
  );
}

/** A code pasted with spaces or hyphens in it keeps its digits, as many as the field takes. */
export function pastedDigits(text: string, length: number): string {
  return text.replace(/\D/g, '').slice(0, length);
}

/** A one-time-code field of digits: one box per digit, pasting and the system's code fill work. */
export function CodeField({ length, className, ...props }: CodeFieldProps) {
  return (
    <OTPInput
      data-slot="code-field"
      maxLength={length}
      pattern={REGEXP_ONLY_DIGITS}
      inputMode="numeric"
      autoComplete="one-time-code"
      pasteTransformer={(text) => pastedDigits(text, length)}
      containerClassName={cx('otp', className)}
      render={({ slots }) => slots.map((slot, index) => <Slot key={index} {...slot} />)}
      {...props}
    />
  );
}
