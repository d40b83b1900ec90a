// The ask box's state: its text and what it reads as, the project picked with "@", the voice
// input, and what Enter, the other key and the buttons do with the text.
import { useCallback, useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import type { Project } from '../../api/records';
import { ApiError } from '../../api/client';
import { play } from '../../kit/sounds';
import { toast } from '../../kit/toast';
import { useDomain } from '../slices';
import { saveFailureText } from '../../controller/failures';
import { useAppHost, useDesktopSettings, useTalkKeyRefusal } from '../../bridge/host';
import { mainLabel, noteBack, otherAction, otherKey, readBox, typedAfter, withWords, type BoxKind } from './box-kind';
import { dictationChoice } from './dictation';
import type { TextKind } from './intent';
import { type Mention, mentionAt, pickProject, projectsMatching, stillNamed } from './mention';
import { useVoiceInput } from './voice';
import type { AskBoxProps } from './AskBox';

export const LATE_WORDS_TOAST = 'Your voice note is read. What you said is in the box.';
const TEXT_MAX_HEIGHT = 160;

interface Picked {
  id: string;
  name: string;
}

export type AskBoxState = ReturnType<typeof useAskBox>;

export function useAskBox(props: AskBoxProps) {
  const { id, bar = false } = props;
  const controller = useDomain();
  const { session, projects, asking, prefill, setPrefill, onLateWords } = controller;
  const host = useAppHost();
  const settings = useDesktopSettings();
  const talkKeyRefusal = useTalkKeyRefusal();
  const [text, setText] = useState('');
  const [override, setOverride] = useState<TextKind | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [noConfirm, setNoConfirm] = useState<string | null>(null);
  const [picked, setPicked] = useState<Picked | null>(null);
  const [mention, setMention] = useState<Mention | null>(null);
  const [choice, setChoice] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [fromVoice, setFromVoice] = useState(false);
  const field = useRef<HTMLTextAreaElement | null>(null);
  const mic = useRef<HTMLButtonElement | null>(null);
  const present = useRef(true);
  const textNow = useRef(text);
  textNow.current = text;
  const listId = useId();

  /** Puts the caret at the end of the text once the box has drawn it. */
  const focusAtEnd = useCallback(() => {
    setTimeout(() => {
      const box = field.current;
      if (!box) return;
      box.focus();
      box.setSelectionRange(box.value.length, box.value.length);
    }, 0);
  }, []);

  const putWords = useCallback((words: string) => {
    setText((current) => withWords(current, words));
    setFromVoice(true);
    setOverride(null);
    focusAtEnd();
  }, [focusAtEnd]);

  const voice = useVoiceInput({
    client: controller.client,
    capture: host.capture,
    liveDictation: session.flags.live_dictation,
    choice: dictationChoice(settings),
    cortelId: session.cortel.id,
    controls: controller.recordingControls,
    keepNote: (note) => void controller.keepNote(note),
    keepWords: controller.keepWords,
    onWords: putWords,
  });
  const phase = voice.state.phase;
  const voiceActive = phase !== 'off';
  const listening = phase === 'listening' || phase === 'starting' || phase === 'reading';

  useEffect(() => {
    present.current = true;
    return () => {
      present.current = false;
    };
  }, []);

  const { onVoice } = props;
  useEffect(() => onVoice?.(phase, voice.state.error), [onVoice, phase, voice.state.error]);

  useEffect(() => {
    if (!props.voice) return;
    props.voice.current = {
      start: voice.start,
      stop: voice.stop,
      cancel: voice.cancel,
      level: voice.level,
      hasWords: () => textNow.current.trim() !== '' || voice.state.words.trim() !== '',
    };
  });

  // Recovered voice-note words and a stopped question wait in `prefill` for the box that takes them.
  const takesPrefill = props.takesPrefill ?? id === 'box';
  useEffect(() => {
    if (!takesPrefill || prefill === null) return;
    setText(prefill);
    setPrefill(null);
    setOverride(null);
    focusAtEnd();
  }, [takesPrefill, prefill, setPrefill, focusAtEnd]);

  useEffect(
    () =>
      onLateWords((words) => {
        putWords(words);
        toast(LATE_WORDS_TOAST);
      }),
    [onLateWords, putWords],
  );

  useEffect(() => {
    if (phase === 'listening' || phase === 'starting') mic.current?.focus();
  }, [phase]);

  // A question cut off by the end of the session is told once, as a refused save is.
  const { onSignedOut } = props;
  const toldSignedOut = useRef<number | null>(null);
  const last = controller.chat.at(-1);
  useEffect(() => {
    if (!onSignedOut || last?.k !== 'a' || !last.signedOut || toldSignedOut.current === last.id) return;
    toldSignedOut.current = last.id;
    onSignedOut();
  }, [onSignedOut, last]);

  useEffect(() => {
    const box = field.current;
    if (!box) return;
    box.style.height = 'auto';
    box.style.height = `${Math.min(box.scrollHeight, TEXT_MAX_HEIGHT)}px`;
  }, [text]);

  const reading = useMemo(() => readBox(text, override), [text, override]);
  const { kind, note } = reading;
  const project = picked && stillNamed(text, picked.name) ? picked : null;
  const matches = mention ? projectsMatching(projects, mention.query) : [];
  const listOpen = mention !== null && (matches.length > 0 || !/\s/.test(mention.query));
  const sending = saving || asking;
  const other = otherAction(kind);
  const keys = otherKey(host.platform);
  const main = mainLabel(kind, bar);
  const emptyNote = kind === 'save' && note?.check === 'empty';
  const mainDisabled = kind === null || sending || voiceActive || emptyNote;

  const changeText = (next: string, caret: number) => {
    setText(next);
    setError(null);
    if (next.trim() === '') setFromVoice(false);
    const found = mentionAt(next, caret);
    setMention(found);
    setChoice(0);
  };

  const focusEnd = () =>
    setTimeout(() => {
      field.current?.focus();
    }, 0);

  const reset = () => {
    setOverride(null);
    setConfirming(null);
    setNoConfirm(null);
    setPicked(null);
    setMention(null);
    setFromVoice(false);
  };

  async function save(whole: string, voiced: boolean, projectId: string | undefined) {
    setSaving(true);
    props.onSending?.(true);
    try {
      await controller.saveNote(whole, voiced, projectId);
      play('saved');
      if (!present.current) return;
      const left = typedAfter(textNow.current, whole);
      setText(left);
      reset();
      if (left.trim() === '') props.onSent?.();
    } catch (failure) {
      console.error('Quillon could not save a note', failure);
      if (failure instanceof ApiError && failure.status === 401 && props.onSignedOut) {
        props.onSignedOut();
        return;
      }
      play('error');
      if (!present.current) {
        setPrefill(whole);
        toast.error(saveFailureText(failure));
        return;
      }
      const typed = typedAfter(textNow.current, whole);
      const back = noteBack(whole, typed === textNow.current && textNow.current.trim() === whole ? '' : typed);
      setText(back);
      setNoConfirm(back.trim());
      setError(saveFailureText(failure));
    } finally {
      if (present.current) setSaving(false);
      props.onSending?.(false);
    }
  }

  function send(forced?: TextKind) {
    const whole = text.trim();
    if (whole === '') return;
    const reading = forced && kind !== 'link' ? readBox(text, forced) : { kind, note };
    const sendKind: BoxKind | null = reading.kind;
    if (sendKind === null || sending || voiceActive) return;
    if (sendKind === 'save' && reading.note?.check === 'empty') return;
    if (sendKind === 'save' && reading.note?.check === 'short' && !forced && override === null && noConfirm !== whole) {
      if (confirming !== whole) {
        setConfirming(whole);
        return;
      }
    }
    setError(null);
    play('send');
    if (sendKind === 'save') {
      void save(whole, fromVoice, project?.id);
      return;
    }
    setText('');
    reset();
    props.onSent?.();
    if (sendKind === 'link') {
      void controller.ingestLink(whole);
      return;
    }
    if (props.onAsk) {
      props.onAsk(whole);
      return;
    }
    props.onSending?.(true);
    void controller
      .ask(whole, undefined, props.shown, undefined, props.unkept ? { keep: false } : undefined)
      .finally(() => props.onSending?.(false));
  }

  function pick(chosen: Project) {
    const box = field.current;
    if (!mention || !box) return;
    const next = pickProject(text, mention, box.selectionStart ?? text.length, chosen.name);
    setText(next.text);
    setPicked({ id: chosen.id, name: chosen.name });
    setMention(null);
    setTimeout(() => {
      box.focus();
      box.setSelectionRange(next.caret, next.caret);
    }, 0);
  }

  function insertAt() {
    const box = field.current;
    if (!box) return;
    const caret = box.selectionStart ?? text.length;
    const before = text.slice(0, caret);
    const insert = before === '' || /\s$/.test(before) ? '@' : ' @';
    const next = before + insert + text.slice(caret);
    changeText(next, caret + insert.length);
    setTimeout(() => {
      box.focus();
      box.setSelectionRange(caret + insert.length, caret + insert.length);
    }, 0);
  }

  function onKeyDown(event: KeyboardEvent<HTMLTextAreaElement>) {
    if (listOpen) {
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const step = event.key === 'ArrowDown' ? 1 : -1;
        if (matches.length > 0) setChoice((current) => (current + step + matches.length) % matches.length);
        return;
      }
      if ((event.key === 'Enter' || event.key === 'Tab') && matches[choice]) {
        event.preventDefault();
        pick(matches[choice]!);
        return;
      }
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        setMention(null);
        return;
      }
    }
    if (event.key === 'Escape' && asking) {
      event.preventDefault();
      event.stopPropagation();
      controller.stopAsk();
      return;
    }
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      const held = host.platform === 'mac' ? event.metaKey : event.ctrlKey;
      if (held && other) send(other.to);
      else send();
    }
  }

  function onVoiceKey(event: KeyboardEvent) {
    if (!listening) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      voice.stop();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      voice.cancel();
    }
  }


  return {
    controller, session, projects, asking, host, settings, talkKeyRefusal,
    text, note, kind, project, mention, matches, listOpen, choice, confirming, error, sending,
    other, keys, main, emptyNote, mainDisabled,
    field, mic, listId, voice, phase, listening,
    changeText, send, pick, insertAt, onKeyDown, onVoiceKey, closeList: () => setMention(null),
    switchTo: (to: TextKind) => {
      setOverride(to);
      focusEnd();
    },
  };
}
