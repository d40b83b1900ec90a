// Coding sessions the desktop reads from the person's AI tools: whole stretches of transcript,
// or the memories its local reader found in them. Every body is kept for the tests to read, and
// the service counts the turns it holds per session, as the real one answers in `turnsTaken`.
// A test makes it stop taking a session, or refuse a tool that is not connected, with a script.
import type { Handlers } from '../call';
import type { World } from '../world';

function take(world: World, key: string, to: number): number {
  const taken = Math.max(world.codingSessions.turns[key] ?? 0, to);
  world.codingSessions.turns[key] = taken;
  return taken;
}

export const codingSessionHandlers: Handlers = {
  captureSession: ({ world, body }) => {
    world.codingSessions.received.push({ route: 'captureSession', body });
    const key = `${body.app}:${body.sessionRef}`;
    const to = body.turns ? body.turns.to : (world.codingSessions.turns[key] ?? 0) + body.transcript.length;
    const said = body.transcript.filter((turn) => turn.role === 'user').length;
    return {
      saved: said,
      toCheck: 0,
      message: said === 0 ? 'Nothing new to save from this session.' : 'Saved from your coding session.',
      turnsTaken: take(world, key, to),
      stopped: null,
    };
  },

  saveSessionItems: ({ world, body }) => {
    world.codingSessions.received.push({ route: 'saveSessionItems', body });
    return {
      saved: body.stated.length,
      toCheck: body.guessed.length,
      message: 'Saved what the reader found in your coding session.',
      turnsTaken: take(world, `${body.app}:${body.session.ref}`, body.session.turns.to),
      stopped: null,
    };
  },
};
