// "About you" (or "About the company"): the page every AI tool reads first, edited in place. The
// page shows each section without its citation marks, but what is edited and saved is the section
// as stored, marks and all, so saving never strips them.
import { useLayoutEffect, useRef, useState } from 'react';
import type { BookSection } from '../../api/records';
import { AnswerText } from '../../kit/answer';
import { useLoad } from '../../kit/load';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { Sheet, SheetContent, SheetDescription, SheetTitle } from '../../kit/ui/dialog';
import { Loaded, failureText } from './parts';
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

const SAVED = 'Saved. Your AI tools see the new version now.';
const noCite = () => null;

export function AboutTab({ client, company, session }: SettingsTabProps) {
  const book = useLoad(() => client.call('getBook'), [client]);
  const title = company ? 'About the company' : 'About you';
  // "Read {n} times this week." is left out: nothing counts the reads.
  const lead = `${company ? `How ${session.cortel.name} works, in one place.` : 'Who you are and how you work, in one place.'} Every AI tool reads this first.`;
  return (
    <TabPage title={title} lead={lead}>
      <Loaded load={book}>{(data) => <Sections initial={data.sections} client={client} />}</Loaded>
    </TabPage>
  );
}

function Sections({ initial, client }: { initial: BookSection[]; client: SettingsTabProps['client'] }) {
  const [sections, setSections] = useState(initial);
  const [drafts, setDrafts] = useState<Record<string, string> | null>(null);
  const [saving, setSaving] = useState(false);
  const first = useRef<HTMLTextAreaElement>(null);

  function edit() {
    setDrafts(Object.fromEntries(sections.map((section) => [section.id, section.body])));
    requestAnimationFrame(() => first.current?.focus());
  }

  async function done() {
    if (!drafts) return;
    setSaving(true);
    const results = await Promise.allSettled(
      sections.map((section) => client.call('updateBookSection', { params: { id: section.id }, body: { body: drafts[section.id] ?? section.body } })),
    );
    setSaving(false);
    const saved = new Map(results.flatMap((result) => (result.status === 'fulfilled' ? [[result.value.section.id, result.value.section] as const] : [])));
    setSections((current) => current.map((section) => saved.get(section.id) ?? section));
    const failed = results.find((result) => result.status === 'rejected');
    if (failed) {
      // What did not save stays in the editor, to be saved again.
      console.error('Quillon could not save a section', failed.reason);
      toast.error(failureText(failed.reason));
      return;
    }
    setDrafts(null);
    toast.success(SAVED);
  }

  return (
    <>
      <div className="settings-strip">
        {drafts ? (
          <Button size="sm" disabled={saving} onClick={() => void done()}>
            Done
          </Button>
        ) : (
          <Button size="sm" variant="outline" onClick={edit}>
            Edit
          </Button>
        )}
        <Button size="sm" variant="ghost" onClick={() => toast('Showing earlier versions')}>
          Earlier versions
        </Button>
      </div>
      {sections.map((section, index) => (
        <section key={section.id} className="settings-section" data-section={section.slug}>
          <h3>{section.title}</h3>
          {drafts ? (
            <textarea
              ref={index === 0 ? first : undefined}
              className="field"
              aria-label={section.title}
              rows={6}
              value={drafts[section.id] ?? ''}
              onChange={(event) => setDrafts({ ...drafts, [section.id]: event.target.value })}
            />
          ) : (
            <SectionBody section={section} />
          )}
          <p className="settings-note">Last edited by {section.editedLabel}</p>
        </section>
      ))}
    </>
  );
}

function SectionBody({ section }: { section: BookSection }) {
  const box = useRef<HTMLDivElement>(null);
  const [taller, setTaller] = useState(false);
  const [open, setOpen] = useState(false);
  useLayoutEffect(() => {
    const element = box.current;
    if (element) setTaller(element.scrollHeight > element.clientHeight + 1);
  }, [section.body]);
  return (
    <>
      <div ref={box} className="settings-about-body">
        <AnswerText text={section.body} cite={noCite} />
      </div>
      {taller && (
        <Button variant="link" size="xs" aria-label={`Read more of ${section.title}`} onClick={() => setOpen(true)}>
          Read more…
        </Button>
      )}
      <Sheet open={open} onOpenChange={setOpen}>
        <SheetContent className="settings-sheet">
          <SheetTitle>{section.title}</SheetTitle>
          <SheetDescription className="sr">The full text of this section.</SheetDescription>
          <AnswerText text={section.body} cite={noCite} />
          <p className="settings-note">Last edited by {section.editedLabel}</p>
        </SheetContent>
      </Sheet>
    </>
  );
}
