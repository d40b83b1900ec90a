// The Desktop tab's watched places: the question about places waiting to be kept, the pause of
// everything, one row per place with its switch, and the sheet that shows what turning a coding
// tool on adds to its settings file.
import { useCallback, useEffect, useState } from 'react';
import { TOOL_NAMES } from '../../api/ai-tools';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { Menu, MenuContent, MenuItem, MenuTrigger } from '../../kit/ui/menu';
import { Switch } from '../../kit/ui/toggle';
import type { SourcesAdapter } from '../../bridge/host';
import { useSourcesStatus } from '../../bridge/host';
import type { DesktopSettings, SourceRecord, Status } from '../../bridge/records';
import {
  type HookTool, isHookTool, type Place, PLACE_KINDS, type PlaceKind, placeHint, placeholderPlaces, placeTitle,
  reviewText, shortPath,
} from './desktop-words';
import { HookSheet, type PendingPlan } from './hook-sheet';
import { refusal, Row, Section, useOnFocus } from './rows';

const PAUSES: readonly (readonly [string, 15 | 60 | null])[] = [
  ['For 15 minutes', 15],
  ['For an hour', 60],
  ['Until I resume', null],
];

function PauseMenu({ label, onPause }: { label: string; onPause: (minutes: 15 | 60 | null) => void }) {
  return (
    <Menu>
      <MenuTrigger asChild>
        <Button variant="outline" size="sm" aria-label={label}>Pause</Button>
      </MenuTrigger>
      <MenuContent align="end">
        {PAUSES.map(([text, minutes]) => (
          <MenuItem key={text} onSelect={() => onPause(minutes)}>{text}</MenuItem>
        ))}
      </MenuContent>
    </Menu>
  );
}

/** Runs a change of the sources; a refusal is a toast with the program's sentence. */
async function attempt(change: () => Promise<unknown>): Promise<boolean> {
  try {
    await change();
    return true;
  } catch (error) {
    toast.error(refusal(error));
    return false;
  }
}

const on = (record: SourceRecord | undefined) => record !== undefined && record.state !== 'off';

interface SourcesProps {
  sources: SourcesAdapter;
  settings: DesktopSettings;
  /** Claude Code or Cursor has Quillon set up for this account, or the set-up couldn't be read. */
  hookToolsSetUp: () => Promise<boolean>;
  /** The session's time zone, in which times are told. */
  timeZone: string;
}

function useListedPlaces(sources: SourcesAdapter, settings: DesktopSettings) {
  const [listed, setListed] = useState<Place[] | null>(null);
  const read = useCallback(() => {
    sources.list().then(
      (rows) => setListed(rows.flatMap((row) => ((PLACE_KINDS as readonly string[]).includes(row.kind) ? [{ ...row, kind: row.kind as PlaceKind }] : []))),
      (error: unknown) => console.error('Quillon could not list the watched places', error),
    );
  }, [sources]);
  useOnFocus(read);
  // A change of any source's record may add, drop or move a place.
  const recorded = JSON.stringify(settings.sources);
  useEffect(read, [read, recorded]);
  return { places: listed ?? placeholderPlaces(settings), ready: listed !== null, read };
}

export function SourcesSections({ sources, settings, hookToolsSetUp, timeZone }: SourcesProps) {
  const status = useSourcesStatus();
  const { places, ready, read } = useListedPlaces(sources, settings);
  const [pending, setPending] = useState<PendingPlan | null>(null);
  const record = (place: Place) => settings.sources[place.key];

  const turn = async (place: Place, next: boolean) => {
    if (isHookTool(place.kind)) {
      const tool: HookTool = place.kind;
      if (next) {
        try {
          setPending({ tool, plan: await sources.hookPlan(tool) });
        } catch (error) {
          toast.error(refusal(error));
        }
        return;
      }
      if (await attempt(() => sources.set(tool, false))) {
        toast(`${TOOL_NAMES[tool]} is off. Quillon’s entry is out of ${shortPath(place.path)}.`);
        read();
      }
      return;
    }
    await attempt(() => sources.set(place.key, next));
  };

  const everything = status && !status.signedOut ? status : null;
  const anyOn = everything !== null && Object.values(everything.sources).some((state) => state === 'on');
  return (
    <>
      <Review places={places.filter((place) => record(place)?.toReview)} settings={settings} sources={sources} hookToolsSetUp={hookToolsSetUp} />
      <Section title="Saved automatically">
        <div className="settings-row">
          <div className="settings-row-text">
            <span className="settings-row-title" role="status">
              {status === null ? '\u00a0' : status.signedOut ? 'Quillon is paused while it checks your account' : status.sentence}
            </span>
            <span className="settings-row-hint">
              Nothing is read from a folder or app until you turn it on here. A pause stops reading and sending from all of them.
            </span>
          </div>
          <div className="settings-row-controls">
            {everything?.state === 'paused' && !everything.waiting ? (
              <Button variant="outline" size="sm" onClick={() => void attempt(() => sources.resume(null))}>Resume</Button>
            ) : (
              anyOn && <PauseMenu label="Pause everything" onPause={(minutes) => void attempt(() => sources.pause(null, minutes))} />
            )}
          </div>
        </div>
        {places.map((place) => (
          <PlaceRow key={place.key} place={place} record={record(place)} status={status} timeZone={timeZone} inactive={!ready} sources={sources} onTurn={(next) => void turn(place, next)} />
        ))}
        <div className="settings-strip">
          <Button variant="outline" size="sm" onClick={() => sources.watch('folder')}>Watch a folder…</Button>
          <Button variant="outline" size="sm" onClick={() => sources.watch('obsidian')}>Watch an Obsidian vault…</Button>
        </div>
      </Section>
      {pending && (
        <HookSheet
          pending={pending}
          confirm={async () => {
            await sources.set(pending.tool, true);
            read();
          }}
          close={() => setPending(null)}
        />
      )}
    </>
  );
}

interface PlaceRowProps {
  place: Place;
  record: SourceRecord | undefined;
  status: Status | null;
  timeZone: string;
  inactive: boolean;
  sources: SourcesAdapter;
  onTurn: (on: boolean) => void;
}

function PlaceRow({ place, record, status, timeZone, inactive, sources, onTurn }: PlaceRowProps) {
  const title = placeTitle(place);
  const reviewing = record?.toReview === true;
  const shownOn = on(record) && !reviewing;
  const live = shownOn && place.found && status !== null && !status.signedOut;
  const stateNow = status?.sources[place.key];
  return (
    <Row title={title} hint={placeHint(place, record, status, timeZone)} inactive={inactive}>
      {live && record?.state === 'paused' && stateNow === 'paused' && (
        <Button variant="outline" size="sm" aria-label={`Resume ${title}`} onClick={() => void attempt(() => sources.resume(place.key))}>Resume</Button>
      )}
      {live && stateNow === 'on' && <PauseMenu label={`Pause ${title}`} onPause={(minutes) => void attempt(() => sources.pause(place.key, minutes))} />}
      {live && (place.kind === 'folder' || place.kind === 'obsidian') && (
        <Button variant="outline" size="sm" aria-label={`Stop and remove ${title}`} onClick={() => void attempt(() => sources.remove(place.path))}>
          Stop and remove
        </Button>
      )}
      <Switch
        aria-label={title}
        checked={shownOn}
        disabled={inactive || reviewing || (!place.found && !on(record))}
        onCheckedChange={onTurn}
      />
    </Row>
  );
}

interface ReviewProps {
  places: Place[];
  settings: DesktopSettings;
  sources: SourcesAdapter;
  hookToolsSetUp: () => Promise<boolean>;
}

function Review({ places, settings, sources, hookToolsSetUp }: ReviewProps) {
  const [ticked, setTicked] = useState<ReadonlySet<string>>(new Set());
  const [setUp, setSetUp] = useState(false);
  const hasHookTool = places.some((place) => isHookTool(place.kind));
  useEffect(() => {
    if (hasHookTool) void hookToolsSetUp().then(setSetUp);
  }, [hasHookTool, hookToolsSetUp]);
  if (places.length === 0) return null;
  const waiting = places.map((place) => ({ kind: place.kind, record: settings.sources[place.key]! }));
  const keep = (keys: string[]) => void attempt(() => sources.review(keys)).then((done) => done && setTicked(new Set()));
  return (
    <Section title="Keep reading these?">
      {reviewText(waiting, setUp).map((paragraph) => (
        <p key={paragraph} className="settings-note">{paragraph}</p>
      ))}
      {places.map((place) => (
        <label key={place.key} className="settings-command">
          <input
            type="checkbox"
            checked={ticked.has(place.key)}
            onChange={(event) => {
              const next = new Set(ticked);
              if (event.target.checked) next.add(place.key);
              else next.delete(place.key);
              setTicked(next);
            }}
          />
          {placeTitle(place)}
        </label>
      ))}
      <div className="settings-strip">
        <Button variant="outline" size="sm" onClick={() => keep([])}>Keep none</Button>
        <Button size="sm" disabled={ticked.size === 0} onClick={() => keep([...ticked])}>Keep the ticked ones</Button>
      </div>
    </Section>
  );
}
