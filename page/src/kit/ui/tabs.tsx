import type { ComponentProps } from 'react';
import { Tabs as Primitive, ToggleGroup as TogglePrimitive } from 'radix-ui';
import { cx } from './cx';

export function Tabs(props: ComponentProps<typeof Primitive.Root>) {
  return <Primitive.Root data-slot="tabs" {...props} />;
}

export function TabsList({ className, ...props }: ComponentProps<typeof Primitive.List>) {
  return <Primitive.List data-slot="tabs-list" className={cx('tabs-list', className)} {...props} />;
}

export function TabsTrigger({ className, ...props }: ComponentProps<typeof Primitive.Trigger>) {
  return <Primitive.Trigger data-slot="tabs-trigger" className={cx('tabs-trigger', className)} {...props} />;
}

export function TabsContent(props: ComponentProps<typeof Primitive.Content>) {
  return <Primitive.Content data-slot="tabs-content" {...props} />;
}

/** A row of toggles drawn as one segmented control. */
export function ToggleGroup({ className, ...props }: ComponentProps<typeof TogglePrimitive.Root>) {
  return <TogglePrimitive.Root data-slot="toggle-group" className={cx('seg', className)} {...props} />;
}

export function ToggleGroupItem(props: ComponentProps<typeof TogglePrimitive.Item>) {
  return <TogglePrimitive.Item data-slot="toggle-group-item" {...props} />;
}
