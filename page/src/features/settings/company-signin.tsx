// How people sign in to the company: one switch per option, one change at a time. Single sign-on
// and provisioning are finished in the identity provider's portal, which opens when the service
// names one.
import { useState } from 'react';
import type { Answered } from '../../api/client';
import { webLink } from '../../kit/links';
import { toast } from '../../kit/toast';
import { Switch, Tag } from '../../kit/ui/toggle';
import { CompanyLoaded, PLAN_NAMES, useCortelLoad } from './company-parts';
import type { SettingsTabProps } from './tab-props';

type Settings = Answered<'getSignIn'>;
type Option = Settings['options'][number];

const BODY_KEYS = { google: 'google', microsoft: 'microsoft', two_step: 'twoStep', saml: 'saml', scim: 'scim' } as const;

export function SignInPage({ client, session }: SettingsTabProps) {
  const cortelId = session.cortel.id;
  const settings = useCortelLoad(cortelId, () => client.call('getSignIn'), [client]);
  const members = useCortelLoad(cortelId, () => client.call('listMembers'), [client]);
  const plan = members.data ? ` You’re on the ${PLAN_NAMES[members.data.plan]} plan.` : members.error ? ' Couldn’t load your plan.' : '';
  return (
    <>
      <p className="settings-note">
        How people sign in to {session.cortel.name}.{plan}
      </p>
      <CompanyLoaded load={settings}>{(data) => <Options key={cortelId} initial={data} client={client} paidPlans={session.flags.paid_plans} />}</CompanyLoaded>
    </>
  );
}

function Options({ initial, client, paidPlans }: { initial: Settings; client: SettingsTabProps['client']; paidPlans: boolean }) {
  const [settings, setSettings] = useState(initial);
  const [busy, setBusy] = useState<string | null>(null);

  async function turn(option: Option, on: boolean) {
    if (option.key === 'region' || busy) return;
    setBusy(option.key);
    try {
      const answer = await client.call('updateSignIn', { body: { [BODY_KEYS[option.key]]: on } });
      setSettings(answer);
      const portal = webLink(answer.portalUrl);
      if (portal && on && (option.key === 'saml' || option.key === 'scim')) window.open(portal, '_blank', 'noopener,noreferrer');
      else toast.success('Saved');
    } catch (error) {
      console.error('Quillon could not change sign-in', error);
      toast.error('That didn’t save. Try again.');
    } finally {
      setBusy(null);
    }
  }

  return (
    <div>
      {settings.options.map((option) => (
        <div key={option.key} className="settings-row" data-option={option.key}>
          <div className="settings-row-text">
            <span className="settings-row-title">
              {option.title} {option.needsPlan && <Tag>{PLAN_NAMES[option.needsPlan]} plan</Tag>}
            </span>
            <span className="settings-row-hint">
              {option.description}
              {option.status === 'setting_up' && ' Setting up in your identity provider.'}
            </span>
          </div>
          <div className="settings-row-controls">
            {!option.available ? (
              <span className="settings-note">Not available yet</span>
            ) : option.locked ? (
              paidPlans && <a href="#/settings/plan">Upgrade</a>
            ) : option.key === 'region' ? (
              <span>{settings.region === 'eu' ? 'Europe' : 'United States'}</span>
            ) : (
              <Switch aria-label={option.title} checked={option.on} disabled={busy !== null} onCheckedChange={(on) => void turn(option, on)} />
            )}
          </div>
        </div>
      ))}
    </div>
  );
}
