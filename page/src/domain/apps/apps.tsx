import type { ReactNode } from 'react';
import { appId, appOf } from '../../api/catalogue';
import { appMarks } from './app-marks';
import { Icon, type IconName } from '../../kit/icons';
import { Mark } from '../../kit/mark';
import { cx } from '../../kit/ui/cx';

// How the page draws an app the service names: an outside app by its mark, the product's own
// ways in by an icon, the product itself by its mark.

const ownIcons: Record<string, IconName> = { rec: 'wave', file: 'doc', web: 'globe', window: 'monitor', import: 'project' };
const productMarkSizes = { sm: 14, lg: 26, none: 18 } as const;

export type AppIconSize = 'sm' | 'lg';

export function AppIcon({ app, size }: { app: string; size?: AppIconSize }) {
  const id = appId(app);
  const mark = appMarks[id];
  return (
    <span className={cx('app-icon', size, mark && 'logo', id === 'rec' && 'rec')} title={appOf(id).name}>
      {mark ? (
        <img src={mark} alt="" />
      ) : id === 'app' ? (
        <Mark size={productMarkSizes[size ?? 'none']} />
      ) : (
        <Icon name={ownIcons[id] ?? 'doc'} size={size === 'lg' ? 'lg' : 'sm'} />
      )}
    </span>
  );
}

export function AppName({ app, suffix }: { app: string; suffix?: ReactNode }) {
  return (
    <span className="app-name">
      <AppIcon app={app} size="sm" />
      {appOf(app).name}
      {suffix}
    </span>
  );
}

export function SourceLink({ app, href, label, extra }: { app: string; href: string; label: ReactNode; extra?: ReactNode }) {
  return (
    <a className="source-link" href={href}>
      <AppIcon app={app} size="sm" />
      {label}
      {extra && <span className="faint">{extra}</span>}
    </a>
  );
}
