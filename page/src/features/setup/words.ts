// Lines the set-up's screens share.
export const READING_WAITS = 'Reading waits until it can, and About you is left for you to fill in.';
export const NOT_VERIFIED = 'Not tried on a real computer yet';
