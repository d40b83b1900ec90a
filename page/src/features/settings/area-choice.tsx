// The area something new is saved to: the person's own private areas first, then the others. It
// starts on the area named "work", else the first; in a company cortel on the person's private area.
import { useId } from 'react';
import type { Area } from '../../api/records';
import { Field } from './parts';

const isOwnPrivate = (area: Area) => area.mine && area.visibility === 'private';

export function orderedAreas(areas: readonly Area[]): Area[] {
  return [...areas.filter(isOwnPrivate), ...areas.filter((area) => !isOwnPrivate(area))];
}

export function startingArea(areas: readonly Area[], company: boolean): string {
  if (company) return areas.find(isOwnPrivate)?.id ?? '';
  return (areas.find((area) => area.slug === 'work') ?? areas[0])?.id ?? '';
}

export function AreaChoice({ areas, company, value, onChange }: { areas: readonly Area[]; company: boolean; value: string; onChange: (id: string) => void }) {
  const id = useId();
  if (company && areas.length === 0) return <p className="settings-note">There is no area you can save to here.</p>;
  return (
    <Field label="Area" id={id}>
      <select id={id} className="field" value={value} onChange={(event) => onChange(event.target.value)}>
        <option value="" disabled>
          Pick an area
        </option>
        {orderedAreas(areas).map((area) => (
          <option key={area.id} value={area.id}>
            {isOwnPrivate(area) ? `🔒 ${area.name} · Only you` : area.name}
          </option>
        ))}
      </select>
    </Field>
  );
}
