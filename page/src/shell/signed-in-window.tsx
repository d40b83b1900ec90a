// The signed-in window behind the session gate: the person's cortel and the shell it chooses.
// Its code loads apart from the window's first view (see app-root).
import type { ApiClient } from '../api/client';
import { ClassicShell } from './classic-shell';
import { openConnectWindow } from '../domain/connect-kit';
import { useCortelData } from '../controller/controller';
import { CortelProvider } from './cortel';
import type { CortelData } from '../controller/loader';
import { slots } from './features';

const { ChatFirstShell } = slots;

interface SignedInWindowProps {
  client: ApiClient;
  /** The cortel's data, already asked for while this code loaded. */
  first?: Promise<CortelData>;
  productName: string;
  surface: string;
  onboardingHref: string;
}

export function SignedInWindow({ client, first, ...shell }: SignedInWindowProps) {
  return (
    <CortelProvider client={client} openSignIn={openConnectWindow} {...(first ? { first } : {})}>
      <ShellChoice {...shell} />
    </CortelProvider>
  );
}

function ShellChoice(props: { productName: string; surface: string; onboardingHref: string }) {
  const { session } = useCortelData();
  if (session.flags.chat_shell) return <ChatFirstShell key={session.cortel.id} productName={props.productName} surface={props.surface} />;
  return <ClassicShell {...props} />;
}
