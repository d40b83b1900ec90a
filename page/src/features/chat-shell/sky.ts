// The project view's small sky: a core with up to four clusters of dots for what the project holds.

export const SKY_WIDTH = 360;
export const SKY_HEIGHT = 176;
export const CORE_RADIUS = 9;
export const DOT_RADIUS = 2.6;
const MAX_DOTS = 10;

export type SkySection = 'decisions' | 'saved' | 'people' | 'sources';

export interface Cluster {
  section: SkySection;
  label: string;
  count: number;
  x: number;
  y: number;
}

const places: readonly Omit<Cluster, 'count'>[] = [
  { section: 'decisions', label: 'Decisions', x: 72, y: 54 },
  { section: 'saved', label: 'Saved', x: 288, y: 54 },
  { section: 'people', label: 'People', x: 72, y: 122 },
  { section: 'sources', label: 'Sources', x: 288, y: 122 },
];

/** The clusters of the counts above 0; none means no sky. */
export function skyClusters(counts: Record<SkySection, number>): Cluster[] {
  return places.filter((place) => counts[place.section] > 0).map((place) => ({ ...place, count: counts[place.section] }));
}

/** The dots of a cluster around its centre, on a spiral: at most ten, the first at the centre. */
export function clusterDots(count: number): { x: number; y: number }[] {
  return Array.from({ length: Math.min(count, MAX_DOTS) }, (_, k) => {
    const distance = k === 0 ? 0 : 7 + 5 * Math.sqrt(k);
    const angle = 2.4 * k;
    return { x: distance * Math.cos(angle), y: distance * Math.sin(angle) };
  });
}
