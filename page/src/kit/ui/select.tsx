import type { ComponentProps } from 'react';
import { Select as Primitive } from 'radix-ui';
import { Icon } from '../icons';
import { cx } from './cx';

export const Select = Primitive.Root;
export const SelectValue = Primitive.Value;
export const SelectGroup = Primitive.Group;

export function SelectTrigger({ className, children, ...props }: ComponentProps<typeof Primitive.Trigger>) {
  return (
    <Primitive.Trigger data-slot="select-trigger" className={cx('field select-trigger', className)} {...props}>
      {children}
      <Primitive.Icon asChild>
        <span><Icon name="chevUD" size="sm" /></span>
      </Primitive.Icon>
    </Primitive.Trigger>
  );
}

export function SelectContent({ className, children, position = 'popper', sideOffset = 4, ...props }: ComponentProps<typeof Primitive.Content>) {
  return (
    <Primitive.Portal>
      <Primitive.Content data-slot="select-content" position={position} sideOffset={sideOffset} className={cx('menu', className)} {...props}>
        <Primitive.Viewport>{children}</Primitive.Viewport>
      </Primitive.Content>
    </Primitive.Portal>
  );
}

export function SelectItem({ className, children, ...props }: ComponentProps<typeof Primitive.Item>) {
  return (
    <Primitive.Item data-slot="select-item" className={cx('menu-item', className)} {...props}>
      <Primitive.ItemText>{children}</Primitive.ItemText>
      <Primitive.ItemIndicator className="ml-auto">
        <Icon name="check" size="sm" />
      </Primitive.ItemIndicator>
    </Primitive.Item>
  );
}
