// The settings dialog, open while the address is a settings address, over the page that was
// shown before it. Closing it goes back to that page; moving between tabs only changes the address.
import { type ReactNode, useEffect, useMemo, useRef } from 'react';
import { Icon } from '../../kit/icons';
import { Dialog, DialogClose, DialogContent, DialogDescription, DialogTitle } from '../../kit/ui/dialog';
import { useCortelData, useSlice } from '../../controller/controller';
import { useAppHost } from '../../bridge/host';
import { goTo, hashOf, replaceTo, type Route } from '../../kit/router';
import { NavFoot } from './nav-foot';
import './settings.css';
import { GAP, OLD_TOOLS_TAB, shownTab, type TabContext, visibleEntries } from './tabs';

export interface SettingsDialogProps {
  open: boolean;
  tab?: string;
  sub?: string;
  /** The route of the page behind the dialog. */
  behind: Route;
  /** The agent onboarding card, shown at the top of the AI tools tab while its flag is on. */
  agentCard?: ReactNode;
}

const MANAGERS = new Set(['owner', 'admin']);

export function SettingsDialog({ open, tab, sub, behind, agentCard }: SettingsDialogProps) {
  const data = useCortelData();
  const slice = useSlice('settings');
  const cortel = useMemo(() => ({ ...data, ...slice }), [data, slice]);
  const host = useAppHost();
  const { session, client } = data;
  const title = useRef<HTMLHeadingElement>(null);
  const context: TabContext = {
    company: session.cortel.kind === 'company',
    isAdmin: session.isAdmin,
    chatShell: session.flags.chat_shell,
    desktop: host.settings !== undefined,
  };
  const shown = shownTab(tab, context);
  const View = shown.view;

  // The old name of the AI tools tab: the address is corrected in place, not added to history.
  useEffect(() => {
    if (open && tab === OLD_TOOLS_TAB) replaceTo(`#/settings/tools${sub ? `/${sub}` : ''}`);
  }, [open, tab, sub]);

  return (
    <Dialog open={open} onOpenChange={(next) => !next && goTo(hashOf(behind))}>
      <DialogContent
        className="settings-dialog"
        data-view="Settings"
        data-tab={shown.id}
        data-sub={sub ?? ''}
        closeButton={false}
        // Escape while the talking key is being captured ends the capture, not the dialog.
        onEscapeKeyDown={(event) => {
          if (event.target instanceof Element && event.target.closest('[data-capturing]')) event.preventDefault();
        }}
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          title.current?.focus();
        }}
      >
        <div className="settings-head">
          <DialogTitle ref={title} tabIndex={-1}>Settings</DialogTitle>
          <DialogDescription className="sr">Your cortel, your AI tools and your plan.</DialogDescription>
          <DialogClose className="btn ghost icon-sm" aria-label="Close settings">
            <Icon name="x" />
          </DialogClose>
        </div>
        <div className="settings-body">
          <nav className="settings-nav" aria-label="Settings">
            <ul>
              {visibleEntries(context).map((entry) =>
                entry === GAP ? (
                  <li key={GAP} className="settings-nav-gap" aria-hidden="true" />
                ) : (
                  <li key={entry.id}>
                    <a
                      className="settings-nav-item"
                      href={`#/settings/${entry.id}`}
                      aria-current={entry.id === shown.id ? 'page' : undefined}
                    >
                      <Icon name={entry.icon} />
                      <span>{entry.label(context)}</span>
                    </a>
                  </li>
                ),
              )}
            </ul>
            <NavFoot signOut={() => void cortel.signOut()} />
          </nav>
          <div className="settings-main">
            <View
              key={`${session.cortel.id}:${session.user.id}`}
              sub={sub}
              session={session}
              client={client}
              host={host}
              company={context.company}
              manages={MANAGERS.has(session.cortel.role)}
              cortel={cortel}
              agentCard={agentCard}
            />
          </div>
        </div>
      </DialogContent>
    </Dialog>
  );
}
