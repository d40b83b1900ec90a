// The account menu of the signed-in window: the cortels to switch between, adding one, the
// appearance, Meetings, Settings and Sign out. It is the content of a menu its shell opens.
import type { ReactNode } from 'react';
import { modes, useAppearance, type Mode } from '../../kit/appearance';
import { Icon } from '../../kit/icons';
import { MenuItem, MenuRadioGroup, MenuRadioItem, MenuSeparator } from '../../kit/ui/menu';
import { useCortelData } from '../../controller/controller';

export interface AccountMenuProps {
  /** Which part of the menu: everything, the account part alone or the cortels alone. */
  part?: 'all' | 'account' | 'cortels';
  onOpenSettings?: () => void;
  onOpenMeetings?: () => void;
  onAddCortel: () => void;
}

export function AccountMenu({ part = 'all', onOpenSettings, onOpenMeetings, onAddCortel }: AccountMenuProps) {
  return (
    <>
      {part !== 'account' && <CortelPart onAddCortel={onAddCortel} />}
      {part === 'all' && <MenuSeparator />}
      {part !== 'cortels' && <AccountPart onOpenSettings={onOpenSettings} onOpenMeetings={onOpenMeetings} />}
    </>
  );
}

function CortelPart({ onAddCortel }: { onAddCortel: () => void }) {
  const { session, switchCortel } = useCortelData();
  const current = session.cortel.id;
  return (
    <>
      {session.cortels.map((cortel) => {
        const isCurrent = cortel.id === current;
        return (
          <MenuItem
            key={cortel.id}
            className="menu-cortel"
            aria-current={isCurrent ? 'true' : undefined}
            onSelect={() => {
              if (!isCurrent) void switchCortel(cortel.id);
            }}
          >
            <Icon name={cortel.kind === 'company' ? 'building' : 'people'} size="lg" />
            <span className="menu-text">
              <span className="menu-title">{cortel.name}</span>
              <span className="menu-sub tiny muted">{cortel.sub}</span>
            </span>
            {isCurrent && (
              <span className="menu-check">
                <Icon name="check" size="sm" />
              </span>
            )}
          </MenuItem>
        );
      })}
      <MenuSeparator />
      <MenuItem className="menu-cortel" onSelect={onAddCortel}>
        <Icon name="plus" size="lg" />
        <span className="menu-text">
          <span className="menu-title">Add a cortel</span>
          <span className="menu-sub tiny muted">
            {session.flags.company_edition ? 'Personal or for a company' : 'Another personal cortel'}
          </span>
        </span>
      </MenuItem>
    </>
  );
}

/** An item that runs the caller's action when there is one, else leads to its page. */
function PageItem({ action, href, className, children }: { action?: () => void; href: string; className?: string; children: ReactNode }) {
  if (action) {
    return (
      <MenuItem className={className} onSelect={action}>
        {children}
      </MenuItem>
    );
  }
  return (
    <MenuItem className={className} asChild>
      <a href={href}>{children}</a>
    </MenuItem>
  );
}

function AccountPart({ onOpenSettings, onOpenMeetings }: Pick<AccountMenuProps, 'onOpenSettings' | 'onOpenMeetings'>) {
  const { signOut } = useCortelData();
  const { mode, setMode } = useAppearance();
  return (
    <>
      <MenuRadioGroup value={mode} onValueChange={(value) => setMode(value as Mode)} aria-label="Appearance">
        {modes.map((entry) => (
          <MenuRadioItem key={entry.mode} value={entry.mode}>
            <Icon name={entry.icon} />
            {entry.label}
          </MenuRadioItem>
        ))}
      </MenuRadioGroup>
      <PageItem action={onOpenMeetings} href="#/meetings" className="show-sm">
        <Icon name="rec" />
        Meetings
      </PageItem>
      <PageItem action={onOpenSettings} href="#/settings">
        <Icon name="gear" />
        Settings
      </PageItem>
      <MenuSeparator />
      <MenuItem onSelect={() => void signOut()}>
        <Icon name="logout" />
        Sign out
      </MenuItem>
    </>
  );
}
