// Requests to join from the product's web site, answered by the service's administrators: a
// request approved gets a welcome e-mail (put in the outbox), and one approved may be sent again.
import { randomUUID } from 'node:crypto';
import type { RouteName } from '../../../page/src/api/routes';
import { type Call, type Handlers, signedIn } from '../call';
import { iso } from '../fixtures';
import { refuse } from '../http';
import { now, personById } from '../world';

function asAdmin<N extends RouteName>(call: Call<N>): void {
  if (!personById(call.world, signedIn(call).personId)?.isAdmin) throw refuse(403, 'forbidden', 'Only administrators can see this.');
}

function welcome<N extends RouteName>(call: Call<N>, email: string): { email: string; emailed: boolean } {
  const request = call.world.earlyAccess.find((r) => r.email === email);
  if (!request) throw refuse(404, 'not_found', 'Nobody asked with that email.');
  if (request.status !== 'approved') {
    request.status = 'approved';
    request.approvedAt = iso(now(call.world));
  }
  // Addresses at example.net stand for a mail server that refuses the welcome.
  request.emailed = !email.endsWith('@example.net');
  if (request.emailed) {
    call.world.outbox.push({ id: randomUUID(), to: email, subject: 'Welcome to Quillon', body: 'Sign in with this email.', createdAt: iso(now(call.world)) });
  }
  return { email, emailed: request.emailed };
}

export const earlyAccessHandlers: Handlers = {
  listEarlyAccess: (call) => {
    asAdmin(call);
    const { status, limit, offset } = call.query;
    const chosen = call.world.earlyAccess.filter((request) => status === 'all' || request.status === status);
    return { requests: chosen.slice(offset, offset + limit).map((request) => ({ ...request })), total: chosen.length };
  },

  approveEarlyAccess: (call) => {
    asAdmin(call);
    return welcome(call, call.body.email);
  },

  resendEarlyAccessInvite: (call) => {
    asAdmin(call);
    if (call.world.earlyAccess.find((r) => r.email === call.body.email)?.status !== 'approved') {
      throw refuse(409, 'not_approved', 'Approve this request first.');
    }
    return welcome(call, call.body.email);
  },
};
