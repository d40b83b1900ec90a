// The about settings tab; its page is still to come.
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

export function AboutTab({ company }: SettingsTabProps) {
  return <TabPage title={company ? 'About the company' : 'About you'} />;
}
