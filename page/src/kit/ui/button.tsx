import type { ComponentProps } from 'react';
import { Slot } from 'radix-ui';
import { cx } from './cx';

export type ButtonVariant = 'default' | 'destructive' | 'outline' | 'secondary' | 'ghost' | 'link';
export type ButtonSize = 'default' | 'xs' | 'sm' | 'lg' | 'icon' | 'icon-xs' | 'icon-sm' | 'icon-lg';

export interface ButtonProps extends ComponentProps<'button'> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  /** Lends the button's look to its one child (a link, say) instead of drawing a button. */
  asChild?: boolean;
}

export function Button({ variant = 'default', size = 'default', asChild, className, type, ...props }: ButtonProps) {
  const classes = cx('btn', variant, size !== 'default' && size, className);
  if (asChild) return <Slot.Root data-slot="button" className={classes} {...props} />;
  return <button data-slot="button" type={type ?? 'button'} className={classes} {...props} />;
}
