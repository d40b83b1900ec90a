// "Connected browsers": where the browser extension is signed in, signing one out, and signing out
// everywhere.
import { useState } from 'react';
import type { Answered } from '../../api/client';
import { TypedConfirm } from '../../kit/confirm';
import { EmptyState } from '../../kit/empty';
import { type Clock, shortDate } from '../../kit/format';
import { useLoad } from '../../kit/load';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { Loaded, PLAIN_FAILURE } from './parts';
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

type Browser = Answered<'listBrowsers'>['browsers'][number];

export function BrowsersTab({ client, session, cortel }: SettingsTabProps) {
  const browsers = useLoad(() => client.call('listBrowsers'), [client]);
  const [gone, setGone] = useState<string[]>([]);
  const [everywhere, setEverywhere] = useState(false);
  const clock: Clock = { now: Date.now(), timeZone: session.timeZone };

  async function signOut(browser: Browser) {
    try {
      await client.call('signOutBrowser', { params: { id: browser.id } });
      setGone((known) => [...known, browser.id]);
      toast.success(`Signed out of ${browser.name ?? 'that browser'}`);
    } catch (error) {
      console.error('Quillon could not sign a browser out', error);
      toast.error(PLAIN_FAILURE);
    }
  }

  async function signOutEverywhere() {
    try {
      await client.call('signOutEverywhere');
      setEverywhere(false);
      cortel.leave();
    } catch (error) {
      console.error('Quillon could not sign out everywhere', error);
      toast.error(PLAIN_FAILURE);
    }
  }

  return (
    <TabPage title="Connected browsers" lead="Browsers where the Quillon extension is signed in. Sign one out if you no longer use it or can’t reach it.">
      <Loaded load={browsers}>
        {(data) => {
          const shown = data.browsers.filter((browser) => !gone.includes(browser.id));
          if (shown.length === 0) return <EmptyState compact title="No browsers yet" line="When you sign in to the Quillon extension, the browser shows here." />;
          return shown.map((browser) => {
            const name = browser.name ?? 'A browser';
            const since = shortDate(browser.signedInAt, clock);
            return (
              <div key={browser.id} className="settings-row">
                <div className="settings-row-text">
                  <span className="settings-row-title">
                    {name}
                    {browser.current && ' · This browser'}
                  </span>
                  <span className="settings-row-hint">
                    Signed in {since} · {browser.lastUsedAt ? `last used ${shortDate(browser.lastUsedAt, clock)}` : 'not used yet'}
                  </span>
                </div>
                <Button size="xs" variant="outline" aria-label={`Sign out of ${name}, signed in ${since}`} onClick={() => void signOut(browser)}>
                  Sign out
                </Button>
              </div>
            );
          });
        }}
      </Loaded>
      <div className="settings-card">
        <strong>Sign out everywhere</strong>
        <p className="settings-note">Signs you out here, in the desktop app and in every browser. Your AI tools stay connected.</p>
        <div>
          <Button size="sm" variant="destructive" onClick={() => setEverywhere(true)}>
            Sign out everywhere
          </Button>
        </div>
      </div>
      <TypedConfirm
        open={everywhere}
        onOpenChange={setEverywhere}
        title="Sign out everywhere?"
        body="You’ll need to sign in again on the web, in the desktop app and in the extension. Nothing in your cortel changes."
        action="Sign out everywhere"
        onConfirm={() => void signOutEverywhere()}
      />
    </TabPage>
  );
}
