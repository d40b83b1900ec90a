import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ApiClient } from '../../api/client';
import type { SpeechSocket } from '../recording/speech-socket';
import { DROPPED, END_WAIT_MS, START_FAILED, dictationChoice, startDictation } from './dictation';

describe('the language and mode of dictation', () => {
  it.each([
    [null, 'auto', 'transcribe'],
    [{ voiceLanguage: 'hi-IN', voiceScript: 'native' }, 'hi-IN', 'transcribe'],
    [{ voiceLanguage: 'od-IN', voiceScript: 'latin' }, 'or-IN', 'translit'],
    [{ voiceLanguage: 'fr-FR', voiceScript: 'english' }, 'auto', 'translate'],
    [{ voiceLanguage: 'ta-IN', voiceScript: 'klingon' }, 'ta-IN', 'transcribe'],
  ])('%j gives %s and %s', (settings, language, mode) => {
    expect(dictationChoice(settings)).toEqual({ language, mode });
  });
});

/** A socket a test speaks for: it opens when told, and keeps what the page sent. */
function fakeSocket() {
  const sent: unknown[] = [];
  let address = '';
  const socket: SpeechSocket & { state: number } = {
    state: 0,
    get readyState() {
      return this.state;
    },
    send: (text) => void sent.push(JSON.parse(text)),
    close: () => {
      if (socket.state === 3) return;
      socket.state = 3;
      socket.onclose?.({});
    },
    onopen: null,
    onmessage: null,
    onerror: null,
    onclose: null,
  };
  return {
    sent,
    socket,
    address: () => address,
    make: (given: string) => {
      address = given;
      return socket;
    },
    open: () => {
      socket.state = 1;
      socket.onopen?.({});
    },
    say: (message: object) => socket.onmessage?.({ data: JSON.stringify(message) }),
    closeFromService: () => {
      socket.state = 3;
      socket.onclose?.({});
    },
  };
}

const client = (ticket: () => unknown) => ({ call: vi.fn(async () => ticket()) }) as unknown as ApiClient;
const ticket = { ticket: 't1', url: 'ws://127.0.0.1:9/v1/voice/live?ticket=t1', expiresAt: '2026-01-01T00:00:00Z' };

afterEach(() => vi.useRealTimers());

describe('the dictation socket', () => {
  it('opens on the ticket’s address with the language and mode, sends audio only once ready, and ends with the finished words', async () => {
    const fake = fakeSocket();
    const heard: string[] = [];
    const starting = startDictation(client(() => ticket), { language: 'hi-IN', mode: 'translit' }, { onWords: (w) => heard.push(w), onEnded: () => {} }, fake.make);
    await vi.waitFor(() => expect(fake.address()).not.toBe(''));
    fake.open();
    const dictation = await starting;
    expect(fake.address()).toBe('ws://127.0.0.1:9/v1/voice/live?ticket=t1&language=hi-IN&mode=translit');
    dictation.audio('AAAA');
    dictation.audio('B'.repeat(21_336 + 8));
    expect(fake.sent).toEqual([]);
    fake.say({ event: 'ready' });
    expect(fake.sent.map((m) => (m as { audio: string }).audio.length)).toEqual([4, 21_336, 8]);
    fake.say({ event: 'transcript.partial', text: 'Lunch', language: 'en' });
    fake.say({ event: 'transcript.final', text: ' Lunch moves ', language: 'en' });
    fake.say({ event: 'transcript.partial', text: 'to noon', language: 'en' });
    fake.say('not json' as unknown as object);
    expect(heard).toEqual(['Lunch', 'Lunch moves', 'Lunch moves to noon']);
    const ending = dictation.end();
    expect(fake.sent.at(-1)).toEqual({ event: 'end' });
    fake.say({ event: 'transcript.final', text: 'to noon.', language: 'en' });
    fake.closeFromService();
    expect(await ending).toBe('Lunch moves to noon.');
  });

  it('a service that never says ready: audio waits, the end closes after the wait, and the last partial counts', async () => {
    vi.useFakeTimers();
    const fake = fakeSocket();
    const starting = startDictation(client(() => ticket), { language: 'auto', mode: 'transcribe' }, { onWords: () => {}, onEnded: () => {} }, fake.make);
    await vi.waitFor(() => expect(fake.address()).not.toBe(''));
    fake.open();
    const dictation = await starting;
    dictation.audio('AAAA');
    fake.say({ event: 'transcript.partial', text: 'half heard', language: 'en' });
    const ending = dictation.end();
    await vi.advanceTimersByTimeAsync(END_WAIT_MS - 1);
    expect(fake.socket.state).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(await ending).toBe('half heard');
    expect([fake.sent, fake.socket.state]).toEqual([[], 3]);
  });

  it('a socket that drops while listening ends it with its sentence, unless the service gave one', async () => {
    for (const [message, expected] of [[null, DROPPED], ['Too loud.', 'Too loud.']] as const) {
      const fake = fakeSocket();
      let ended = 0;
      const starting = startDictation(client(() => ticket), { language: 'auto', mode: 'transcribe' }, { onWords: () => {}, onEnded: () => ended++ }, fake.make);
      await vi.waitFor(() => expect(fake.address()).not.toBe(''));
      fake.open();
      const dictation = await starting;
      if (message) fake.say({ event: 'error', message });
      fake.closeFromService();
      expect([ended, dictation.stopMessage()]).toEqual([1, expected]);
    }
  });

  it.each([
    ['a refused ticket', () => Promise.reject(new Error('offline')), START_FAILED],
    ['an address that is not a WebSocket', () => ({ ...ticket, url: 'https://example.com/x?ticket=1' }), START_FAILED],
  ])('%s stops with the start sentence', async (_case, answer, sentence) => {
    await expect(startDictation(client(answer), { language: 'auto', mode: 'transcribe' }, { onWords: () => {}, onEnded: () => {} }, fakeSocket().make)).rejects.toThrow(sentence);
  });

  it('a socket that fails before it opens stops with the start sentence', async () => {
    const fake = fakeSocket();
    const starting = startDictation(client(() => ticket), { language: 'auto', mode: 'transcribe' }, { onWords: () => {}, onEnded: () => {} }, fake.make);
    await vi.waitFor(() => expect(fake.address()).not.toBe(''));
    fake.socket.onerror?.({});
    await expect(starting).rejects.toThrow(START_FAILED);
  });
});
