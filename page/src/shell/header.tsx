// The classic shell's header: the brand, the cortel button with the account menu, Map and List,
// Meetings, the recording mark, and the buttons to record, to ask and for settings.
import { useRef, useState } from 'react';
import { Icon } from '../kit/icons';
import { Mark } from '../kit/mark';
import { RecordingDot } from '../kit/recording-dot';
import { Menu, MenuContent, MenuTrigger, Tooltip, TooltipContent, TooltipTrigger } from '../kit/ui/menu';
import { cx } from '../kit/ui/cx';
import { AccountMenu } from '../domain/account/account-menu';
import { useCortelData, useSlice } from '../controller/controller';
import { NewCortelDialog } from '../domain/account/new-cortel';

interface HeaderProps {
  productName: string;
  route: string;
  settingsOpen: boolean;
  /** Opens or closes the chat; opening puts the cursor in the ask box. */
  toggleChat: () => void;
}

/** `aria-current` for a link that is the page shown. */
const current = (yes: boolean) => (yes ? ({ 'aria-current': 'page' } as const) : {});

export function Header({ productName, route, settingsOpen, toggleChat }: HeaderProps) {
  const { session } = useCortelData();
  const { chatOpen } = useSlice('ask');
  const { rec, setRec } = useSlice('recording');
  const [adding, setAdding] = useState(false);
  const cortelButton = useRef<HTMLButtonElement>(null);
  const { cortel, flags } = session;
  return (
    <header className="app-header">
      <a className="brand" href="#/map" aria-label={`${productName}: open the Map`}>
        <Mark size={22} />
      </a>
      <Menu>
        <MenuTrigger asChild>
          <button ref={cortelButton} type="button" className="cortel-btn hbtn" aria-label="Switch cortel">
            <Icon name={cortel.kind === 'company' ? 'building' : 'people'} />
            <span className="cortel-name">{cortel.name}</span>
            <Icon name="chevUD" size="sm" />
          </button>
        </MenuTrigger>
        <MenuContent align="start" style={{ width: 280 }} className="account-menu">
          {/* The dialog opens once the menu has closed, so the menu gives the page back first. */}
          <AccountMenu onAddCortel={() => setTimeout(() => setAdding(true))} />
        </MenuContent>
      </Menu>
      <NewCortelDialog open={adding} onOpenChange={setAdding} trigger={cortelButton} />
      {!flags.cortel_combined_view && (
        <nav className="view-tabs" aria-label="Map or list">
          <a href="#/map" {...current(route === 'map')}>
            Map
          </a>
          <a href="#/home" {...current(route === 'home')}>
            List
          </a>
        </nav>
      )}
      <nav className="app-nav" aria-label="Pages">
        <a href="#/meetings" {...current(route === 'meetings' || route === 'meeting')}>
          Meetings
        </a>
      </nav>
      <span className="header-space" />
      {rec.phase === 'on' && (
        <span className="rec-live hide-sm" title="Recording">
          <RecordingDot />
          Recording
        </span>
      )}
      <button
        type="button"
        className="hbtn"
        title="Record meeting"
        aria-label="Record meeting"
        onClick={() => setRec((now) => (now.phase === 'idle' ? { ...now, phase: 'asking' } : now))}
      >
        <Icon name="rec" />
      </button>
      <button
        type="button"
        className={cx('hbtn', 'ask-btn')}
        title="Ask or save"
        aria-label="Ask or save"
        aria-pressed={chatOpen}
        onClick={toggleChat}
      >
        <Mark size={16} />
      </button>
      <Tooltip>
        <TooltipTrigger asChild>
          <a className="hbtn hide-sm" href="#/settings" aria-label="Settings" {...current(settingsOpen)}>
            <Icon name="gear" />
          </a>
        </TooltipTrigger>
        <TooltipContent>Settings</TooltipContent>
      </Tooltip>
    </header>
  );
}
