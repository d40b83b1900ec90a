import type { ComponentProps } from 'react';
import { cx } from './cx';

export function Table({ className, ...props }: ComponentProps<'table'>) {
  return <table data-slot="table" className={cx('table', className)} {...props} />;
}
export const TableHeader = (props: ComponentProps<'thead'>) => <thead data-slot="table-header" {...props} />;
export const TableBody = (props: ComponentProps<'tbody'>) => <tbody data-slot="table-body" {...props} />;
export const TableRow = (props: ComponentProps<'tr'>) => <tr data-slot="table-row" {...props} />;
export const TableHead = (props: ComponentProps<'th'>) => <th data-slot="table-head" {...props} />;
export const TableCell = (props: ComponentProps<'td'>) => <td data-slot="table-cell" {...props} />;
