// The sheet that records a meeting, and the recording bar while it records or turns into notes.
// It opens when the recording state asks for it; it also finishes, once per appearance, what an
// earlier run left on disk and what the desktop still records after a reload.
import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { ApiError } from '../../api/client';
import type { Meeting } from '../../api/records';
import { resumableUpload } from '../../api/upload';
import { UPLOAD_FAILED } from '../../api/unfinished';
import { RecordingDot } from '../../kit/recording-dot';
import { onTick } from '../../kit/ticker';
import { TickingText } from '../../kit/ticking-text';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { Sheet, SheetContent, SheetDescription, SheetTitle } from '../../kit/ui/dialog';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '../../kit/ui/select';
import { Switch } from '../../kit/ui/toggle';
import { useCortelData, useSlice } from '../../controller/controller';
import { useAppHost } from '../../bridge/host';
import { followIntoNotes, type RecordingReports } from '../../domain/recording/follow';
import { useLiveFact, useLiveText } from '../../domain/recording/live-hub';
import { idleRec, type RecState } from '../../domain/recording/slice';
import { recoverAgain } from '../../domain/recording/recover-again';
import { goTo } from '../../kit/router';
import {
  elapsedMs, elapsedText, listening, makeRecorder, meterOf, silenceMessage, type Recorder,
} from './recorder';
import './meetings.css';

const NO_PROJECT = 'none';
const LIVE_LINE =
  'Show the transcript live. What’s said goes to our speech service as you talk; the live text isn’t saved — the notes and transcript are made after you stop.';
const CONSENT = 'Everyone in this meeting knows I’m recording and is fine with it.';

/** Whether the silence warning of the running meeting is due. It follows the level on the ticks
 * and draws the bar again only when the answer changes. */
function useSilence(recorder: Recorder, rec: RecState): boolean {
  const [silent, setSilent] = useState(false);
  const sampling = rec.phase === 'on' && !rec.paused;
  const recordingId = rec.recordingId;
  const recNow = useRef(rec);
  recNow.current = rec;
  const [follow, setFollow] = useState(() => listening());
  useEffect(() => {
    setFollow(() => listening());
    setSilent(false);
  }, [recordingId]);
  useEffect(() => {
    if (!sampling) return;
    return onTick((now) => {
      const level = recorder.level();
      if (level) setSilent(follow(level(), elapsedMs(recNow.current, now)).silent);
    });
  }, [recorder, sampling, follow]);
  return silent;
}

/** The level meter, moving on the ticks by itself while `sampling`; it holds still otherwise. The
 * bar is a scaled box, so a new level neither lays out nor draws anything around it. */
function LevelMeter({ level, sampling }: { level: () => number; sampling: boolean }) {
  const [meter, setMeter] = useState(0);
  // In hundredths, as it is drawn: a level that moves less draws nothing.
  useEffect(() => (sampling ? onTick(() => setMeter(Math.round(meterOf(level()) * 100) / 100)) : undefined), [level, sampling]);
  return (
    <span className="rec-meter" role="meter" aria-label="Sound level" aria-valuemin={0} aria-valuemax={1} aria-valuenow={meter}>
      <span style={{ transform: `scaleX(${meter})` }} />
    </span>
  );
}

export function RecorderSheet({ surface }: { surface: string }) {
  const { client, session, projects } = useCortelData();
  const host = useAppHost();
  const liveText = useLiveText();
  const {
    addLiveNote: keepNote,
    ask: { setPrefill, setChatOpen },
    recording: { rec, setRec, recordingControls },
  } = useSlice('meetings');
  /** A meeting's note came: its live text, if it was this meeting's, ends, and the note is kept. */
  const addLiveNote = (note: Meeting) => {
    liveText.noteArrived(note.recordingId);
    keepNote(note);
  };
  const capture = host.capture;
  const liveAvailable = session.flags.live_meeting_transcript && capture?.liveAudio === true;
  const [progress, setProgress] = useState('');
  const [uploading, setUploading] = useState<number | null>(null);
  const recNow = useRef(rec);
  recNow.current = rec;
  const cortelId = session.cortel.id;
  const cortelNow = useRef(cortelId);
  cortelNow.current = cortelId;

  const toAskBox = (text: string) => {
    setPrefill(text);
    setChatOpen(true);
  };
  const [recorder] = useState<Recorder | null>(() => {
    if (!capture) return null;
    const reports: RecordingReports = {
      clearBar: (id) => setRec((current) => (current.recordingId === id ? idleRec : current)),
      progress: setProgress,
      addLiveNote,
      otherOpen: (id) => recNow.current.recordingId !== null && recNow.current.recordingId !== id,
      viewPresent: () => made.present(),
      go: goTo,
    };
    const made = makeRecorder({
      client,
      capture,
      cortelId: () => cortelNow.current,
      rec: () => recNow.current,
      setRec,
      controls: recordingControls,
      live: liveText,
      liveAvailable,
      reports,
      notify: (text, error) => (error ? toast.error(text) : toast(text)),
      toAskBox,
      ...(host.deviceId ? { deviceId: host.deviceId } : {}),
    });
    return made;
  });

  const pickedUp = useRef(false);
  useEffect(() => {
    if (!recorder) return;
    recorder.enter();
    if (!pickedUp.current) {
      pickedUp.current = true;
      recorder.pickUp().catch((error: unknown) => console.error('Could not pick up the recordings that were running', error));
    }
    return () => recorder.leave();
  }, [recorder]);

  const userId = session.user.id;
  const { recover, kept } = host;
  useEffect(() => {
    if (!recover) return;
    const stop = new AbortController();
    // Tried again while something is left, for as long as this person is signed in here.
    const words = (text: string) => {
      toAskBox(text);
      return true;
    };
    void recoverAgain({ recover, waiting: kept?.waiting ?? (async () => 0) }, { userId, id: cortelId }, stop.signal, words);
    return () => stop.abort();
    // The Ask box setters are the controller's own and never change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [recover, kept, userId, cortelId]);

  const upload = async (file: File) => {
    setRec((current) => ({ ...current, phase: 'processing' }));
    setUploading(0);
    let job;
    try {
      job = await resumableUpload(client, { file, kind: 'recording' }, {
        onProgress: (loaded, total) => {
          const percent = total > 0 ? Math.min(100, Math.floor((loaded / total) * 100)) : 0;
          setUploading((shown) => (shown === percent ? shown : percent));
        },
      });
    } catch (error) {
      setUploading(null);
      setRec(() => idleRec);
      toast.error(error instanceof ApiError ? (error.refusal ?? UPLOAD_FAILED) : UPLOAD_FAILED);
      return;
    }
    setUploading(null);
    if (!job.recordingId) {
      setRec(() => idleRec);
      toast.error(UPLOAD_FAILED);
      return;
    }
    const recordingId = job.recordingId;
    setRec((current) => ({ ...current, recordingId }));
    await followIntoNotes(client, recordingId, true, {
      clearBar: () => setRec(() => idleRec),
      progress: setProgress,
      addLiveNote,
      otherOpen: () => false,
      viewPresent: () => true,
      go: goTo,
    }).catch((error: unknown) => {
      console.error('Could not follow the uploaded recording into notes', error);
      setRec(() => idleRec);
    });
  };

  return (
    <>
      <Sheet open={rec.phase === 'asking'} onOpenChange={(open) => !open && setRec((current) => ({ ...current, phase: 'idle' }))}>
        <SheetContent className="recorder-sheet" data-surface={surface}>
          {rec.phase === 'asking' && (
            <AskSheet
              recorder={recorder}
              liveAvailable={liveAvailable}
              projects={session.flags.live_meeting_transcript ? projects : []}
              platform={host.platform ?? 'mac'}
              cancel={() => setRec((current) => ({ ...current, phase: 'idle' }))}
              upload={(file) => void upload(file)}
            />
          )}
        </SheetContent>
      </Sheet>
      {rec.phase === 'processing' && <ProcessingBar progress={progress} uploading={uploading} />}
      {rec.phase === 'on' && recorder && (
        <RecordingBar recorder={recorder} rec={rec} setRec={setRec} platform={host.platform ?? 'mac'} />
      )}
    </>
  );
}

interface AskSheetProps {
  recorder: Recorder | null;
  liveAvailable: boolean;
  projects: { id: string; name: string }[];
  platform: 'mac' | 'windows' | 'linux';
  cancel: () => void;
  upload: (file: File) => void;
}

function AskSheet({ recorder, liveAvailable, projects, platform, cancel, upload }: AskSheetProps) {
  // The sheet's content is made afresh each time it opens: no project, live text on.
  const [projectId, setProjectId] = useState(NO_PROJECT);
  const [live, setLive] = useState(true);
  const [consent, setConsent] = useState(false);
  const [starting, setStarting] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  const start = async () => {
    if (!recorder) return;
    setStarting(true);
    const started = await recorder.start({ projectId: projectId === NO_PROJECT ? null : projectId, live });
    setStarting(false);
    if (started) setConsent(false);
  };
  const chosen = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (file) upload(file);
  };

  return (
    <div className="stack recorder">
      <SheetTitle>Record a meeting</SheetTitle>
      <SheetDescription>
        The desktop app records your microphone and the sound from your computer, so it works with{' '}
        <span className="rec-apps">
          <span className="tag">Google Meet</span> <span className="tag">Zoom</span> <span className="tag">Teams</span>
        </span>{' '}
        or a lecture.
      </SheetDescription>
      <p className="muted">No bot joins the call.</p>
      <ul className="rec-points">
        <li>A red dot shows the whole time you are recording.</li>
        <li>You get a message to tell others, in one tap.</li>
        {platform === 'windows' && <li>If your PC blocks the microphone, allow it in Windows Settings → Privacy &amp; security → Microphone.</li>}
      </ul>
      {projects.length > 0 && (
        <label className="stack rec-project">
          <span className="section-label">Save it to a project</span>
          <Select value={projectId} onValueChange={setProjectId}>
            <SelectTrigger aria-label="Save it to a project">
              <SelectValue />
            </SelectTrigger>
            <SelectContent>
              <SelectItem value={NO_PROJECT}>No project</SelectItem>
              {projects.map((project) => (
                <SelectItem key={project.id} value={project.id}>
                  {project.name}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        </label>
      )}
      {liveAvailable && (
        <div className="row rec-live-choice">
          <Switch id="rec-live" checked={live} onCheckedChange={setLive} aria-label="Live transcript" />
          <label htmlFor="rec-live" className="stack">
            <span>Live transcript</span>
            <span className="muted small">{LIVE_LINE}</span>
          </label>
        </div>
      )}
      <label className="row rec-consent">
        <input type="checkbox" checked={consent} onChange={(event) => setConsent(event.target.checked)} />
        <span>{CONSENT}</span>
      </label>
      <div className="row wrap">
        <Button disabled={!consent || starting || !recorder} onClick={() => void start()}>
          Start recording
        </Button>
        <Button variant="outline" onClick={cancel}>
          Cancel
        </Button>
        <Button variant="ghost" onClick={() => fileInput.current?.click()}>
          Upload a recording
        </Button>
        <input ref={fileInput} type="file" accept="audio/*,video/*" hidden onChange={chosen} aria-label="Upload a recording" />
      </div>
    </div>
  );
}

function ProcessingBar({ progress, uploading }: { progress: string; uploading: number | null }) {
  return (
    <div className="rec-bar" role="status" data-phase="processing">
      {uploading !== null ? (
        <>
          <strong>Uploading your recording</strong>
          <span className="muted">{uploading}%</span>
        </>
      ) : (
        <>
          <strong>Turning your recording into notes</strong>
          <span className="muted">{progress ? `${progress}. You can keep working.` : 'Ready in about 2 minutes. You can keep working.'}</span>
        </>
      )}
    </div>
  );
}

interface RecordingBarProps {
  recorder: Recorder;
  rec: RecState;
  setRec: (change: (rec: RecState) => RecState) => void;
  platform: 'mac' | 'windows' | 'linux';
}

function RecordingBar({ recorder, rec, setRec, platform }: RecordingBarProps) {
  const { live } = useLiveText();
  const liveShown = useLiveFact(live, (state) => {
    if (state === null || state.recordingId !== rec.recordingId || state.stopped || state.view.ended !== null) return null;
    return state.view.retrying ? 'Live transcript paused' : 'Live transcript';
  });
  const silent = useSilence(recorder, rec);
  const level = recorder.level();
  const [copied, setCopied] = useState(false);
  const [notice, setNotice] = useState(rec.notice ?? '');
  useEffect(() => setNotice(rec.notice ?? ''), [rec.notice]);

  const copy = () => {
    navigator.clipboard
      .writeText(notice)
      .then(() => {
        setCopied(true);
        setTimeout(() => {
          setCopied(false);
          setRec((current) => ({ ...current, consent: false }));
        }, 400);
      })
      .catch((error: unknown) => console.error('Could not copy the message for the meeting', error));
  };

  return (
    <div className="rec-dock">
      {rec.consent && rec.notice && (
        <section className="card rec-notice" aria-label="Let others know">
          <strong>Let others know</strong>
          <p className="muted small">Paste this in the meeting chat, or say it out loud.</p>
          <textarea className="field" value={notice} onChange={(event) => setNotice(event.target.value)} rows={3} />
          <div className="row">
            <Button size="sm" onClick={copy}>
              Copy message
            </Button>
            {copied && <span className="small">Copied. Paste it in the meeting chat.</span>}
          </div>
          <p className="faint tiny">Recording law differs by country; telling people is the safe default.</p>
        </section>
      )}
      <div className="rec-bar" role="status" data-phase="on">
        <RecordingDot />
        <strong>{rec.paused ? 'Paused' : 'Recording'}</strong>
        <TickingText className="rec-time" running text={(now) => elapsedText(elapsedMs(rec, now))} />
        {level && <LevelMeter key={rec.recordingId} level={level} sampling={!rec.paused} />}
        {rec.what && <span className="muted small">{rec.what}</span>}
        {liveShown && <span className="tag">{liveShown}</span>}
        <span className="header-space" />
        <Button size="sm" variant="outline" onClick={() => void (rec.paused ? recorder.resume() : recorder.pause())}>
          {rec.paused ? 'Resume' : 'Pause'}
        </Button>
        {rec.notice && (
          <Button size="sm" variant="ghost" onClick={() => setRec((current) => ({ ...current, consent: true }))}>
            Let others know
          </Button>
        )}
        <Button size="sm" variant="destructive" onClick={() => void recorder.stop()}>
          Stop
        </Button>
      </div>
      {silent && (
        <p className="rec-silence small" role="alert">
          {silenceMessage(platform)}
        </p>
      )}
    </div>
  );
}
