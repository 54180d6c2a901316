# Shared by the bench scripts (sourced, not run). Expects $work, a scratch
# folder that the script removes on exit.
#
# The machine's speed drifts by several percent within seconds, and other
# people's builds come and go, so commands are timed in many short alternating
# hyperfine rounds: a ratio is taken within each round, from runs made close
# together, and the median over the rounds is reported.

# Instructions of a command (callgrind: the same on a busy machine as on a
# quiet one). Leaves the profile in $work/cg.out.
instructions() {
  valgrind --tool=callgrind --branch-sim=yes --callgrind-out-file="$work/cg.out" "$@" 2>"$work/cg.err" >/dev/null
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/cg.err"
}

# Of the last count, the mispredicted branches, conditional and indirect, by
# callgrind's branch simulator: a model of a predictor, not the machine's own,
# but it shows branches that depend on random data. "Collected" lists the
# instructions, the conditional branches and their mispredictions, then the
# indirect ones and theirs.
mispredicts() {
  awk '/Collected :/ { print $(NF - 2) + $NF }' "$work/cg.err"
}

# Of the last profile, the inclusive instructions of the calls to function $1.
# A function's name comes with its id where the id first appears, in an "fn="
# or a "cfn=" line, and the id alone after that. A call is a "cfn=" line, then
# "calls=N ...", then a line whose second field is the call's inclusive cost.
inclusive_instructions() {
  awk -v fn="$1" '/^c?fn=/ { id = $1; sub(/^c?fn=/, "", id); if ($2 == fn) fn_id = id }
                  /^cfn=/ { target = id; next }
                  /^calls=/ { counting = target == fn_id && fn_id != ""; next }
                  counting { total += $2; counting = 0 }
                  END { print total + 0 }' "$work/cg.out"
}

# CPU seconds that every process of the machine has used, from /proc/stat.
machine_cpu_seconds() {
  awk -v tick="$(getconf CLK_TCK)" '$1 == "cpu" { print ($2 + $3 + $4 + $7 + $8) / tick; exit }' /proc/stat
}
# CPU seconds used by this shell's finished children (and their descendants),
# from the output of the shell's `times` (run in this shell, not a subshell).
children_cpu_seconds() {
  awk 'NR == 2 { for (i = 1; i <= 2; ++i) { split($i, p, /[ms]/); total += p[1] * 60 + p[2] } print total }' "$1"
}

# Waits until other processes have kept less than a quarter of a core busy
# for half a second, at most QUIET_WAIT seconds (default 10). The scheduler
# shares the cores between sessions (autogroups), so while another session
# keeps a core busy, a second worker thread of ours gains next to nothing.
# Fails if the machine never became quiet.
wait_for_quiet() {
  local deadline=$((SECONDS + ${QUIET_WAIT:-10})) before
  while ((SECONDS < deadline)); do
    before=$(machine_cpu_seconds)
    sleep 0.5
    awk -v a="$before" -v b="$(machine_cpu_seconds)" 'BEGIN { exit !((b - a) / 0.5 < 0.25) }' && return 0
  done
  return 1
}

# time_rounds NAME ROUNDS RUNS COMMAND...: ROUNDS hyperfine rounds of RUNS runs
# of each COMMAND (a string, split on blanks, run without a shell), in turn,
# each round begun once the machine is quiet (wait_for_quiet). Leaves in
# $work/NAME.load how many rounds had to begin on a busy machine and how many
# of the machine's cores other processes kept busy on average meanwhile.
time_rounds() {
  local name=$1 rounds=$2 runs=$3 round machine0 start busy=0
  shift 3
  times >"$work/$name.times0"
  machine0=$(machine_cpu_seconds) start=$(date +%s.%N)
  for round in $(seq "$rounds"); do
    wait_for_quiet || busy=$((busy + 1))
    hyperfine -N --warmup 1 --runs "$runs" --export-csv "$work/$name.$round.csv" "$@" >/dev/null 2>&1
  done
  times >"$work/$name.times1"
  awk -v busy="$busy" -v rounds="$rounds" -v m0="$machine0" -v m1="$(machine_cpu_seconds)" \
      -v o0="$(children_cpu_seconds "$work/$name.times0")" -v o1="$(children_cpu_seconds "$work/$name.times1")" \
      -v t0="$start" -v t1="$(date +%s.%N)" \
      'BEGIN { other = (m1 - m0) - (o1 - o0)
               printf "%d of %d rounds began on a busy machine; other processes kept %.2f", busy, rounds,
                 (other > 0 ? other : 0) / (t1 - t0) }' >"$work/$name.load"
}

# "N of R rounds began on a busy machine; other processes kept X of the 2 cores
# busy on average meanwhile", after time_rounds NAME.
load_note() {
  echo "$(cat "$work/$1.load") of the $(nproc) cores busy on average meanwhile"
}

# median_over_rounds NAME EXPR: the median over the rounds of NAME of EXPR, an
# awk expression of t[1], t[2], ...: the commands' median times (ms) in a round.
median_over_rounds() {
  local csv
  for csv in "$work/$1".*.csv; do
    awk -F, 'NR > 1 { t[NR - 1] = $4 * 1000 } END { printf "%.6f\n", '"$2"' }' "$csv"
  done | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'
}

# The spread of EXPR over the rounds of NAME: "min .. max".
range_over_rounds() {
  local csv
  for csv in "$work/$1".*.csv; do
    awk -F, 'NR > 1 { t[NR - 1] = $4 * 1000 } END { printf "%.6f\n", '"$2"' }' "$csv"
  done | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3f .. %.3f", lo, hi }'
}

# Peak resident memory of a command in KiB (/usr/bin/time -v, "Maximum
# resident set size"): the median of PEAK_RUNS runs (default 7), since the
# shared libraries' pages that a run maps vary by a few hundred KiB.
peak_kib() {
  local run
  for run in $(seq "${PEAK_RUNS:-7}"); do
    /usr/bin/time -v "$@" 2>"$work/time.txt" >/dev/null
    sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt"
  done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# "met" when value <= limit.
verdict() { awk -v v="$1" -v limit="$2" 'BEGIN { print (v <= limit ? "met" : "not met") }'; }
