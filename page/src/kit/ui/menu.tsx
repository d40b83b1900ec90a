import type { ComponentProps } from 'react';
import { DropdownMenu, Popover as PopoverPrimitive, Tooltip as TooltipPrimitive } from 'radix-ui';
import { Icon } from '../icons';
import { cx } from './cx';

export const Menu = DropdownMenu.Root;
export const MenuTrigger = DropdownMenu.Trigger;
export const MenuGroup = DropdownMenu.Group;
export const MenuSub = DropdownMenu.Sub;

/** Menus open 4 px from their trigger. */
export function MenuContent({ className, sideOffset = 4, ...props }: ComponentProps<typeof DropdownMenu.Content>) {
  return (
    <DropdownMenu.Portal>
      <DropdownMenu.Content data-slot="menu-content" sideOffset={sideOffset} className={cx('menu', className)} {...props} />
    </DropdownMenu.Portal>
  );
}

export function MenuItem({ className, destructive, ...props }: ComponentProps<typeof DropdownMenu.Item> & { destructive?: boolean }) {
  return <DropdownMenu.Item data-slot="menu-item" className={cx('menu-item', destructive && 'destructive', className)} {...props} />;
}

export const MenuRadioGroup = DropdownMenu.RadioGroup;

/** A choice among several; the chosen one carries a check mark. */
export function MenuRadioItem({ className, children, ...props }: ComponentProps<typeof DropdownMenu.RadioItem>) {
  return (
    <DropdownMenu.RadioItem data-slot="menu-radio-item" className={cx('menu-item', className)} {...props}>
      {children}
      <DropdownMenu.ItemIndicator className="menu-check">
        <Icon name="check" size="sm" />
      </DropdownMenu.ItemIndicator>
    </DropdownMenu.RadioItem>
  );
}

export function MenuSeparator({ className, ...props }: ComponentProps<typeof DropdownMenu.Separator>) {
  return <DropdownMenu.Separator data-slot="menu-separator" className={cx('menu-sep', className)} {...props} />;
}

export function MenuLabel({ className, ...props }: ComponentProps<typeof DropdownMenu.Label>) {
  return <DropdownMenu.Label data-slot="menu-label" className={cx('menu-label', className)} {...props} />;
}

export const Popover = PopoverPrimitive.Root;
export const PopoverTrigger = PopoverPrimitive.Trigger;
export const PopoverAnchor = PopoverPrimitive.Anchor;

/** Popovers open 4 px from their trigger. */
export function PopoverContent({ className, sideOffset = 4, ...props }: ComponentProps<typeof PopoverPrimitive.Content>) {
  return (
    <PopoverPrimitive.Portal>
      <PopoverPrimitive.Content data-slot="popover-content" sideOffset={sideOffset} className={cx('popover', className)} {...props} />
    </PopoverPrimitive.Portal>
  );
}

/** Tooltips show at once, right at their trigger. */
export function Tooltip({ delayDuration = 0, ...props }: ComponentProps<typeof TooltipPrimitive.Root>) {
  return (
    <TooltipPrimitive.Provider delayDuration={delayDuration}>
      <TooltipPrimitive.Root data-slot="tooltip" delayDuration={delayDuration} {...props} />
    </TooltipPrimitive.Provider>
  );
}

export const TooltipTrigger = TooltipPrimitive.Trigger;

/** One provider for a whole page root, so its tooltips share their timing. */
export function TooltipProvider({ delayDuration = 0, ...props }: ComponentProps<typeof TooltipPrimitive.Provider>) {
  return <TooltipPrimitive.Provider delayDuration={delayDuration} {...props} />;
}

export function TooltipContent({ className, sideOffset = 0, ...props }: ComponentProps<typeof TooltipPrimitive.Content>) {
  return (
    <TooltipPrimitive.Portal>
      <TooltipPrimitive.Content data-slot="tooltip-content" sideOffset={sideOffset} className={cx('tooltip', className)} {...props} />
    </TooltipPrimitive.Portal>
  );
}
