// The "Your apps" settings tab: the list of sources, or the page of one ("#/settings/apps/drive").
import type { SettingsTabProps } from './tab-props';
import { SourceList } from './apps/SourceList';
import { SourcePage } from './apps/SourcePage';
import './apps/apps.css';

export function AppsTab(props: SettingsTabProps) {
  // Recordings have the meetings list for their page.
  if (props.sub && props.sub !== 'rec') return <SourcePage {...props} sourceKey={props.sub} />;
  return <SourceList {...props} />;
}
