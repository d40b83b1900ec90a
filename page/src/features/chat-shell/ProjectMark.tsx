// A project's mark in its area's colour: the small project cortel (a ring, a core and three dots)
// or the icon its settings name.
import type { Project, ProjectSettings } from '../../api/records';
import { Icon, type IconName } from '../../kit/icons';

export type MarkSize = 'sm' | 'md' | 'lg';

const pixels: Record<MarkSize, number> = { sm: 16, md: 20, lg: 32 };

/** The icons a project may take, in the order the settings offer them, with their names. */
export const markIcons: readonly { icon: NonNullable<ProjectSettings['markIcon']> & IconName; label: string }[] = [
  { icon: 'project', label: 'Folder' },
  { icon: 'book', label: 'Book' },
  { icon: 'code', label: 'Code' },
  { icon: 'globe', label: 'Globe' },
  { icon: 'building', label: 'Building' },
  { icon: 'people', label: 'People' },
  { icon: 'calendar', label: 'Calendar' },
  { icon: 'sparkle', label: 'Sparkle' },
  { icon: 'skill', label: 'Bolt' },
  { icon: 'shield', label: 'Shield' },
  { icon: 'apps', label: 'Grid' },
  { icon: 'card', label: 'Card' },
];

const DOT_ANGLES = [-50, 70, 190];

function CortelMark({ size }: { size: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 20 20" aria-hidden="true" className="cs-mark-cortel">
      <circle cx="10" cy="10" r="7" fill="none" stroke="currentColor" strokeWidth="1.4" />
      <circle cx="10" cy="10" r="3.4" fill="currentColor" />
      {DOT_ANGLES.map((angle) => {
        const rad = (angle * Math.PI) / 180;
        return <circle key={angle} cx={10 + 7 * Math.cos(rad)} cy={10 + 7 * Math.sin(rad)} r="2" fill="currentColor" />;
      })}
    </svg>
  );
}

const warned = new Set<string>();

/** The icon a project's settings name, or null for the cortel mark. A project marked "icon"
 * without an icon is a broken record: it is drawn with the cortel mark and logged once. */
export function markIconOf(project: Pick<Project, 'id' | 'settings'>): IconName | null {
  const { markKind, markIcon } = project.settings;
  if (markKind !== 'icon') return null;
  if (markIcon === null) {
    if (!warned.has(project.id)) {
      warned.add(project.id);
      console.warn(`Project ${project.id} is marked with an icon but names none; drawn with the cortel mark`);
    }
    return null;
  }
  return markIcon;
}

export function ProjectMark({ project, size = 'sm' }: { project: Pick<Project, 'id' | 'settings' | 'area'>; size?: MarkSize }) {
  const icon = markIconOf(project);
  return (
    <span className={`cs-mark ${size}`} style={{ color: project.area.color }} aria-hidden="true">
      {icon ? <Icon name={icon} size={size === 'lg' ? 'lg' : 'sm'} /> : <CortelMark size={pixels[size]} />}
    </span>
  );
}
