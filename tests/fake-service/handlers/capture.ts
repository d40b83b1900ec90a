// Automatic capture as the service keeps it, for each person apart: the sources their computers
// register (one per kind, key and computer), their states, and a pause for all of them.
import { randomUUID } from 'node:crypto';
import type * as r from '../../../page/src/api/records';
import { type Handlers, personalOf } from '../call';
import { type Wire, iso } from '../fixtures';
import { refuse } from '../http';
import { type PersonalState, type World, now } from '../world';

const READING_VERSION = '2026-12-01';

const memoriesSchema = {
  type: 'object',
  properties: { memories: { type: 'array', items: { type: 'object' } } },
  required: ['memories'],
};

function status(world: World, mine: PersonalState): Wire<typeof r.CaptureStatus> {
  const at = now(world);
  const { until, open } = mine.capturePause;
  const paused = open || (until !== null && new Date(until) > at);
  const tomorrow = new Date(at.getTime() + 24 * 3_600_000);
  return {
    state: paused ? 'paused' : 'on',
    pausedUntil: paused ? until : null,
    pausedOpen: paused && open,
    serverNow: iso(at),
    sources: mine.captureSources.map(({ source }) => ({ ...source })),
    autoPages: { used: 0, limit: 20, left: 20, resetsAt: iso(tomorrow) },
  };
}

/** One of the person's sources by its id; another person's id is not found. */
export function sourceById(mine: PersonalState, id: string): Wire<typeof r.CaptureSource> {
  const kept = mine.captureSources.find(({ source }) => source.id === id);
  if (!kept) throw refuse(404, 'not_found', 'That source isn’t here.');
  return kept.source;
}

export const captureHandlers: Handlers = {
  getCapture: (call) => status(call.world, personalOf(call)),

  registerCaptureSource: (call) => {
    const { body } = call;
    const mine = personalOf(call);
    const deviceId = body.deviceId ?? null;
    const known = mine.captureSources.find(
      ({ source, deviceId: device }) => source.kind === body.kind && source.key === body.key && device === deviceId,
    );
    if (known) {
      // Registering again changes nothing but the names.
      known.source.label = body.label;
      if (body.deviceName !== undefined) known.source.deviceName = body.deviceName;
      return { source: { ...known.source } };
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
    mine.captureSources.push({ source, deviceId });
    return { source: { ...source } };
  },

  setCaptureSource: (call) => {
    const source = sourceById(personalOf(call), call.params.id);
    source.state = call.body.state;
    if (call.body.state === 'on' && source.consentedAt === null) source.consentedAt = iso(now(call.world));
    return { source: { ...source } };
  },

  forgetCaptureSource: (call) => {
    const mine = personalOf(call);
    sourceById(mine, call.params.id);
    mine.captureSources = mine.captureSources.filter(({ source }) => source.id !== call.params.id);
    return { ok: true };
  },

  pauseCapture: (call) => {
    const { world, body } = call;
    const mine = personalOf(call);
    mine.capturePause =
      'minutes' in body
        ? { until: iso(new Date(now(world).getTime() + body.minutes * 60_000)), open: false }
        : { until: null, open: true };
    return status(world, mine);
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

  resumeCapture: (call) => {
    const mine = personalOf(call);
    mine.capturePause = { until: null, open: false };
    return status(call.world, mine);
  },
};
