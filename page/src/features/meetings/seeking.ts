// Playing a recording from a moment of it.

/** The media element's ready state once it knows the file's length. */
const HAVE_METADATA = 1;

/** The parts of a media element that playing from a moment uses. */
export type Seekable = Pick<HTMLMediaElement, 'currentTime' | 'readyState' | 'play' | 'addEventListener'>;

/** How far a finished seek may land from the moment asked for before it is tried again. */
const SEEK_SLACK_S = 0.5;
const SEEK_TRIES = 3;

/**
 * Plays from `at` seconds. A player that has not read the file's length yet is asked once it
 * has. Seeking in a stream without an index (raw AAC) guesses the place from the bitrate read so
 * far, and early on that guess can land at the start: a seek that lands far off is asked again,
 * by then with more of the stream read.
 */
export function playFromMoment(player: Seekable, at: number) {
  const seek = (triesLeft: number) => {
    if (triesLeft > 1) {
      player.addEventListener(
        'seeked',
        () => {
          if (Math.abs(player.currentTime - at) > SEEK_SLACK_S) seek(triesLeft - 1);
        },
        { once: true },
      );
    }
    player.currentTime = at;
  };
  if (player.readyState >= HAVE_METADATA) seek(SEEK_TRIES);
  else player.addEventListener('loadedmetadata', () => seek(SEEK_TRIES), { once: true });
  player.play().catch((error: unknown) => console.error('The recording could not be played', error));
}
