# What the memory benchmarks share (sourced by bench/shell.sh and bench/map_memory.sh): figures in
# KB as MB, the median of a list, and one run's PSS as a line.
mb() { awk '{print $1 / 1024}'; }
median() { tr ' ' '\n' | grep . | sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
# pss_figures <total KB> <anonymous KB> [<process name>=<KB>...]
pss_figures() {
  local kb=$1 anon_kb=$2 part
  shift 2
  printf "PSS %6.1f MB, anonymous %5.1f MB  (%s)\n" "$(echo "$kb" | mb)" "$(echo "$anon_kb" | mb)" \
    "$(for part in "$@"; do printf "%s %.1f " "${part%%=*}" "$(echo "${part#*=}" | mb)"; done)"
}
