#!/usr/bin/env bash
# Runs the generated value properties and the models (the table, the
# browser) with random seeds for MINUTES minutes (default 30), as before a
# release. Each run's seed is printed; a failure prints RapidCheck's shrunk
# case and its reproduce line, is kept in build/soak/failures.log, and makes
# the exit status 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-30}
case $minutes in '' | *[!0-9]*) echo "usage: scripts/soak.sh [MINUTES]" >&2; exit 2 ;; esac
build="$root/build/test"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVA_SANITIZE=ON -DQUORVA_WERROR=ON >&2
fi
cmake --build "$build" --target model_test quorva >&2
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
out="$root/build/soak"
mkdir -p "$out"
: >"$out/failures.log"
end=$(($(date +%s) + minutes * 60))
runs=0 failed=0
while [ "$(date +%s)" -lt "$end" ]; do
  seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
  runs=$((runs + 1))
  echo "run $runs: seed $seed" >&2
  if ! RC_PARAMS="seed=$seed max_success=200 max_size=100 verbose_progress=0" \
    "$build/tests/model/model_test" --gtest_filter='-*GeneratorsReachTheEdges' >"$out/run.log" 2>&1; then
    failed=$((failed + 1))
    { echo "=== seed $seed"; grep -v '^\[ *\(RUN\|OK\) ' "$out/run.log"; } >>"$out/failures.log"
    echo "run $runs FAILED (seed $seed): see $out/failures.log" >&2
  fi
done
echo "soak: $runs runs in $minutes minutes, $failed failed" >&2
[ "$failed" -eq 0 ]
