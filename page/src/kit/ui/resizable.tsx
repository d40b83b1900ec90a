import type { ComponentProps } from 'react';
import { Group, Panel, Separator } from 'react-resizable-panels';
import { cx } from './cx';

export function ResizableGroup({ className, ...props }: ComponentProps<typeof Group>) {
  return <Group data-slot="resizable-group" className={className} {...props} />;
}

export function ResizablePanel(props: ComponentProps<typeof Panel>) {
  return <Panel data-slot="resizable-panel" {...props} />;
}

export function ResizableHandle({ className, ...props }: ComponentProps<typeof Separator>) {
  return <Separator data-slot="resizable-handle" className={cx('resize-handle', className)} {...props} />;
}
