#!/bin/bash
# Runs every fuzz target in build-fuzz/fuzz/ for SECONDS each (default 20),
# one after another, starting from the kept inputs: the seed corpus
# fuzz/corpus/<loader>/ and the inputs that once crashed, tests/corpus/<loader>/.
# New inputs go to a scratch folder, so the kept corpus is not touched. A
# finding stops nothing else; the run ends with status 1 and names the input.
#
#   scripts/fuzz-run.sh [SECONDS] [TARGET...]   (make test-fuzz runs it)
set -u
seconds=${1:-20}
shift || true
targets=()
for t in "$@"; do targets+=("$(realpath -m "$t")"); done  # before the cd below
cd "$(dirname "$0")/.."
[ ${#targets[@]} -eq 0 ] && targets=(build-fuzz/fuzz/*_fuzzer)
status=0
for target in "${targets[@]}"; do
  name=$(basename "$target" _fuzzer)
  work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-$name.XXXXXX")
  seeds=("fuzz/corpus/$name")
  [ -d "tests/corpus/$name" ] && seeds+=("tests/corpus/$name")
  if "$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/" "$work" "${seeds[@]}" > "$work/log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
    cov=$(grep -o 'cov: [0-9]*' "$work/log" | tail -1)
    echo "ok    $name: $runs runs in ${seconds} s, $cov"
    rm -rf "$work"
  else
    echo "FAIL  $name: the input and the log are kept in $work (copy the input to tests/corpus/$name/)"
    grep -m 20 -A 20 'ERROR:\|==ERROR\|runtime error' "$work/log" | head -40
    status=1
  fi
done
exit $status
