#!/bin/sh
# A stand-in for Claude Code's command line, for the reader's tests. The reader clears the
# environment, so the test steers it by files under HOME: fake-claude/scenario names what to do
# and fake-claude/version what `--version` says. Every run notes its arguments, environment,
# working folder, process and group ids, input and instructions under fake-claude/.
notes="$HOME/fake-claude"
mkdir -p "$notes"
scenario=$(cat "$notes/scenario" 2>/dev/null || echo good)

if [ "$1" = "--version" ]; then
  case "$scenario" in
    version-fails) echo "cannot start" >&2; exit 1 ;;
    version-hangs) exec sleep 1000 ;;
  esac
  cat "$notes/version" 2>/dev/null || echo "2.1.332 (Claude Code)"
  exit 0
fi

for arg in "$@"; do printf '%s\0' "$arg"; done > "$notes/args"
cat /proc/$$/environ > "$notes/env"
pwd > "$notes/cwd"
echo $$ > "$notes/pid"
awk '{print $5}' /proc/$$/stat > "$notes/pgid"
if [ "$7" = "--system-prompt-file" ]; then
  cp "$8" "$notes/instructions"
  stat -c %a "$8" > "$notes/instructions-mode"
fi

init='{"type":"system","subtype":"init","tools":["StructuredOutput"],"mcp_servers":[],"skills":[]}'
good='{"type":"result","subtype":"success","is_error":false,"result":"","structured_output":{"memories":["one",{"kind":"fact"}]}}'
refused='{"type":"result","subtype":"success","is_error":true,"result":"Not logged in"}'
# Two well-formed memories and one of a kind no memory has, as the page checks them.
memories='{"type":"result","subtype":"success","is_error":false,"result":"","structured_output":{"memories":[{"kind":"decision","text":"Ship on Friday","entities":["release"],"due":null,"due_precision":null,"at":null,"quote":"We ship on Friday."},{"kind":"fact","text":"CI runs the tests","entities":[],"due":null,"due_precision":null,"at":null,"quote":""},{"kind":"rumour","text":"Odd","entities":[],"due":null,"due_precision":null,"at":null,"quote":""}]}}'

# Two readings at once would find the other's mark.
[ -e "$notes/busy" ] && echo overlap >> "$notes/overlaps"
touch "$notes/busy"
trap 'rm -f "$notes/busy"' EXIT

case "$scenario" in
  good) cat > "$notes/stdin"; printf '%s\n%s\n' "$init" "$good" ;;
  memories) cat > "$notes/stdin"; printf '%s\n%s\n' "$init" "$memories" ;;
  slow) cat > "$notes/stdin"; sleep 0.3; printf '%s\n%s\n' "$init" "$good" ;;
  blank-lines) cat > /dev/null; printf '\n%s\r\n   \n\n%s\n\n' "$init" "$good" ;;
  extra-tool) cat > /dev/null
    printf '%s\n%s\n' '{"type":"system","subtype":"init","tools":["StructuredOutput","Bash"],"mcp_servers":[],"skills":[]}' "$good" ;;
  no-skills) cat > /dev/null
    printf '%s\n%s\n' '{"type":"system","subtype":"init","tools":["StructuredOutput"],"mcp_servers":[]}' "$good" ;;
  two-results) cat > /dev/null; printf '%s\n%s\n%s\n' "$init" "$refused" "$good" ;;
  refused) cat > /dev/null; printf '%s\n%s\n' "$init" "$refused" ;;
  no-is-error) cat > /dev/null
    printf '%s\n%s\n' "$init" '{"type":"result","subtype":"success","result":"half an answer","structured_output":{"memories":[]}}' ;;
  cut) cat > /dev/null; printf '%s\n{"type":"res' "$init" ;;
  cut-exit-3) cat > /dev/null; printf '%s\n{"type":"res' "$init"; echo "lost the connection" >&2; exit 3 ;;
  cut-line-feed) cat > /dev/null; printf '%s\n{"type":"res\n' "$init" ;;
  silent-exit-1) echo "  boom  " >&2; exit 1 ;;
  # One grandchild stays in the group, one leaves it.
  hang) sleep 1000 & echo $! > "$notes/grandchild"
    setsid sh -c 'echo $$ > "$HOME/fake-claude/escaped"; exec sleep 1000' &
    sleep 1000 ;;
  # The escaped process notes itself before the answer comes, so that it surely holds the output.
  escape) setsid sh -c 'echo $$ > "$HOME/fake-claude/escaped"; exec sleep 1000' &
    tries=0
    while [ ! -s "$notes/escaped" ] && [ $tries -lt 200 ]; do sleep 0.05; tries=$((tries + 1)); done
    cat > /dev/null; printf '%s\n%s\n' "$init" "$good" ;;
  input-closed) exec 0<&-; printf '%s\n%s\n' "$init" "$good" ;;
  big-errors) cat > /dev/null; head -c 1000000 /dev/zero | tr '\0' e >&2; printf '%s\n%s\n' "$init" "$good" ;;
  litter) cat > /dev/null
    mkdir -p left/behind && touch stray left/behind/file
    transcripts="$HOME/.claude/projects/$(pwd | sed 's/[^A-Za-z0-9]/-/g')"
    mkdir -p "$transcripts" && echo '{}' > "$transcripts/x.jsonl"
    printf '%s\n%s\n' "$init" "$good" ;;
esac
