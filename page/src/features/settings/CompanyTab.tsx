// The "Company" settings tab; its page is still to come.
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

export function CompanyTab(_props: SettingsTabProps) {
  return <TabPage title="Company" />;
}
