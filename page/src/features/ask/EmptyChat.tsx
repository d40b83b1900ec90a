// The chat before anything was asked: what it is for and a few questions to start with.
import { Logo } from '../../kit/mark';
import { Button } from '../../kit/ui/button';
import { useCortelData, useSlice } from '../../controller/controller';
import { suggestions } from './suggestions';

export function EmptyChat({ onAdd }: { onAdd: () => void }) {
  const { projects, today } = useCortelData();
  const { ask } = useSlice('ask');
  const offered = suggestions(projects, today.comingUp);
  return (
    <div className="empty-chat">
      <Logo size={32} />
      <p className="small muted">Ask about anything you saved, or type a note and it is saved. Every answer shows where it came from.</p>
      <p className="section-label">Try</p>
      <div className="follow-ups">
        {offered.map((question) => (
          <Button key={question} variant="outline" size="xs" onClick={() => void ask(question)}>
            {question}
          </Button>
        ))}
      </div>
      <Button variant="link" size="xs" onClick={onAdd}>
        Upload a document, paste a link or connect an app
      </Button>
    </div>
  );
}
