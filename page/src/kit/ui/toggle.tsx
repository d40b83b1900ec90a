import type { ComponentProps } from 'react';
import { Switch as Primitive } from 'radix-ui';
import { cx } from './cx';

export function Switch({ className, ...props }: ComponentProps<typeof Primitive.Root>) {
  return (
    <Primitive.Root data-slot="switch" className={cx('switch', className)} {...props}>
      <Primitive.Thumb asChild>
        <span />
      </Primitive.Thumb>
    </Primitive.Root>
  );
}

export type TagVariant = 'default' | 'accent' | 'green' | 'red' | 'yellow';

export function Tag({ variant = 'default', className, ...props }: ComponentProps<'span'> & { variant?: TagVariant }) {
  return <span data-slot="tag" className={cx('tag', variant !== 'default' && variant, className)} {...props} />;
}
