// Automatic capture as the service keeps it: the sources the desktop registers, their states,
// and a pause for all of them.
import { randomUUID } from 'node:crypto';
import type * as r from '../../../page/src/api/records';
import type { Handlers } from '../call';
import { type Wire, iso } from '../fixtures';
import { refuse } from '../http';
import { type World, now } from '../world';

const READING_VERSION = '2026-12-01';

const memoriesSchema = {
  type: 'object',
  properties: { memories: { type: 'array', items: { type: 'object' } } },
  required: ['memories'],
};

function status(world: World): Wire<typeof r.CaptureStatus> {
  const at = now(world);
  const { until, open } = world.capturePause;
  const paused = open || (until !== null && new Date(until) > at);
  const tomorrow = new Date(at.getTime() + 24 * 3_600_000);
  return {
    state: paused ? 'paused' : 'on',
    pausedUntil: paused ? until : null,
    pausedOpen: paused && open,
    serverNow: iso(at),
    sources: world.captureSources.map((source) => ({ ...source })),
    autoPages: { used: 0, limit: 20, left: 20, resetsAt: iso(tomorrow) },
  };
}

function sourceById(world: World, id: string) {
  const source = world.captureSources.find((s) => s.id === id);
  if (!source) throw refuse(404, 'not_found', 'That source isn’t here.');
  return source;
}

export const captureHandlers: Handlers = {
  getCapture: ({ world }) => status(world),

  registerCaptureSource: ({ world, body }) => {
    const known = world.captureSources.find((s) => s.kind === body.kind && s.key === body.key);
    if (known) {
      // Registering again changes nothing but the names.
      known.label = body.label;
      if (body.deviceName !== undefined) known.deviceName = body.deviceName;
      return { source: { ...known } };
    }
    const source: Wire<typeof r.CaptureSource> = {
      id: randomUUID(),
      kind: body.kind,
      key: body.key,
      label: body.label,
      deviceName: body.deviceName ?? null,
      state: 'off',
      consentedAt: null,
      lastSavedAt: null,
    };
    world.captureSources.push(source);
    return { source: { ...source } };
  },

  setCaptureSource: ({ world, params, body }) => {
    const source = sourceById(world, params.id);
    source.state = body.state;
    if (body.state === 'on' && source.consentedAt === null) source.consentedAt = iso(now(world));
    return { source: { ...source } };
  },

  forgetCaptureSource: ({ world, params }) => {
    sourceById(world, params.id);
    world.captureSources = world.captureSources.filter((s) => s.id !== params.id);
    return { ok: true };
  },

  pauseCapture: ({ world, body }) => {
    world.capturePause =
      'minutes' in body
        ? { until: iso(new Date(now(world).getTime() + body.minutes * 60_000)), open: false }
        : { until: null, open: true };
    return status(world);
  },

  getActivity: ({ world }) => ({
    entries: world.activity.map((entry) => ({ ...entry })),
    readsWeek: world.activity.filter((entry) => entry.action !== 'remember').length,
    savesWeek: world.activity.filter((entry) => entry.action === 'remember').length,
  }),

  // The wording is the service's to change; the local reader only needs a memories list back.
  getDesktopReadingInstructions: () => ({
    version: READING_VERSION,
    extract: {
      instructions: 'Find what is worth remembering in the document. Answer with a list of memories.',
      schema: memoriesSchema,
    },
    aboutYou: {
      instructions: 'Draft what the person works on from the digest. Answer with a list of memories.',
      schema: memoriesSchema,
    },
  }),

  resumeCapture: ({ world }) => {
    world.capturePause = { until: null, open: false };
    return status(world);
  },
};
