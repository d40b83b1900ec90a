// A company cortel's people and rules: members and their roles, invites, who sees each shared
// area, sign-in options and the change history; its plan and a test checkout. Changing people or
// rules is for owners and admins; only an owner makes or unmakes an owner.
import { randomUUID } from 'node:crypto';
import type { RouteName } from '../../../page/src/api/routes';
import { type Call, type Handlers, signedIn } from '../call';
import { type Cortel, type Person, areaColour, iso, personRef, stableId } from '../fixtures';
import { refuse } from '../http';
import { roleIn } from '../sessions';
import { contentOf, cortelById, now, personById } from '../world';

/** A simple e-mail form: something, "@", something, ".", something, without spaces. */
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

const PRICES: Record<string, number> = { pro: 12, team: 20, business: 40, asks_pack: 5, hours_pack: 8 };

function place<N extends RouteName>(call: Call<N>): { cortel: Cortel; person: Person; role: 'owner' | 'admin' | 'member' } {
  const session = signedIn(call);
  const cortel = cortelById(call.world, session.cortelId);
  const person = personById(call.world, session.personId);
  const role = person ? roleIn(person, session.cortelId) : null;
  if (!cortel || !person || !role) throw refuse(403, 'not_a_member', 'You are not a member of this cortel.');
  return { cortel, person, role };
}

/** The caller's company, when they manage it. */
function managed<N extends RouteName>(call: Call<N>) {
  const here = place(call);
  if (here.cortel.kind !== 'company') throw refuse(409, 'not_company', 'This is not a company cortel.');
  if (here.role === 'member') throw refuse(403, 'forbidden', 'Only owners and admins can do this.');
  return here;
}

function membersOf<N extends RouteName>(call: Call<N>, cortel: Cortel) {
  return call.world.people.flatMap((person) => {
    const role = roleIn(person, cortel.id);
    return role ? [{ ...personRef(person), email: person.email, role, title: '', lastSeenAt: null }] : [];
  });
}

function memberById<N extends RouteName>(call: Call<N>, cortel: Cortel, id: string) {
  const person = personById(call.world, id);
  const membership = person?.memberships.find((m) => m.cortelId === cortel.id);
  if (!person || !membership) throw refuse(404, 'not_found', 'That person isn’t in this cortel.');
  return { person, membership };
}

export const companyHandlers: Handlers = {
  listMembers: (call) => {
    const { cortel } = managed(call);
    const members = membersOf(call, cortel);
    return { members, seats: { used: members.length, total: Math.max(members.length, 10) }, plan: cortel.plan };
  },

  updateMember: (call) => {
    const { cortel, role } = managed(call);
    const { person, membership } = memberById(call, cortel, call.params.id);
    if ((membership.role === 'owner' || call.body.role === 'owner') && role !== 'owner') {
      throw refuse(403, 'forbidden', 'Only an owner can change an owner.');
    }
    membership.role = call.body.role;
    return { member: { ...personRef(person), email: person.email, role: membership.role, title: '', lastSeenAt: null } };
  },

  removeMember: (call) => {
    const { cortel, role, person: acting } = managed(call);
    const { person, membership } = memberById(call, cortel, call.params.id);
    if (person.id === acting.id) throw refuse(409, 'self', 'Leave the cortel from You instead.');
    if (membership.role === 'owner' && role !== 'owner') throw refuse(403, 'forbidden', 'Only an owner can remove an owner.');
    person.memberships = person.memberships.filter((m) => m !== membership);
    return { ok: true };
  },

  listInvites: (call) => {
    const { cortel } = managed(call);
    return { invites: contentOf(call.world, cortel.id).account.invites.map((invite) => ({ ...invite })) };
  },

  inviteMember: (call) => {
    const { cortel, role, person } = managed(call);
    const email = call.body.email.trim().toLowerCase();
    if (!EMAIL.test(email)) throw refuse(422, 'invalid_email', 'That is not an email address.');
    if (call.body.role === 'owner' && role !== 'owner') throw refuse(403, 'forbidden', 'Only an owner can invite an owner.');
    if (membersOf(call, cortel).some((member) => member.email.toLowerCase() === email)) {
      throw refuse(409, 'already_member', 'Already a member.');
    }
    const account = contentOf(call.world, cortel.id).account;
    // Inviting again sends the same invite again.
    account.invites = account.invites.filter((invite) => invite.email !== email);
    const invite = {
      id: randomUUID(),
      email,
      role: call.body.role,
      invitedBy: person.name,
      expiresAt: iso(new Date(now(call.world).getTime() + 14 * 86_400_000)),
    };
    account.invites.push(invite);
    return { id: invite.id, email, role: invite.role };
  },

  revokeInvite: (call) => {
    const { cortel } = managed(call);
    const account = contentOf(call.world, cortel.id).account;
    if (!account.invites.some((invite) => invite.id === call.params.id)) throw refuse(404, 'not_found', 'That invite isn’t here.');
    account.invites = account.invites.filter((invite) => invite.id !== call.params.id);
    return { ok: true };
  },

  getAreaAccess: (call) => {
    const { cortel } = managed(call);
    const holder = contentOf(call.world, cortel.id);
    const area = holder.areas.find((a) => a.id === call.params.id);
    if (!area) throw refuse(404, 'not_found', 'That area isn’t here.');
    const kept = holder.account.grants[area.id] ?? [];
    // Everyone has a say in a shared area: owners edit, the rest see what was granted, or nothing.
    const grants = membersOf(call, cortel).map((member) => {
      const grant = kept.find((g) => g.principal === 'user' && g.principalId === member.id);
      return {
        principal: 'user' as const,
        principalId: member.id,
        name: member.name,
        access: member.role === 'owner' ? ('rw' as const) : (grant?.access ?? 'off'),
        autoKeep: grant?.autoKeep ?? false,
      };
    });
    return { area: { ...area }, grants };
  },

  setAreaAccess: (call) => {
    const { cortel } = managed(call);
    const holder = contentOf(call.world, cortel.id);
    if (!holder.areas.some((a) => a.id === call.params.id)) throw refuse(404, 'not_found', 'That area isn’t here.');
    const kept = holder.account.grants[call.params.id] ?? [];
    for (const grant of call.body.grants) {
      const named = membersOf(call, cortel).find((member) => member.id === grant.principalId);
      const others = kept.filter((g) => !(g.principal === grant.principal && g.principalId === grant.principalId));
      kept.splice(0, kept.length, ...others, { ...grant, name: named?.name ?? grant.principalId });
    }
    holder.account.grants[call.params.id] = kept;
    return { ok: true };
  },

  createArea: (call) => {
    const { cortel } = place(call);
    const holder = contentOf(call.world, cortel.id);
    const area = {
      id: stableId(cortel.id, 'area', call.body.name, String(holder.areas.length)),
      slug: call.body.name.toLowerCase().replace(/[^a-z0-9]+/g, '-'),
      name: call.body.name,
      color: areaColour(holder.areas.length),
      description: call.body.description ?? '',
      visibility: call.body.visibility,
      counts: { memories: 0, projects: 0 },
      mine: call.body.visibility === 'private',
      writable: true,
    };
    holder.areas.push(area);
    return { area: { ...area } };
  },

  updateArea: (call) => {
    const { cortel } = place(call);
    const area = contentOf(call.world, cortel.id).areas.find((a) => a.id === call.params.id);
    if (!area) throw refuse(404, 'not_found', 'That area isn’t here.');
    if (call.body.name !== undefined) area.name = call.body.name;
    if (call.body.description !== undefined) area.description = call.body.description;
    return { area: { ...area } };
  },

  getSignIn: (call) => {
    const { cortel } = managed(call);
    return { ...contentOf(call.world, cortel.id).account.signIn };
  },

  updateSignIn: (call) => {
    const { cortel } = managed(call);
    const settings = contentOf(call.world, cortel.id).account.signIn;
    const keys = { google: 'google', microsoft: 'microsoft', twoStep: 'two_step', saml: 'saml', scim: 'scim' } as const;
    let portal = false;
    for (const [field, key] of Object.entries(keys)) {
      const wanted = call.body[field as keyof typeof keys];
      const option = settings.options.find((o) => o.key === key);
      if (wanted === undefined || !option) continue;
      option.on = wanted;
      // Single sign-on and provisioning are finished in the identity provider's portal.
      const external = key === 'saml' || key === 'scim';
      option.status = wanted ? (external ? 'setting_up' : 'on') : 'off';
      portal ||= wanted && external;
    }
    settings.portalUrl = portal ? `${call.world.apiUrl}/dev/identity-portal` : null;
    return { ...settings, options: settings.options.map((o) => ({ ...o })) };
  },

  getChangeHistory: (call) => {
    const { cortel } = managed(call);
    return { entries: contentOf(call.world, cortel.id).account.history.map((entry) => ({ ...entry })) };
  },

  getPlan: (call) => {
    const { cortel } = place(call);
    const paidPlans = call.world.settings.flags.paid_plans;
    const plan = (id: 'free' | 'pro' | 'team' | 'enterprise', name: string, price: string) => ({
      id,
      name,
      price,
      sub: `${name} for ${id === 'free' || id === 'pro' ? 'one person' : 'a team'}`,
      features: [`Everything in ${name}`],
      current: cortel.plan === id,
    });
    return {
      plan: cortel.plan,
      paidPlans,
      proUntil: null,
      plans: paidPlans ? [plan('free', 'Free', '$0'), plan('pro', 'Pro', '$12'), plan('team', 'Team', '$20'), plan('enterprise', 'Enterprise', 'Ask us')] : [],
      usage: [{ key: 'asks' as const, label: 'Questions asked', value: '12 of 100', percent: 12, note: 'Resets on the 1st' }],
      extras: 'Need more? Packs of questions and recording hours are on the way.',
    };
  },

  startCheckout: (call) => {
    place(call);
    const id = randomUUID();
    return { id, item: call.body.item, amountUsd: PRICES[call.body.item] ?? 0, status: 'pending' as const, url: `${call.world.apiUrl}/dev/checkout/${id}` };
  },
};
