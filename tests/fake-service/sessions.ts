// Session tokens: handed out on sign-in, rotated and revoked on a test's request, and turned
// into the session record the page keeps.
import { randomBytes } from 'node:crypto';
import type * as r from '../../page/src/api/records';
import { type Person, type Wire, cortelInfo, iso, personRef } from './fixtures';
import { refuse } from './http';
import { type SignedIn, type World, cortelById, now, personById } from './world';

export const SESSION_HEADER = 'x-session-token';

export function newToken(): string {
  return randomBytes(32).toString('base64url');
}

export function issueToken(world: World, person: Person, cortelId?: string): string {
  const token = newToken();
  const first = person.memberships[0]?.cortelId;
  const chosen = cortelId ?? first;
  if (!chosen) throw refuse(409, 'no_cortel', 'This account has no cortel yet.');
  world.tokens.set(token, { personId: person.id, cortelId: chosen });
  return token;
}

export function revokeToken(world: World, token: string): void {
  world.tokens.delete(token);
  world.rotating.delete(token);
}

export function revokePerson(world: World, personId: string): void {
  for (const [token, session] of world.tokens) {
    if (session.personId === personId) revokeToken(world, token);
  }
}

/** Replaces a token by a new one for the same session; gives the new token. */
export function rotateToken(world: World, token: string): string | null {
  const session = world.tokens.get(token);
  if (!session) return null;
  const fresh = newToken();
  world.tokens.set(fresh, { ...session });
  revokeToken(world, token);
  return fresh;
}

/** The person's role in a cortel, or null when the person may not use it. */
export function roleIn(person: Person, cortelId: string) {
  return person.memberships.find((m) => m.cortelId === cortelId)?.role ?? null;
}

export function sessionRecord(world: World, session: SignedIn): Wire<typeof r.Session> {
  const person = personById(world, session.personId);
  if (!person) throw refuse(401, 'unauthorized', 'Sign in to go on.');
  const cortels = person.memberships.flatMap((membership) => {
    const cortel = cortelById(world, membership.cortelId);
    return cortel ? [cortelInfo(cortel, membership.role, world.apiUrl)] : [];
  });
  const current = cortels.find((cortel) => cortel.id === session.cortelId) ?? cortels[0];
  if (!current) throw refuse(409, 'no_cortel', 'This account has no cortel yet.');
  return {
    user: { ...personRef(person), email: person.email, writesCode: person.writesCode },
    cortel: current,
    cortels,
    ownCortels: person.memberships.filter((m) => m.role === 'owner').length,
    product: { name: 'Quillon' },
    now: iso(now(world)),
    timeZone: person.timeZone,
    onboarded: person.onboarded,
    isAdmin: person.isAdmin,
    flags: { ...world.settings.flags },
  };
}
