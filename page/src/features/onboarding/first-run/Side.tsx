// The card beside the drawing: why a step asks, the draft it makes, or what comes next.
import type { Memory } from '../../../api/records';
import { KeyLabel } from '../../../kit/key-label';
import { DEFAULT_TALK_KEY } from '../../../bridge/records';
import { useAppHost, useDesktopSettings, useTalkKeyState } from '../../../bridge/host';

/** The key that opens the box from any app: on the desktop the talk key the program holds, and
 * none when the desktop refused it (another app holds it) until another is chosen; elsewhere the
 * key the app starts with. Nothing while the desktop has not said yet. */
function FromAnyApp() {
  const adapter = useAppHost().settings;
  const settings = useDesktopSettings();
  const state = useTalkKeyState();
  if (!adapter) return <> On a computer, <KeyLabel accelerator={DEFAULT_TALK_KEY} /> opens the box from any app.</>;
  if (settings === null || (adapter.talkKeyState && state === null)) return null;
  if (state?.refusal || settings.talkKey.trim() === '') {
    return <> On this computer, choose a talking key in Settings › Desktop to open the box from any app.</>;
  }
  return <> On this computer, <KeyLabel accelerator={settings.talkKey} /> opens the box from any app.</>;
}

export function Side({ stage, picked, answers, things, tool }: { stage: string; picked: number; answers: string[]; things: Memory[]; tool: string }) {
  const fill = (text: string | undefined) => (text && text.trim() !== '' ? text : <span className="muted">Fills in as you type</span>);
  if (stage === 'tools') {
    return (
      <section className="side-card">
        <h2>Why we ask</h2>
        <p>So the next steps only show what you use. Nothing is ticked for you.</p>
        <p className="side-count">{picked} picked</p>
      </section>
    );
  }
  if (stage === 'about') {
    const working = (answers[1] ?? '').split(',').map((part) => part.trim()).filter((part) => part !== '');
    return (
      <section className="side-card">
        <h2>About you, first draft</h2>
        <h3>Who I am</h3>
        <p>{fill(answers[0])}</p>
        <h3>Working on</h3>
        {working.length > 0 ? (
          <ul>
            {working.map((part) => (
              <li key={part}>{part}</li>
            ))}
          </ul>
        ) : (
          <p>{fill('')}</p>
        )}
        <h3>Rules for AI</h3>
        <p>{fill(answers[2])}</p>
      </section>
    );
  }
  if (stage === 'bring' && things.length > 0) {
    return (
      <section className="side-card">
        <h2>First things saved</h2>
        <ul>
          {things.map((thing) => (
            <li key={thing.id}>{thing.text}</li>
          ))}
        </ul>
      </section>
    );
  }
  if (stage === 'connect') {
    return (
      <>
        <section className="side-card">
          <h2>Keep this page open</h2>
          <p>Do each step in {tool}, then come back here and click Next.</p>
        </section>
        <section className="side-card">
          <h2>Then on your phone</h2>
          <p>
            Install the app to save notes and record lectures on the go.
            <FromAnyApp />
          </p>
        </section>
      </>
    );
  }
  return (
    <>
      <section className="side-card">
        <h2>What you’ll have in 10 minutes</h2>
        <ul>
          <li>A cortel with your first notes</li>
          <li>The start of “About you”</li>
          <li>ChatGPT or Claude connected and tested</li>
        </ul>
      </section>
      <p className="small muted">Your data is encrypted, never used to train AI models, and you can export or delete it any time.</p>
    </>
  );
}
