// The card on home that tells how the reading of the person's files goes. Still to come: until
// then it shows nothing.
export function ReadingCard() {
  return null;
}
