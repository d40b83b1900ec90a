// What the company pages share: loading one cortel's data so that it never shows under another
// cortel, the errors of a page only managers may open, and the words for roles and plans.
import type { ReactNode } from 'react';
import { ApiError } from '../../api/client';
import type { Session } from '../../api/records';
import { EmptyState, LoadError } from '../../kit/empty';
import { type Load, useLoad } from '../../kit/load';
import { LoadingRow } from '../../domain/pages';

export type MemberRole = Session['cortel']['role'];
export type PlanId = Session['cortel']['plan'];

export const ROLE_NAMES: Record<MemberRole, string> = { owner: 'Owner', admin: 'Admin', member: 'Member' };
export const ROLE_IN_SENTENCE: Record<MemberRole, string> = { owner: 'an owner', admin: 'an admin', member: 'a member' };
export const PLAN_NAMES: Record<PlanId, string> = { free: 'Free', pro: 'Pro', team: 'Team', business: 'Business', enterprise: 'Enterprise' };

/** One cortel's answer: loaded again when the cortel changes, and an answer that came for
 * another cortel is never given. */
export function useCortelLoad<T>(cortelId: string, loader: () => Promise<T>, inputs: readonly unknown[] = []): Load<T> {
  return useLoad(loader, [cortelId, ...inputs]);
}

export function CompanyLoaded<T>({ load, children }: { load: Load<T>; children: (data: T) => ReactNode }) {
  const { error, data, retry } = load;
  if (error instanceof ApiError && error.status === 403) {
    return <EmptyState mood="oops" title="This isn’t open to you" line={error.refusal ?? 'Only owners and admins can see this.'} />;
  }
  if (error instanceof ApiError && error.refusal) return <LoadError retry={retry} message={error.refusal} />;
  if (error) return <LoadError retry={retry} message={error.message} />;
  if (data === undefined) return <LoadingRow />;
  return <>{children(data)}</>;
}
