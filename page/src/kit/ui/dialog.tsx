import type { ComponentProps } from 'react';
import { Dialog as Primitive } from 'radix-ui';
import { Icon } from '../icons';
import { cx } from './cx';

export const Dialog = Primitive.Root;
export const DialogTrigger = Primitive.Trigger;
export const DialogClose = Primitive.Close;

interface ContentProps extends ComponentProps<typeof Primitive.Content> {
  /** The close button in the top-right corner; on unless turned off. */
  closeButton?: boolean;
}

function CloseButton() {
  return (
    <Primitive.Close data-slot="dialog-close" className="btn ghost icon-sm dialog-close">
      <Icon name="x" />
      <span className="sr">Close</span>
    </Primitive.Close>
  );
}

/** A card centred over the shaded page, never wider than the window less 2rem. */
export function DialogContent({ className, children, closeButton = true, ...props }: ContentProps) {
  return (
    <Primitive.Portal>
      <Primitive.Overlay data-slot="dialog-overlay" className="overlay" />
      <Primitive.Content data-slot="dialog-content" className={cx('card dialog', className)} {...props}>
        {children}
        {closeButton && <CloseButton />}
      </Primitive.Content>
    </Primitive.Portal>
  );
}

export function DialogTitle({ className, ...props }: ComponentProps<typeof Primitive.Title>) {
  return <Primitive.Title data-slot="dialog-title" className={cx('dialog-title', className)} {...props} />;
}

export function DialogDescription({ className, ...props }: ComponentProps<typeof Primitive.Description>) {
  return <Primitive.Description data-slot="dialog-description" className={cx('dialog-text', className)} {...props} />;
}

export function DialogFooter({ className, ...props }: ComponentProps<'div'>) {
  return <div data-slot="dialog-footer" className={cx('dialog-foot', className)} {...props} />;
}

export const Sheet = Primitive.Root;
export const SheetTrigger = Primitive.Trigger;
export const SheetClose = Primitive.Close;
export const SheetTitle = DialogTitle;
export const SheetDescription = DialogDescription;

interface SheetContentProps extends ContentProps {
  side?: 'right' | 'left' | 'top' | 'bottom';
}

/** A panel sliding in from one edge: the right one unless told otherwise. */
export function SheetContent({ side = 'right', className, children, closeButton = true, ...props }: SheetContentProps) {
  return (
    <Primitive.Portal>
      <Primitive.Overlay data-slot="sheet-overlay" className="overlay" />
      <Primitive.Content data-slot="sheet-content" className={cx('sheet', side, className)} {...props}>
        {children}
        {closeButton && <CloseButton />}
      </Primitive.Content>
    </Primitive.Portal>
  );
}
