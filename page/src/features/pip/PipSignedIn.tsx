// The quick bar while someone is signed in: the bubble with the figure, and on demand the card
// with the capture status, the window in front and the ask box. The talk key opens and closes it
// and, held, speaks into the box.
import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent } from 'react';
import type { WindowText } from '../../api/records';
import { Pip } from '../../kit/figures/pip';
import { keyCaps } from '../../kit/key-label';
import { setSoundsOn } from '../../kit/sounds';
import { toast } from '../../kit/toast';
import { cx } from '../../kit/ui/cx';
import { AskBox, type VoiceHandle } from '../../domain/ask-box/AskBox';
import type { VoicePhase } from '../../domain/ask-box/voice';
import { ChatRows } from '../../domain/chat-rows/ChatRows';
import { useCortelData, useSlice } from '../../controller/controller';
import { useAppHost, useDesktopSettings, useSourcesStatus } from '../../bridge/host';
import { readAloudPlayer } from '../../domain/read-aloud';
import { DEFAULT_TALK_KEY, type PipSide } from '../../bridge/records';
import { RESTARTED } from '../../domain/recording/voice-note';
import type { ChipAction } from './chip';
import { useCloseRules } from './close-rules';
import { useFit } from './fit';
import { awake, pipMood } from './mood';
import { HOME, type Snapshot } from './PipPage';
import type { PipShell } from './pip-shell';
import { talkKey } from './talk-key';
import { noOffer, type OfferState, windowOffers } from './window-offer';
import { WindowChip } from './WindowChip';

/** A note saved from the box closes the card this long after it shows. */
export const CLOSE_AFTER_SAVE_MS = 2000;
/** Pointer travel that turns a press on the bubble into a drag. */
export const DRAG_PX = 4;
export const WAVED_KEY = 'qv.pip.waved';

export interface PipSignedInProps {
  shell: PipShell;
  onSending: (sending: boolean) => void;
  recovered: string | null;
  onRecoveredTaken: () => void;
  /** The session ended: with a snapshot the signed-out card opens at once. */
  onSignedOut: (snapshot: Snapshot | null) => void;
  openMain: (address: string) => void;
}

/** The talk key's label as the hint names it. */
function keyText(accelerator: string): string {
  return keyCaps(accelerator)?.join('+') ?? accelerator;
}

function firstWave(): boolean {
  try {
    return localStorage.getItem(WAVED_KEY) === null;
  } catch {
    return false;
  }
}

function logged(what: string) {
  return (error: unknown) => console.error(`Quillon could not ${what}`, error);
}

export function PipSignedIn({ shell, onSending, recovered, onRecoveredTaken, onSignedOut, openMain }: PipSignedInProps) {
  const { session, client } = useCortelData();
  const { ask: { chat, asking, newChat, setPrefill }, add: { saveWindow } } = useSlice('pip');
  const host = useAppHost();
  const settings = useDesktopSettings();
  const status = useSourcesStatus();
  const [open, setOpen] = useState(false);
  const openNow = useRef(false);
  const [side, setSide] = useState<PipSide>({ left: false, above: true });
  const [offer, setOffer] = useState<OfferState>(noOffer);
  const [saving, setSaving] = useState(false);
  // The talk key is held: the box listens and names the key that ends it.
  const [holding, setHolding] = useState(false);
  const [voice, setVoice] = useState<{ phase: VoicePhase; error: boolean }>({ phase: 'off', error: false });
  const [caretWanted, setCaretWanted] = useState(0);
  const [firstTime] = useState(firstWave);
  const voiceInput = useRef<VoiceHandle | null>(null);
  const root = useRef<HTMLDivElement | null>(null);
  const card = useRef<HTMLDivElement | null>(null);
  const popup = !session.flags.desktop_pip;
  const pinned = settings?.pinned === true;
  const offers = useMemo(() => windowOffers(host.window, () => openNow.current, setOffer), [host.window]);
  const player = useMemo(() => readAloudPlayer(client), [client]);
  const last = chat.at(-1);

  useEffect(() => {
    try {
      localStorage.setItem(WAVED_KEY, '1');
    } catch {
      // Storage refused: the bubble waves again next time, which is all that is lost.
    }
  }, []);

  const settingsNow = useRef(settings);
  settingsNow.current = settings;
  useEffect(() => setSoundsOn(() => settingsNow.current?.sounds !== false), []);

  useEffect(() => {
    shell.avatar(session.flags.desktop_pip).catch(logged('switch the quick bar’s bubble'));
  }, [shell, session.flags.desktop_pip]);

  const openCard = useCallback(() => {
    if (openNow.current) return;
    openNow.current = true;
    newChat();
    setOpen(true);
  }, [newChat]);

  const focus = useCallback(() => {
    shell.focus().catch(logged('focus the quick bar'));
    setCaretWanted((n) => n + 1);
  }, [shell]);

  const close = useCallback(() => {
    if (!openNow.current) return;
    openNow.current = false;
    offers.forget();
    player.stop();
    voiceInput.current?.cancel?.();
    setOpen(false);
    shell.rest().catch(logged('rest the quick bar'));
  }, [offers, player, shell]);

  // The caret goes to the end of the box's text once the box is there and no voice input covers it.
  useEffect(() => {
    if (caretWanted === 0 || !open || voice.phase !== 'off') return;
    const field = document.getElementById('qp-in');
    if (!(field instanceof HTMLTextAreaElement)) return;
    field.focus();
    field.setSelectionRange(field.value.length, field.value.length);
  }, [caretWanted, open, voice.phase]);

  const stopVoice = useCallback(() => {
    try {
      voiceInput.current?.stop?.();
    } catch (error) {
      console.error('Could not stop the voice note', error);
      toast.error('Couldn’t stop the voice note. Try again.');
    }
  }, []);

  const talkKeyLabel = keyText(settings?.talkKey || DEFAULT_TALK_KEY);
  // Named as it is drawn: the settings may come after the hold began.
  const holdHint = holding ? `Let go of ${talkKeyLabel} to finish` : undefined;
  const key = useMemo(
    () =>
      talkKey({
        isOpen: () => openNow.current,
        openAsking: () => {
          openCard();
          focus();
          void offers.ask();
        },
        close,
        focus,
        stopReading: () => void player.stop(),
        startHold: () => {
          setHolding(true);
          voiceInput.current?.start?.();
        },
        endHold: () => {
          setHolding(false);
          stopVoice();
        },
      }),
    [openCard, focus, offers, close, player, stopVoice],
  );
  useEffect(() => () => key.dispose(), [key]);

  useEffect(() => {
    const stops = [
      shell.onKey({
        key: key.key,
        open: () => {
          openCard();
          focus();
        },
      }),
      shell.onStop(stopVoice),
    ];
    return () => stops.forEach((stop) => stop());
  }, [shell, key, openCard, focus, stopVoice]);

  // A voice note read after the window came back: its words wait in the box.
  useEffect(() => {
    if (recovered === null) return;
    const heard = recovered.trim() !== '';
    if (heard) setPrefill(recovered);
    openCard();
    focus();
    toast(`${RESTARTED} ${heard ? 'What you said is in the box.' : 'No words were heard.'}`);
    onRecoveredTaken();
  }, [recovered, setPrefill, openCard, focus, onRecoveredTaken]);

  // A note saved from the box ends the errand: the card closes a moment after it shows.
  const savedNote = open && last?.k === 'saved' ? last.id : null;
  useEffect(() => {
    if (savedNote === null) return;
    const timer = setTimeout(close, CLOSE_AFTER_SAVE_MS);
    return () => clearTimeout(timer);
  }, [savedNote, close]);

  // Each logged answer is read aloud once, while the card is open and both switches are on.
  const readAloudOn = settings?.readAloud === true && session.flags.read_aloud;
  const readAlready = useRef(new Set<string>());
  const newAnswer = last?.k === 'a' && last.answer?.logged ? last.answer.id : null;
  useEffect(() => {
    if (!readAloudOn) {
      player.stop();
      return;
    }
    if (!open || newAnswer === null || readAlready.current.has(newAnswer)) return;
    readAlready.current.add(newAnswer);
    player.read(newAnswer).catch((error: unknown) => toast.error(error instanceof Error ? error.message : String(error)));
  }, [readAloudOn, open, newAnswer, player]);
  useEffect(() => () => void player.stop(), [player]);

  const readAloud = useCallback(
    (askId: string) => void player.read(askId).catch((error: unknown) => toast.error(error instanceof Error ? error.message : String(error))),
    [player],
  );

  useCloseRules({
    open,
    onEscape: () => {
      if (!player.stop()) close();
    },
    onBlur: () => {
      if (!key.held() && chat.length === 0 && !voiceInput.current?.hasWords?.()) close();
    },
  });

  // Links into the app open in the main window, which has the page; the quick bar steps aside.
  useEffect(() => {
    const onClick = (event: MouseEvent) => {
      const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
      const address = link?.getAttribute('href');
      if (!address?.startsWith('#/')) return;
      event.preventDefault();
      close();
      openMain(address);
    };
    document.addEventListener('click', onClick, true);
    return () => document.removeEventListener('click', onClick, true);
  }, [close, openMain]);

  useFit(popup ? root : card, open, shell, setSide);

  const saveShownWindow = useCallback(async () => {
    const shown = offer.offer;
    if (shown.state !== 'read') return;
    setSaving(true);
    onSending(true);
    try {
      await saveWindow({ app: shown.app, title: shown.title, url: shown.url, text: shown.text, selection: shown.selection });
    } finally {
      setSaving(false);
      onSending(false);
    }
  }, [offer.offer, onSending, saveWindow]);

  const onChip = (action: ChipAction) => {
    if (action === 'again' || action === 'read') void offers.ask('again');
    else if (action === 'once' || action === 'always') void offers.ask(action);
    else if (action === 'decline') void offers.decline();
    else if (action === 'access') void offers.allowAccess();
    else void saveShownWindow();
  };

  const attached: WindowText | undefined =
    offer.offer.state === 'read' && offer.attached && offer.offer.text.trim() !== ''
      ? { app: offer.offer.app, title: offer.offer.title, url: offer.offer.url, text: offer.offer.text }
      : undefined;

  const mood = pipMood({ open, voice: voice.phase, voiceError: voice.error, asking, last, firstTime });
  const onVoice = useCallback((phase: VoicePhase, error: string | null) => setVoice({ phase, error: error !== null }), []);

  return (
    <div
      ref={root}
      className={cx('pw', popup && 'alone', !popup && side.left && 'left', !popup && side.above && 'above')}
      data-view="Quick bar"
      onMouseDown={(event) => {
        if (popup && open && event.target === event.currentTarget) close();
      }}
    >
      {!popup && (
        <Bubble
          open={open}
          pinned={pinned}
          mood={mood}
          calm={settings?.calmMotion === true || mood === 'rest' || mood === 'idle'}
          level={() => voiceInput.current?.level?.() ?? 0}
          onDrag={() => void shell.drag().catch(logged('move the quick bar'))}
          onToggle={() => {
            if (openNow.current) close();
            else {
              openCard();
              focus();
            }
          }}
        />
      )}
      {open && (
        <div ref={card} className="pw-card">
          {status && status.sentence !== '' && <p className="pw-status small muted">{status.sentence}</p>}
          <WindowChip offer={offer.offer} attached={offer.attached} busy={offer.busy} saving={saving} onToggle={offers.toggleAttached} onAction={onChip} />
          <AskBox
            id="qp"
            bar
            takesPrefill
            voice={voiceInput}
            onVoice={onVoice}
            listeningHint={holdHint}
            shown={attached}
            onSending={onSending}
            onSignedOut={() => onSignedOut({ cut: true, keyboard: document.hasFocus() })}
          >
            {chat.length > 0 && (
              <ChatRows
                readAloud={readAloud}
                onSignIn={() => {
                  close();
                  openMain(HOME);
                  onSignedOut(null);
                }}
              />
            )}
          </AskBox>
        </div>
      )}
    </div>
  );
}

interface BubbleProps {
  open: boolean;
  pinned: boolean;
  mood: ReturnType<typeof pipMood>;
  calm: boolean;
  level: () => number;
  onDrag: () => void;
  onToggle: () => void;
}

/** The bubble: a click toggles the card; a press that travels moves the panel unless pinned. */
function Bubble({ open, pinned, mood, calm, level, onDrag, onToggle }: BubbleProps) {
  const press = useRef<{ x: number; y: number; dragged: boolean } | null>(null);
  const dragged = useRef(false);
  const onPointerDown = (event: PointerEvent) => {
    press.current = { x: event.clientX, y: event.clientY, dragged: false };
    dragged.current = false;
  };
  const onPointerMove = (event: PointerEvent) => {
    const at = press.current;
    if (!at || at.dragged || pinned) return;
    if (Math.hypot(event.clientX - at.x, event.clientY - at.y) < DRAG_PX) return;
    at.dragged = true;
    dragged.current = true;
    onDrag();
  };
  const ring = awake(mood);
  return (
    <button
      type="button"
      className="pw-bubble"
      aria-label="Pip"
      aria-expanded={open}
      title={pinned ? undefined : 'Drag to move Pip'}
      data-awake={ring || undefined}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={() => (press.current = null)}
      onClick={() => {
        if (dragged.current) {
          dragged.current = false;
          return;
        }
        onToggle();
      }}
    >
      <Pip size={64} mood={mood} ring={ring} level={level} calm={calm} />
    </button>
  );
}
