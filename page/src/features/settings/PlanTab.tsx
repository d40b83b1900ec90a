// "Plan": the cortel's plan, what it used, and, once there are prices, the other plans.
import type { Answered } from '../../api/client';
import { type Clock, dateWithYear } from '../../kit/format';
import { useLoad } from '../../kit/load';
import { webLink, webOrMailLink } from '../../kit/links';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { Tag } from '../../kit/ui/toggle';
import { PLAN_NAMES } from './company-parts';
import { Loaded, failureText } from './parts';
import { site } from './site';
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

type Plan = Answered<'getPlan'>;
type Offer = Plan['plans'][number];

const dollars = new Intl.NumberFormat('en-US', { minimumFractionDigits: 0, maximumFractionDigits: 2 });

async function choose(client: SettingsTabProps['client'], offer: Offer) {
  if (offer.id === 'enterprise' || offer.id === 'free') {
    toast('We will be in touch');
    return;
  }
  try {
    const checkout = await client.call('startCheckout', { body: { item: offer.id } });
    // Only a web address is opened from the service's answer.
    const link = webLink(checkout.url);
    toast(`Test checkout ready: $${dollars.format(checkout.amountUsd)}`, {
      duration: Infinity,
      ...(link ? { action: { label: 'Open', onClick: () => window.open(link, '_blank', 'noopener,noreferrer') } } : {}),
    });
  } catch (error) {
    console.error('Quillon could not start a checkout', error);
    toast.error(failureText(error));
  }
}

export function PlanTab({ client, cortel }: SettingsTabProps) {
  const plan = useLoad(() => client.call('getPlan'), [client]);
  // The cortel context's clock: the service's time when the cortel was loaded.
  const clock: Clock = cortel.clock;
  const contact = webOrMailLink(site.contact);
  return (
    <TabPage title="Plan">
      <Loaded load={plan}>
        {(data) => {
          const ahead = data.proUntil !== null && Date.parse(data.proUntil) > Date.parse(String(clock.now));
          return (
            <>
              <div className="settings-card">
                <strong>
                  You’re on {PLAN_NAMES[data.plan]} {data.plan === 'pro' && ahead && <Tag variant="accent">Early access</Tag>}
                </strong>
                {data.plan === 'pro' && ahead && data.proUntil && (
                  <p className="settings-note">Your free month of Pro runs until {dateWithYear(data.proUntil, clock)}. It’s our thanks for joining early.</p>
                )}
                {data.plan === 'free' && data.proUntil && !ahead && (
                  <p className="settings-note">
                    Your free month of Pro ended on {dateWithYear(data.proUntil, clock)}. Want to keep Pro? {contact && <a href={contact}>Write to us</a>}.
                  </p>
                )}
              </div>
              {data.usage.map((meter) => (
                <div key={meter.key} className="settings-section" data-usage={meter.key}>
                  <div className="settings-command">
                    <span style={{ flex: 1 }}>{meter.label}</span>
                    <span>{meter.value}</span>
                  </div>
                  <div className="settings-meter" role="meter" aria-label={meter.label} aria-valuenow={meter.percent} aria-valuemin={0} aria-valuemax={100}>
                    <span style={{ width: `${meter.percent}%` }} data-full={meter.percent >= 100 ? '' : undefined} />
                  </div>
                  <span className="settings-note">{meter.note}</span>
                </div>
              ))}
              {data.paidPlans ? (
                <>
                  <div className="settings-tiles">
                    {data.plans.map((offer) => (
                      <div key={offer.id} className="settings-card" data-plan={offer.id}>
                        <strong>
                          {offer.name} {offer.current && <Tag>Your plan</Tag>}
                        </strong>
                        <span>{offer.price}</span>
                        <span className="settings-note">{offer.sub}</span>
                        <ul>
                          {offer.features.map((feature) => (
                            <li key={feature}>{feature}</li>
                          ))}
                        </ul>
                        {!offer.current && (
                          <Button size="sm" variant="outline" onClick={() => void choose(client, offer)}>
                            {offer.id === 'enterprise' ? 'Talk to us' : 'Switch'}
                          </Button>
                        )}
                      </div>
                    ))}
                  </div>
                  <p className="settings-note">{data.extras}</p>
                </>
              ) : (
                <p className="settings-note">
                  Prices come after early access. We’ll tell you before anything changes. {contact && <a href={contact}>Contact us</a>}
                </p>
              )}
            </>
          );
        }}
      </Loaded>
    </TabPage>
  );
}
