import type { AreaRef, PersonRef } from '../api/records';
import { kindNames, kindTags, type Kind } from './kinds';
import { Tag } from './ui/toggle';
import { cx } from './ui/cx';

// Colours here come from the service. They only ever reach a style property, and only when they
// look like what they claim to be, so a value such as url(...) never makes the page fetch.

const colourLike = /^(#[0-9a-f]{3,8}|(rgb|rgba|hsl|hsla)\([0-9.,%\s/]+\))$/i;
const areaVariable = /^--a-[a-z0-9-]+$/;

export function Avatar({ person, size }: { person: Pick<PersonRef, 'color' | 'name' | 'initials'>; size?: 'sm' | 'lg' }) {
  return (
    <span
      className={cx('avatar', size)}
      title={person.name}
      style={colourLike.test(person.color) ? { background: person.color } : undefined}
    >
      {person.initials}
    </span>
  );
}

/** An area's colour is the name of a theme variable, such as "--a-clients". */
export function AreaDot({ area }: { area: Pick<AreaRef, 'color'> }) {
  return <span className="dot" style={areaVariable.test(area.color) ? { color: `var(${area.color})` } : undefined} />;
}

export function AreaTag({ area }: { area: Pick<AreaRef, 'color' | 'name'> }) {
  return (
    <Tag>
      <AreaDot area={area} />
      {area.name}
    </Tag>
  );
}

export function KindTag({ kind }: { kind: Kind }) {
  return <Tag variant={kindTags[kind]}>{kindNames[kind]}</Tag>;
}
