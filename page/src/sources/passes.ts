// Work that runs in passes, one at a time: whatever asks for a pass while one runs gets one more
// pass after it, however many ask, so nothing asked for is missed and nothing runs twice at once.
export class Passes {
  private running: Promise<void> | null = null;
  private again = false;
  private ended = false;

  constructor(
    private readonly pass: () => Promise<void>,
    private readonly failed: (error: unknown) => void,
  ) {}

  get stopped(): boolean {
    return this.ended;
  }

  /** Settles when the pass in progress, or the one it starts, ends. */
  run(): Promise<void> {
    if (this.ended) return Promise.resolve();
    if (this.running) {
      this.again = true;
      return this.running;
    }
    const current = this.pass().catch(this.failed);
    this.running = current;
    void current.then(() => {
      this.running = null;
      if (this.again && !this.ended) {
        this.again = false;
        void this.run();
      }
    });
    return current;
  }

  /** No pass starts any more; a running one sees `stopped` at its next check. */
  stop(): void {
    this.ended = true;
  }
}
