// Waiting between tries, in a module of its own so tests can take the waiting out.

export function pause(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
