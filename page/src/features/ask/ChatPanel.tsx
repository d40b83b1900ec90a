// The chat beside the view: the ask box and the answers. Still to come.
export function ChatPanel() {
  return (
    <div className="chat-panel">
      <h2 className="section-label">Ask or save</h2>
    </div>
  );
}
