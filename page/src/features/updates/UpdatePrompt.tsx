// The prompt that offers a ready update. Still to come.
export function UpdatePrompt() {
  return null;
}
