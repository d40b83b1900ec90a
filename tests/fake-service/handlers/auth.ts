// Signing in: the local provider's people, e-mail codes with a readable outbox, the browser
// hand-off with a PKCE (S256) proof, sessions, cortel switching and the first run's end.
import { createHash, randomBytes, randomInt, randomUUID } from 'node:crypto';
import { INVITE_ONLY } from '../../../page/src/api/records';
import { type Call, type Handlers, signedIn } from '../call';
import { type Person, type Wire, iso } from '../fixtures';
import { refuse } from '../http';
import type * as r from '../../../page/src/api/records';
import {
  SESSION_HEADER,
  issueToken,
  revokePerson,
  revokeToken,
  roleIn,
  sessionRecord,
} from '../sessions';
import { type World, addCortel, cortelById, now, personByEmail, personById } from '../world';

/** The only address the hand-off sends a code to: anything else would leak the code. */
export const SIGN_IN_LINK = 'quillon://auth/callback';

const CODE_LIFETIME_MS = 10 * 60 * 1000;
const HAND_OFF_LIFETIME_MS = 5 * 60 * 1000;

/** Signs the person in: a new token in the answer's header, the session as the answer. */
function signInAs<N extends 'signIn' | 'signUp' | 'desktopToken' | 'extensionToken'>(
  call: Call<N>,
  person: Person,
): Wire<typeof r.Session> {
  const token = issueToken(call.world, person);
  call.setHeader(SESSION_HEADER, token);
  const session = call.world.tokens.get(token);
  if (!session) throw new Error('token vanished');
  return sessionRecord(call.world, session);
}

function localOnly(world: World): void {
  if (world.settings.provider !== 'local') {
    throw refuse(403, 'local_only', 'This way of signing in only works on a local service.');
  }
}

function newPerson(world: World, name: string, email: string): Person {
  const personId = randomUUID();
  const cortelId = randomUUID();
  const first = name.split(/\s+/)[0] || name;
  addCortel(world, {
    id: cortelId,
    slug: `${first.toLowerCase().replace(/[^a-z0-9]+/g, '-')}-${cortelId.slice(0, 4)}`,
    kind: 'personal',
    name: `${first}’s cortel`,
    plan: 'free',
  });
  const person: Person = {
    id: personId,
    name,
    email,
    color: '#6b6b73',
    writesCode: false,
    onboarded: false,
    isAdmin: false,
    timeZone: 'UTC',
    memberships: [{ cortelId, role: 'owner' }],
  };
  world.people.push(person);
  return person;
}

/** Trades a hand-off code for a session, once, when the verifier proves the challenge. */
function tradeCode(call: Call<'desktopToken' | 'extensionToken'>): Wire<typeof r.Session> {
  const { world, body } = call;
  const handOff = world.handOffs.get(body.code);
  const expired = 'That sign-in link has expired. Sign in again.';
  if (!handOff || handOff.used || handOff.expiresAt < now(world).getTime()) {
    throw refuse(400, 'invalid_grant', expired);
  }
  // The code is spent by the first attempt, right or wrong, so a stolen code cannot be retried.
  handOff.used = true;
  const proof = createHash('sha256').update(body.codeVerifier, 'utf8').digest('base64url');
  if (!/^[A-Za-z0-9._~-]{43,128}$/.test(body.codeVerifier) || proof !== handOff.challenge) {
    throw refuse(400, 'invalid_grant', 'That sign-in didn’t finish. Try again.');
  }
  const person = personById(world, handOff.personId);
  if (!person) throw refuse(400, 'invalid_grant', expired);
  return signInAs(call, person);
}

export interface HandOffAnswer {
  status: number;
  location?: string;
  html: string;
}

/**
 * The browser page of the hand-off. A real service would show its sign-in here; the loopback
 * one signs in the chosen person at once and sends the browser back to the app.
 */
export function handOff(world: World, query: URLSearchParams): HandOffAnswer {
  const redirect = query.get('redirect_uri');
  const state = query.get('state') ?? '';
  const challenge = query.get('code_challenge') ?? '';
  const refused = (why: string) => ({ status: 400, html: page('Sign-in refused', why) });
  if (redirect !== SIGN_IN_LINK) return refused('That is not the app’s sign-in address.');
  if (query.get('code_challenge_method') !== 'S256') return refused('The proof must be S256.');
  if (!/^[A-Za-z0-9_-]{43}$/.test(challenge)) return refused('The proof is not a SHA-256.');
  if (state.length === 0 || state.length > 200) return refused('The state is missing.');
  const person =
    (world.settings.handoffEmail && personByEmail(world, world.settings.handoffEmail)) ||
    world.people[0];
  if (!person) return refused('No one can sign in here.');
  const code = randomBytes(24).toString('base64url');
  world.handOffs.set(code, {
    challenge,
    personId: person.id,
    expiresAt: now(world).getTime() + HAND_OFF_LIFETIME_MS,
    used: false,
  });
  const link = `${SIGN_IN_LINK}?${new URLSearchParams({ code, state })}`;
  return {
    status: 302,
    location: link,
    html: page('Back to Quillon', `Signed in as ${person.name}. <a href="${escapeHtml(link)}">Open Quillon</a>`),
  };
}

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function page(title: string, body: string): string {
  return `<!doctype html><meta charset="utf-8"><title>${escapeHtml(title)}</title><p>${body}</p>`;
}

export const authHandlers: Handlers = {
  authOptions: ({ world }) => {
    const local = world.settings.provider === 'local';
    return {
      provider: world.settings.provider,
      users: local
        ? world.people.map((person) => ({
            email: person.email,
            name: person.name,
            cortel: cortelById(world, person.memberships[0]?.cortelId ?? '')?.name ?? '',
          }))
        : [],
      googleUrl: null,
      microsoftUrl: null,
      flags: { ...world.settings.flags },
    };
  },

  signIn: (call) => {
    localOnly(call.world);
    const person = personByEmail(call.world, call.body.email);
    if (!person) throw refuse(404, 'unknown_person', 'No one here has that email.');
    return signInAs(call, person);
  },

  signUp: (call) => {
    localOnly(call.world);
    const { name, email } = call.body;
    if (!call.world.settings.flags.open_signups) throw refuse(403, 'invite_only', INVITE_ONLY);
    if (personByEmail(call.world, email)) {
      throw refuse(409, 'email_taken', 'There is already an account with that email.');
    }
    return signInAs(call, newPerson(call.world, name, email));
  },

  sendSignInCode: ({ world, body }) => {
    const email = body.email.trim().toLowerCase();
    const code = String(randomInt(0, 1_000_000)).padStart(6, '0');
    world.signInCodes.set(email, { code, expiresAt: now(world).getTime() + CODE_LIFETIME_MS });
    world.outbox.push({
      id: randomUUID(),
      to: email,
      subject: 'Your Quillon sign-in code',
      body: `Your sign-in code is ${code}. It works for 10 minutes.`,
      createdAt: iso(now(world)),
    });
    return { ok: true };
  },

  verifySignInCode: (call) => {
    const { world, body } = call;
    const email = body.email.trim().toLowerCase();
    const sent = world.signInCodes.get(email);
    if (!sent || sent.expiresAt < now(world).getTime() || sent.code !== body.code.trim()) {
      throw refuse(400, 'wrong_code', 'That code isn’t right. Check the email and try again.');
    }
    world.signInCodes.delete(email);
    let person = personByEmail(world, email);
    const created = !person;
    if (!person) {
      if (!world.settings.flags.open_signups) throw refuse(403, 'invite_only', INVITE_ONLY);
      person = newPerson(world, body.name?.trim() || email.split('@')[0] || email, email);
    }
    const token = issueToken(world, person);
    call.setHeader(SESSION_HEADER, token);
    const session = world.tokens.get(token);
    if (!session) throw new Error('token vanished');
    return { session: sessionRecord(world, session), created };
  },

  desktopToken: tradeCode,
  extensionToken: tradeCode,

  signOut: (call) => {
    if (call.token) revokeToken(call.world, call.token);
    return { ok: true };
  },

  signOutEverywhere: (call) => {
    revokePerson(call.world, signedIn(call).personId);
    return { ok: true };
  },

  getSession: (call) => sessionRecord(call.world, storedSession(call)),

  switchCortel: (call) => {
    const stored = storedSession(call);
    const person = personById(call.world, stored.personId);
    if (!person || roleIn(person, call.body.cortelId) === null) {
      throw refuse(403, 'not_a_member', 'You are not a member of that cortel.');
    }
    stored.cortelId = call.body.cortelId;
    return sessionRecord(call.world, stored);
  },

  createCortel: (call) => {
    const stored = storedSession(call);
    const person = personById(call.world, stored.personId);
    if (!person) throw refuse(401, 'unauthorized', 'Sign in to go on.');
    const id = randomUUID();
    const first = person.name.split(/\s+/)[0] ?? person.name;
    const name =
      call.body.name?.trim() || (call.body.kind === 'personal' ? `${first}’s cortel` : 'New company');
    addCortel(call.world, {
      id,
      slug: `${name.toLowerCase().replace(/[^a-z0-9]+/g, '-')}-${id.slice(0, 4)}`,
      kind: call.body.kind,
      name,
      plan: 'free',
    });
    person.memberships.push({ cortelId: id, role: 'owner' });
    stored.cortelId = id;
    return sessionRecord(call.world, stored);
  },

  finishOnboarding: (call) => {
    const stored = storedSession(call);
    const person = personById(call.world, stored.personId);
    if (person) person.onboarded = true;
    return sessionRecord(call.world, stored);
  },

  leaveCortel: (call) => {
    const stored = storedSession(call);
    const acting = signedIn(call);
    const person = personById(call.world, stored.personId);
    const cortel = cortelById(call.world, acting.cortelId);
    if (!person || cortel?.kind !== 'company') {
      throw refuse(409, 'not_company', 'Only a company cortel can be left.');
    }
    person.memberships = person.memberships.filter((m) => m.cortelId !== cortel.id);
    const next =
      person.memberships.find((m) => cortelById(call.world, m.cortelId)?.kind === 'personal') ??
      person.memberships[0];
    if (!next) throw refuse(409, 'last_cortel', 'You cannot leave your only cortel.');
    stored.cortelId = next.cortelId;
    return sessionRecord(call.world, stored);
  },

  devOutbox: ({ world }) => ({ emails: world.outbox.map((email) => ({ ...email })) }),
};

/** The stored session behind the call's token (what switching and creating change). */
export function storedSession<N extends Parameters<typeof signedIn>[0]['route']>(call: Call<N>) {
  const stored = call.token ? call.world.tokens.get(call.token) : undefined;
  if (!stored) throw refuse(401, 'unauthorized', 'Sign in to go on.');
  return stored;
}

/** A person a test can sign in without the sign-in screens. */
export function personForTest(world: World, email: string): Person {
  const found = personByEmail(world, email);
  if (found) return found;
  return newPerson(world, email.split('@')[0] ?? email, email);
}
