// The first-run drawing as a pure function of the story the first run tells and of time: the
// scene keeps what was born when, and each frame is computed from it. The clock and the
// randomness come from outside, so a test can step through time.
import {
  CORE_RADIUS,
  DOT_LIMIT,
  PEOPLE,
  type Point,
  type Point3,
  areaPoint,
  clamp01,
  easeInOut,
  easeOut,
  kindPlaces,
  mix,
  mixPoint,
  personPlace,
  project,
  ringPosition,
  spherePoint,
  toolSlot,
} from './geometry';

export const STAGES = ['account', 'who', 'tools', 'about', 'areas', 'bring', 'connect'] as const;

export interface Story {
  stage: string;
  dots: number;
  who: 'personal' | 'company' | null;
  company: string;
  tools: string[];
  /** Indices 0 to 4 of the answered kinds. */
  kinds: number[];
  typed: number;
  areas: string[];
  streaming: string[];
  /** One app id per thing brought in. */
  arrivals: string[];
  read: boolean;
  focus: string | null;
  waiting: boolean;
  done: boolean;
}

const DOTS_PER_ARRIVAL = 3;
const TURN_MS = 60_000;
const STILL_ANGLE = 0.6;
const DONE_FLIGHT_MS = 1100;
const DONE_SETTLE_MS = 1400;
const FLIGHT_LIMIT = 60;
const FIRST_TOOL_DELAY_MS = 400;
const FIRST_DOT_DELAY_MS = 300;
const STEP_LIMIT_MS = 100;

interface Tool {
  id: string;
  born: number;
  gone: number | null;
  angle: number;
  slot: number;
  threadDone: boolean;
}

interface Person {
  born: number;
  gone: number | null;
}

interface Dot {
  index: number;
  app: string | null;
  born: number;
  from: Point;
  at: Point3;
}

interface Mote {
  from: Point;
  control: Point;
  to: Point;
  start: number;
  duration: number;
  radius: number;
  hit: number;
  saved: boolean;
}

export interface Scene {
  random: () => number;
  story: Story | null;
  born: number | null;
  tools: Tool[];
  people: Person[];
  dots: Dot[];
  motes: Mote[];
  doneAt: number | null;
  ringWeight: number;
  clusterWeight: number;
  kindWeights: number[];
  pulse: number;
  lastFrame: number | null;
  nextStream: number | null;
  nextIdle: number | null;
}

export function newScene(random: () => number = Math.random): Scene {
  return {
    random,
    story: null,
    born: null,
    tools: [],
    people: [],
    dots: [],
    motes: [],
    doneAt: null,
    ringWeight: 0,
    clusterWeight: 0,
    kindWeights: [0, 0, 0, 0, 0],
    pulse: 0,
    lastFrame: null,
    nextStream: null,
    nextIdle: null,
  };
}

const CORE: Point = { x: 0, y: 0 };
const between = (random: () => number, low: number, high: number) => low + random() * (high - low);

function addMote(scene: Scene, mote: Omit<Mote, 'control'>, now: number): void {
  const alive = scene.motes.filter((one) => one.start + one.duration > now).length;
  if (alive > FLIGHT_LIMIT) return;
  const dx = mote.to.x - mote.from.x;
  const dy = mote.to.y - mote.from.y;
  const side = between(scene.random, -0.25, 0.25);
  // Sideways from the midpoint, by a share of the distance: a gentle curve either way.
  const control = { x: (mote.from.x + mote.to.x) / 2 - dy * side, y: (mote.from.y + mote.to.y) / 2 + dx * side };
  scene.motes.push({ ...mote, control });
}

/** The ring tools of a story: its tools and the one being connected. */
function ringTools(story: Story): string[] {
  return story.focus && !story.tools.includes(story.focus) ? [...story.tools, story.focus] : story.tools;
}

function toolPosition(scene: Scene, id: string | null, scale = 1): Point | null {
  const tool = id ? scene.tools.find((one) => one.id === id && one.gone === null) : undefined;
  return tool ? ringPosition(tool.angle, scale) : null;
}

/** Takes a new story at time t. */
export function tell(scene: Scene, story: Story, t: number): void {
  const first = scene.story === null;
  const before = scene.story;
  if (first) scene.born = t;

  // Tools on the ring.
  const listed = ringTools(story);
  for (const tool of scene.tools) if (tool.gone === null && !listed.includes(tool.id)) tool.gone = t;
  let fresh = 0;
  listed.forEach((id, k) => {
    const slot = toolSlot(k, listed.length);
    const living = scene.tools.find((tool) => tool.id === id && tool.gone === null);
    if (living) {
      living.slot = slot;
      return;
    }
    scene.tools = scene.tools.filter((tool) => tool.id !== id);
    const born = t + 140 * fresh + (first ? FIRST_TOOL_DELAY_MS : 0);
    scene.tools.push({ id, born, gone: null, angle: slot, slot, threadDone: false });
    fresh += 1;
  });

  // People, for a company.
  const wanted = story.who === 'company' ? PEOPLE : 0;
  scene.people = scene.people.filter((person) => person.gone === null || t - person.gone <= 600);
  const living = scene.people.filter((person) => person.gone === null);
  living.slice(wanted).forEach((person) => (person.gone = t));
  for (let k = living.length; k < wanted; k += 1) scene.people.push({ born: t + 180 * (k - living.length), gone: null });

  // Dots: the stage's, and three for each thing that arrived.
  const target = Math.min(DOT_LIMIT, story.dots + DOTS_PER_ARRIVAL * story.arrivals.length);
  const newArrivals = story.arrivals.slice(before?.arrivals.length ?? 0);
  const entries = newArrivals.flatMap((app) => Array<string>(DOTS_PER_ARRIVAL).fill(app));
  const adding = target - scene.dots.length;
  for (let j = 0; j < adding; j += 1) {
    const fromEnd = adding - 1 - j;
    const app = fromEnd < entries.length ? (entries[entries.length - 1 - fromEnd] ?? null) : null;
    const index = scene.dots.length;
    scene.dots.push({
      index,
      app,
      born: t + j * (app ? 90 : 35) + (first ? FIRST_DOT_DELAY_MS : 0),
      from: toolPosition(scene, app) ?? CORE,
      at: spherePoint(index),
    });
  }
  if (adding < 0) scene.dots.length = target;

  // Each newly answered kind gathers a few motes into its place.
  const newKinds = story.kinds.filter((kind) => !(before?.kinds ?? []).includes(kind));
  newKinds.forEach((kind, m) => {
    const place = kindPlaces[kind];
    if (!place) return;
    for (let q = 0; q < 5; q += 1) {
      const angle = between(scene.random, 0, 2 * Math.PI);
      const distance = between(scene.random, 90, 140);
      const from = { x: place.x + Math.cos(angle) * distance, y: place.y + Math.sin(angle) * distance };
      addMote(scene, { from, to: place, start: t + m * 200 + q * 60, duration: 800, radius: between(scene.random, 1.2, 2.2), hit: 0, saved: false }, t);
    }
  });

  // Typing sends a few motes in from the side of the questions.
  const typedMore = before ? story.typed - before.typed : 0;
  for (let q = 0; q < Math.min(3, typedMore); q += 1) {
    const from = { x: -150, y: between(scene.random, -70, 70) };
    const duration = between(scene.random, 950, 1200);
    addMote(scene, { from, to: CORE, start: t + q * 50, duration, radius: between(scene.random, 1.3, 2.3), hit: 0.15, saved: false }, t);
  }

  if (story.done && scene.doneAt === null) {
    scene.doneAt = t;
    const from = toolPosition(scene, story.focus) ?? { x: 0, y: -110 };
    addMote(scene, { from, to: CORE, start: t, duration: DONE_FLIGHT_MS, radius: 3.2, hit: 1, saved: true }, t);
  } else if (!story.done) scene.doneAt = null;

  scene.story = story;
}

// ---- a frame ------------------------------------------------------------------------------

export interface DrawnDot extends Point {
  r: number;
  opacity: number;
  /** The index of the dot's area, once the areas gather the dots. */
  area: number | null;
}

export interface Picture {
  personThreads: (Point & { to: Point; opacity: number })[];
  toolThreads: (Point & { to: Point; opacity: number; focus: boolean })[];
  ring: { share: number; opacity: number; scale: number };
  backDots: DrawnDot[];
  glow: { r: number; opacity: number };
  core: { r: number };
  frontDots: DrawnDot[];
  kinds: (Point & { r: number; kind: number })[];
  people: (Point & { scale: number; opacity: number })[];
  tools: (Point & { id: string; scale: number; opacity: number; focus: boolean })[];
  motes: (Point & { r: number; opacity: number; saved: boolean })[];
}

const towards = (value: number, goal: number, k: number) => value + (goal - value) * k;

/** The short way from one angle to another. */
function turnToward(angle: number, goal: number, k: number): number {
  const delta = Math.atan2(Math.sin(goal - angle), Math.cos(goal - angle));
  return angle + delta * k;
}

function backgroundMotes(scene: Scene, story: Story, t: number): void {
  const random = scene.random;
  if (story.streaming.length > 0) {
    scene.nextStream ??= t;
    while (scene.nextStream <= t) {
      const app = story.streaming[Math.floor(random() * story.streaming.length)] ?? null;
      const from = toolPosition(scene, app) ?? { x: -150, y: 0 };
      addMote(scene, { from, to: CORE, start: scene.nextStream, duration: 900, radius: 1.6, hit: 0.15, saved: false }, t);
      scene.nextStream += 130;
    }
  } else scene.nextStream = null;
  if (story.done) return;
  if (scene.nextIdle === null) {
    scene.nextIdle = t + between(random, 3200, 5000);
    return;
  }
  if (t < scene.nextIdle) return;
  scene.nextIdle = t + between(random, 3200, 5000);
  const ready = scene.tools.filter((tool) => tool.gone === null && tool.threadDone);
  const tool = ready[Math.floor(random() * ready.length)];
  if (tool) addMote(scene, { from: ringPosition(tool.angle), to: CORE, start: t, duration: 1100, radius: 1.8, hit: 0.15, saved: false }, t);
}

/** Draws the scene at time t; a still frame (reduced motion) settles everything at once. */
export function frame(scene: Scene, t: number, still: boolean): Picture {
  const story = scene.story;
  const born = scene.born ?? t;
  const step = scene.lastFrame === null ? 0 : Math.min(STEP_LIMIT_MS, Math.max(0, t - scene.lastFrame));
  scene.lastFrame = t;
  const smooth = (tau: number) => (still ? 1 : 1 - Math.exp(-step / tau));
  if (story && !still) backgroundMotes(scene, story, t);

  const angle = still ? STILL_ANGLE : (((t - born) % TURN_MS) / TURN_MS) * 2 * Math.PI;
  const c = scene.doneAt === null ? 0 : easeInOut((t - scene.doneAt - DONE_FLIGHT_MS) / DONE_SETTLE_MS);
  const stageAt = STAGES.indexOf((story?.stage ?? 'account') as (typeof STAGES)[number]);
  const hasTools = scene.tools.some((tool) => tool.gone === null);
  const ringGoal = hasTools || stageAt === -1 || stageAt >= STAGES.indexOf('tools') ? 1 : 0;
  scene.ringWeight = towards(scene.ringWeight, ringGoal, smooth(600));
  const areas = story?.areas ?? [];
  scene.clusterWeight = towards(scene.clusterWeight, areas.length > 0 ? 1 : 0, smooth(700));
  const allKinds = Boolean(story?.done) || story?.stage === 'signin';
  scene.kindWeights = scene.kindWeights.map((weight, kind) =>
    towards(weight, allKinds || story?.kinds.includes(kind) ? 1 : 0, smooth(450)),
  );
  const ringScale = 1 + 0.35 * c;
  const glowing = still ? 1 : clamp01((t - born) / 1800);

  const picture: Picture = {
    personThreads: [],
    toolThreads: [],
    ring: { share: scene.ringWeight, opacity: scene.ringWeight * (1 - 0.7 * c), scale: ringScale },
    backDots: [],
    glow: { r: mix(CORE_RADIUS, 52, glowing), opacity: 0.45 * (1 - glowing) },
    core: { r: 0 },
    frontDots: [],
    kinds: [],
    people: [],
    tools: [],
    motes: [],
  };

  // Tools.
  scene.tools = scene.tools.filter((tool) => tool.gone === null || t - tool.gone < 300);
  // A still frame shows everything as it will settle: what is due has come, what leaves is gone.
  const due = (birth: number) => still || t >= birth;
  if (still) {
    scene.tools = scene.tools.filter((tool) => tool.gone === null);
    scene.people = scene.people.filter((person) => person.gone === null);
    scene.motes = [];
  }
  for (const tool of scene.tools) {
    if (!due(tool.born)) continue;
    if (tool.gone === null) tool.angle = turnToward(tool.angle, tool.slot, smooth(450));
    const place = ringPosition(tool.angle, ringScale);
    const entry = still ? 1 : easeOut((t - tool.born) / 700);
    const at = mixPoint({ x: place.x * 2.1, y: place.y * 2.1 }, place, entry);
    const fade = tool.gone === null ? 1 : 1 - clamp01((t - tool.gone) / 300);
    const focus = tool.id === story?.focus && !story.done;
    const grown = still ? 1 : clamp01((t - tool.born - 450) / 650);
    if (grown > 0) {
      picture.toolThreads.push({ ...at, to: mixPoint(at, CORE, grown), opacity: (focus ? 0.7 : 0.3) * fade * (1 - 0.6 * c), focus });
    }
    if (grown >= 1 && !tool.threadDone) {
      tool.threadDone = true;
      if (!still) addMote(scene, { from: at, to: CORE, start: t, duration: 700, radius: 1.8, hit: 0.15, saved: false }, t);
    }
    picture.tools.push({ ...at, id: tool.id, scale: mix(0.6, 1, entry), opacity: fade * Math.min(1, entry * 2), focus });
  }

  // Dots.
  const goneBy = 1 - c ** 3;
  for (const dot of scene.dots) {
    if (!due(dot.born)) continue;
    const area = areas.length > 0 ? dot.index % areas.length : null;
    const sphere = spherePoint(dot.index);
    const goal = area === null ? sphere : mix3(sphere, areaPoint(area, areas.length), 0.75 * scene.clusterWeight);
    dot.at = mix3(dot.at, goal, smooth(500));
    const seen = project(dot.at, angle);
    let at: Point = seen;
    const travel = still ? 1 : clamp01((t - dot.born) / 1000);
    if (travel < 1) {
      const e = easeOut(travel);
      const straight = mixPoint(dot.from, seen, e);
      at = { x: straight.x, y: straight.y - Math.sin(Math.PI * e) * (dot.app ? 18 : 10) };
    }
    const kindPlace = kindPlaces[dot.index % 5];
    if (c > 0 && kindPlace) at = mixPoint(at, kindPlace, c);
    const front = seen.depth >= 0;
    let opacity = front ? 0.45 + 0.4 * seen.depth : 0.25 + 0.2 * (seen.depth + 1);
    if (area !== null) opacity = Math.min(1, opacity * (1 + 0.5 * scene.clusterWeight));
    opacity *= (still ? 1 : clamp01((t - dot.born) / 400)) * goneBy;
    if (opacity < 0.01) continue;
    const drawn = { ...at, r: front ? 1.6 + seen.depth : 1.6, opacity, area: scene.clusterWeight > 0.05 ? area : null };
    (front ? picture.frontDots : picture.backDots).push(drawn);
  }

  // People.
  scene.people = scene.people.filter((person) => person.gone === null || t - person.gone <= 600);
  scene.people.forEach((person, k) => {
    if (!due(person.born)) return;
    const place = personPlace(k);
    const entry = still ? 1 : easeOut((t - person.born) / 900);
    const at = mixPoint({ x: place.x * 1.5, y: place.y * 1.5 }, place, entry);
    const fade = person.gone === null ? 1 : 1 - clamp01((t - person.gone) / 500);
    const opacity = fade * (1 - 0.5 * c);
    picture.people.push({ ...at, scale: mix(0.7, 1, entry), opacity });
    picture.personThreads.push({ ...at, to: { x: at.x * 0.4, y: at.y * 0.4 }, opacity: 0.18 * opacity });
  });

  // Motes.
  scene.pulse *= Math.exp(-step / 350);
  scene.motes = scene.motes.filter((mote) => {
    if (t < mote.start) return true;
    const progress = (t - mote.start) / mote.duration;
    if (progress >= 1) {
      scene.pulse = Math.min(1, scene.pulse + mote.hit);
      return false;
    }
    const e = easeInOut(progress);
    const a = mixPoint(mote.from, mote.control, e);
    const b = mixPoint(mote.control, mote.to, e);
    const rise = clamp01((t - mote.start) / 150);
    picture.motes.push({
      ...mixPoint(a, b, e),
      r: mote.saved ? mote.radius : mote.radius * (1 - 0.5 * progress),
      opacity: rise * (mote.saved ? 1 : 0.8 - 0.6 * progress),
      saved: mote.saved,
    });
    return true;
  });

  picture.core.r = CORE_RADIUS * (1 + 0.12 * scene.pulse) * (still ? 1 : easeOut((t - born) / 900));
  kindPlaces.forEach((place, kind) => {
    const weight = scene.kindWeights[kind] ?? 0;
    if (weight > 0.2) picture.kinds.push({ x: place.x, y: place.y, r: place.r * weight * mix(0.45, 1, c), kind });
  });
  return picture;
}

const mix3 = (a: Point3, b: Point3, k: number): Point3 => ({ x: mix(a.x, b.x, k), y: mix(a.y, b.y, k), z: mix(a.z, b.z, k) });
