// The settings tabs in the order of the navigation, with who may see each, and the choice of the
// tab an address shows.
import type { ComponentType } from 'react';
import type { IconName } from '../../kit/icons';
import { AboutTab } from './AboutTab';
import { ActivityTab } from './ActivityTab';
import { AppsTab } from './AppsTab';
import { AreasTab } from './AreasTab';
import { AutomaticTab } from './AutomaticTab';
import { BrowsersTab } from './BrowsersTab';
import { ChatsTab } from './ChatsTab';
import { CompanyTab } from './CompanyTab';
import { DesktopTab } from './DesktopTab';
import { EarlyAccessTab } from './EarlyAccessTab';
import { InstructionsTab } from './InstructionsTab';
import { PlanTab } from './PlanTab';
import type { SettingsTabProps } from './tab-props';
import { ToolsTab } from './ToolsTab';
import { UpdatesTab } from './UpdatesTab';

/** What decides which tabs a person sees. */
export interface TabContext {
  company: boolean;
  isAdmin: boolean;
  chatShell: boolean;
  /** The host has the desktop settings adapter (the desktop window only). */
  desktop: boolean;
}

export interface SettingsTab {
  id: string;
  label: (context: TabContext) => string;
  icon: IconName;
  shown: (context: TabContext) => boolean;
  view: ComponentType<SettingsTabProps>;
}

/** A spacer in the navigation, between the cortel's tabs and the account's. */
export const GAP = 'gap';

export type NavEntry = SettingsTab | typeof GAP;

const aboutLabel = (company: boolean) => (company ? 'About the company' : 'About you');

const always = () => true;
const named = (label: string) => () => label;

export const settingsTabs: readonly NavEntry[] = [
  { id: 'about', label: (c) => aboutLabel(c.company), icon: 'book', shown: always, view: AboutTab },
  { id: 'tools', label: named('AI tools'), icon: 'plug', shown: always, view: ToolsTab },
  { id: 'apps', label: named('Your apps'), icon: 'apps', shown: always, view: AppsTab },
  { id: 'automatic', label: named('Saved automatically'), icon: 'shield', shown: always, view: AutomaticTab },
  { id: 'instructions', label: named('Saved instructions'), icon: 'skill', shown: always, view: InstructionsTab },
  { id: 'updates', label: named('Automatic updates'), icon: 'routine', shown: always, view: UpdatesTab },
  { id: 'areas', label: named('Areas & projects'), icon: 'project', shown: always, view: AreasTab },
  { id: 'activity', label: named('Activity'), icon: 'log', shown: always, view: ActivityTab },
  { id: 'chats', label: named('Chats'), icon: 'history', shown: (c) => c.chatShell, view: ChatsTab },
  { id: 'browsers', label: named('Connected browsers'), icon: 'globe', shown: always, view: BrowsersTab },
  { id: 'desktop', label: named('Desktop'), icon: 'monitor', shown: (c) => c.desktop, view: DesktopTab },
  GAP,
  { id: 'plan', label: named('Plan'), icon: 'card', shown: always, view: PlanTab },
  { id: 'company', label: named('Company'), icon: 'building', shown: (c) => c.company, view: CompanyTab },
  { id: 'early-access', label: named('Early access'), icon: 'people', shown: (c) => c.isAdmin, view: EarlyAccessTab },
];

const isTab = (entry: NavEntry): entry is SettingsTab => entry !== GAP;

/** The navigation for this person: the tabs they may see, and the spacer. */
export function visibleEntries(context: TabContext): NavEntry[] {
  return settingsTabs.filter((entry) => !isTab(entry) || entry.shown(context));
}

/** The old name of the AI tools tab, still found in links. */
export const OLD_TOOLS_TAB = 'developer';

/** The tab an address shows: its own when it exists and this person may see it, else About. */
export function shownTab(tab: string | undefined, context: TabContext): SettingsTab {
  const id = tab === OLD_TOOLS_TAB ? 'tools' : tab;
  const tabs = settingsTabs.filter(isTab);
  const found = tabs.find((entry) => entry.id === id && entry.shown(context));
  return found ?? (tabs[0] as SettingsTab);
}
