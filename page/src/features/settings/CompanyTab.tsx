// "Company": owners and admins manage people, sign-in, who sees what and read the change history;
// every member sees their own place in the company and may leave it.
import { useState } from 'react';
import { TypedConfirm } from '../../kit/confirm';
import { Button } from '../../kit/ui/button';
import { goTo } from '../../kit/router';
import { AccessPage } from './company-access';
import { HistoryPage } from './company-history';
import { ROLE_NAMES } from './company-parts';
import { PeoplePage } from './company-people';
import { SignInPage } from './company-signin';
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

const MANAGER_PAGES = [
  { id: 'members', label: 'People', view: PeoplePage },
  { id: 'signin', label: 'Sign-in', view: SignInPage },
  { id: 'access', label: 'Who sees what', view: AccessPage },
  { id: 'history', label: 'Change history', view: HistoryPage },
  { id: 'you', label: 'You', view: YouPage },
] as const;

export function CompanyTab(props: SettingsTabProps) {
  const { sub, manages, session } = props;
  const pages = manages ? MANAGER_PAGES : MANAGER_PAGES.filter((page) => page.id === 'you');
  const shown = pages.find((page) => page.id === sub) ?? pages[0]!;
  const View = shown.view;
  const lead = `${session.cortel.name}. ${manages ? 'Only Owners and Admins see People, Sign-in, Who sees what and Change history.' : 'You are a member.'}`;
  return (
    <TabPage title="Company" lead={lead}>
      {manages && (
        <div className="settings-strip" role="tablist" aria-label="Company">
          {pages.map((page) => (
            <Button
              key={page.id}
              role="tab"
              size="sm"
              variant={page.id === shown.id ? 'secondary' : 'ghost'}
              aria-selected={page.id === shown.id}
              onClick={() => goTo(`#/settings/company/${page.id}`)}
            >
              {page.label}
            </Button>
          ))}
        </div>
      )}
      <div data-company-page={shown.id}>
        <View {...props} />
      </div>
    </TabPage>
  );
}

function YouPage({ session, cortel }: SettingsTabProps) {
  const [leaving, setLeaving] = useState(false);
  const name = session.cortel.name;
  return (
    <div className="settings-card">
      <strong>{name}</strong>
      <span>Your role: {ROLE_NAMES[session.cortel.role]}</span>
      <strong>Leave this cortel</strong>
      <p className="settings-note">You lose access to what’s saved here, and your AI tools in this cortel stop working. Your own cortel stays as it is.</p>
      <div>
        <Button variant="destructive" size="sm" onClick={() => setLeaving(true)}>
          Leave this cortel
        </Button>
      </div>
      <TypedConfirm
        open={leaving}
        onOpenChange={setLeaving}
        title={`Leave ${name}?`}
        body={`You lose access to ${name}. Your AI tools in this cortel stop working. An owner can invite you back.`}
        action="Leave"
        onConfirm={() => {
          setLeaving(false);
          // The controller says whether it worked: "You left …", or why not.
          void cortel.leaveCortel();
        }}
      />
    </div>
  );
}
