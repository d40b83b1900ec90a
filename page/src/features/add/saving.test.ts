// Saving from the chat over the app controller.
import { describe, expect, test, vi } from 'vitest';
import { useController, uuid } from '../../../tests/unit/controller-rig';

vi.mock('../../kit/toast', () => import('../../../tests/unit/toast-record'));

const { memory, controllerWith, said } = useController();

describe('saving', () => {
  test('a saved note opens the chat; undoing it deletes it in the cortel before saying so', async () => {
    const { fake, view } = controllerWith();
    const saved = { memory: memory(uuid(7)), message: 'Saved.' };
    fake.answer('saveNote', () => saved);
    fake.answer('deleteMemory', () => ({ removed: 1 }));
    await view().saveNote('ines wants the forecast in pounds');
    expect(fake.named('saveNote')[0]!.args.body).toEqual({ text: 'Ines wants the forecast in pounds' });
    expect(view().chatOpen).toBe(true);
    const entry = view().chat.find((shown) => shown.k === 'saved')!;
    await view().undoSave(entry.id);
    expect(fake.named('deleteMemory')[0]!.args.params).toEqual({ id: uuid(7) });
    expect([view().saved, view().chat, said()]).toEqual([[], [], ['Undone']]);
  });

  test('Undo deletes the note of the entry pressed; a second press while it runs does nothing', async () => {
    const { fake, view } = controllerWith();
    const notes = [uuid(11), uuid(12)];
    let taken = 0;
    fake.answer('saveNote', () => ({ memory: memory(notes[taken++]!), message: 'Saved.' }));
    const waiting: (() => void)[] = [];
    fake.answer('deleteMemory', () => new Promise((resolve) => waiting.push(() => resolve({ removed: 1 }))));
    await view().saveNote('first note');
    await view().saveNote('second note');
    const [first, second] = view().chat.filter((shown) => shown.k === 'saved');
    const pressed = view().undoSave(first!.id);
    const again = view().undoSave(first!.id);
    await vi.waitFor(() => expect(waiting.length).toBeGreaterThan(0));
    for (const finish of waiting) finish();
    await Promise.all([pressed, again]);
    expect(fake.named('deleteMemory').map((call) => call.args.params)).toEqual([{ id: uuid(11) }]);
    expect(view().saved.map((note) => note.memory.id)).toEqual([uuid(12)]);
    expect(view().chat.map((shown) => shown.id)).toEqual([second!.id]);
    expect(said()).toEqual(['Undone']);
  });

  test('an empty note is not sent', async () => {
    const { fake, view } = controllerWith();
    await view().saveNote('   ');
    expect(fake.calls).toEqual([]);
    expect(said()).toEqual(['Nothing to save yet. Say or type the note itself, like “Ines wants the forecast in pounds.”']);
  });

  test.each([
    ['Project Atlas: send the deck', 'known', { text: 'Send the deck', projectId: 'atlas' }],
    ['project atlas: send the deck', 'known', { text: 'Send the deck', projectId: 'atlas' }],
    ['Project Atlas: send the deck', 'unknown', { text: 'Project Atlas: Send the deck' }],
    ['Note down that the review moved to Friday', 'known', { text: 'The review moved to Friday' }],
  ])('%j with the project %s saves %j', async (text, known, body) => {
    const { fake, view, store } = controllerWith();
    const first = view().projects[0]!;
    const atlas = { ...first, id: uuid(31), name: 'Atlas' };
    store.set({ projects: known === 'known' ? [atlas, ...view().projects] : view().projects.filter((p) => p.name !== 'Atlas') });
    fake.answer('saveNote', () => ({ memory: memory(uuid(8)), message: 'Saved.' }));
    await view().saveNote(text);
    const expected = 'projectId' in body && body.projectId === 'atlas' ? { ...body, projectId: uuid(31) } : body;
    expect(fake.named('saveNote')[0]!.args.body).toEqual(expected);
  });

  test('“Save this to my memory” holds no note, and nothing is sent', async () => {
    const { fake, view } = controllerWith();
    await view().saveNote('Save this to my memory');
    expect(fake.calls).toEqual([]);
  });
});
