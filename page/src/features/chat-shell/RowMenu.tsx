// The "More" menu at the end of a sidebar row, named after the row; its items are the row's own.
import type { ReactNode } from 'react';
import { Icon } from '../../kit/icons';
import { Menu, MenuContent, MenuTrigger } from '../../kit/ui/menu';

export function RowMenu({ name, children }: { name: string; children: ReactNode }) {
  return (
    <Menu>
      <MenuTrigger asChild>
        <button type="button" className="cs-row-more" aria-label={`More for ${name}`}>
          <Icon name="more" size="sm" />
        </button>
      </MenuTrigger>
      <MenuContent align="start">{children}</MenuContent>
    </Menu>
  );
}
