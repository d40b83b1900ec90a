import type { ComponentProps } from 'react';
import { Command as Primitive } from 'cmdk';
import { cx } from './cx';

/** A filterable list of commands (the palette and the pickers built on it). */
export function Command({ className, ...props }: ComponentProps<typeof Primitive>) {
  return <Primitive data-slot="command" className={cx('command', className)} {...props} />;
}

export function CommandInput({ className, ...props }: ComponentProps<typeof Primitive.Input>) {
  return <Primitive.Input data-slot="command-input" className={cx('field command-input', className)} {...props} />;
}

export function CommandList({ className, ...props }: ComponentProps<typeof Primitive.List>) {
  return <Primitive.List data-slot="command-list" className={cx('command-list', className)} {...props} />;
}

export function CommandEmpty({ className, ...props }: ComponentProps<typeof Primitive.Empty>) {
  return <Primitive.Empty data-slot="command-empty" className={cx('command-empty', className)} {...props} />;
}

export function CommandGroup({ className, ...props }: ComponentProps<typeof Primitive.Group>) {
  return <Primitive.Group data-slot="command-group" className={className} {...props} />;
}

export function CommandItem({ className, ...props }: ComponentProps<typeof Primitive.Item>) {
  return <Primitive.Item data-slot="command-item" className={cx('menu-item', className)} {...props} />;
}

export function CommandSeparator({ className, ...props }: ComponentProps<typeof Primitive.Separator>) {
  return <Primitive.Separator data-slot="command-separator" className={cx('menu-sep', className)} {...props} />;
}
