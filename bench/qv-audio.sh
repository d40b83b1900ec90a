#!/usr/bin/env bash
# Records a meeting (microphone and computer sound, AAC, 30 s chunks) for SECONDS (default 60)
# with qv-audio and, in the same run and from the same two sources, with `ffmpeg -f pulse`
# mixing and encoding to the same format (16 kHz mono AAC-LC at 32 kbit/s, ADTS, 30 s segments),
# beside a private headless PulseAudio that plays speech-like sound into both. Prints the CPU
# seconds and peak memory of each.
#   bench/qv-audio.sh [build folder, default build/release] [seconds, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${2:-60}
program="$PWD/$build/bin/qv-audio"
[ -x "$program" ] || { echo "build qv-audio first (make build)" >&2; exit 1; }

if [ -z "${QV_PULSE_PID:-}" ]; then
  exec tests/support/with-pulseaudio "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"; kill $(jobs -p) 2>/dev/null || true' EXIT
length=$((seconds + 10))
# Something for the encoder to work on: speech over a quiet pink noise, on both sources.
espeak-ng -w "$work/words.wav" "Here is a meeting that goes on and on, with people talking about the plan for the next quarter."
ffmpeg -v error -y -stream_loop -1 -i "$work/words.wav" \
  -f lavfi -i "anoisesrc=color=pink:amplitude=0.02:sample_rate=48000" \
  -filter_complex "[0:a]aresample=48000[a];[a][1:a]amix=inputs=2:normalize=0" -t "$length" -ac 2 "$work/play.wav"
paplay -d micfeed "$work/play.wav" &
paplay -d speaker "$work/play.wav" &
sleep 1

measure() {  # label, command...: CPU seconds (user + system) and peak resident memory
  local label=$1
  shift
  /usr/bin/time -f "%U %S %M" -o "$work/$label.time" "$@"
}

(sleep "$seconds"; echo stop) | measure qv-audio "$program" record --kind meeting --chunk-ms 30000 \
  >"$work/qv-audio.out" &
qv=$!
measure ffmpeg ffmpeg -v error -y -f pulse -i mic -f pulse -i speaker.monitor -t "$seconds" \
  -filter_complex "[0:a]aformat=channel_layouts=mono[m];[1:a]aformat=channel_layouts=mono[s];[m][s]amix=inputs=2:normalize=0" \
  -ar 16000 -ac 1 -c:a aac -profile:a aac_low -b:a 32k -f segment -segment_time 30 -segment_format adts \
  "$work/ffmpeg-%03d.aac" </dev/null &
ff=$!
wait "$qv" "$ff"

chunks=$(grep -c '"event":"chunk"' "$work/qv-audio.out" || true)
segments=$(ls "$work"/ffmpeg-*.aac | wc -l)
printf '%s s of a meeting, both sources, AAC 16 kHz mono 32 kbit/s in 30 s pieces\n' "$seconds"
printf '%-10s %12s %16s %8s\n' program "CPU seconds" "peak memory MB" pieces
for label in qv-audio ffmpeg; do
  read -r user system rss <"$work/$label.time"
  pieces=$([ "$label" = qv-audio ] && echo "$chunks" || echo "$segments")
  printf '%-10s %12.2f %16.1f %8s\n' "$label" "$(echo "$user + $system" | bc)" "$(echo "scale=1; $rss / 1024" | bc)" "$pieces"
done
