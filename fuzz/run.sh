#!/usr/bin/env bash
# Builds the fuzzers with clang and runs them one after the other:
#   fuzz/run.sh [SECONDS] [read|modify|import ...]      (default: 300 seconds, each)
# New inputs collect in build/fuzz/work/<target>/, crashes in
# build/fuzz/artifacts/<target>/. Copy a crash into fuzz/corpus/<target>/ once
# it is fixed, so that the replay test keeps it fixed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(read modify import)

build="$root/build/fuzz"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVA_FUZZ=ON -DQUORVA_TESTS=OFF >&2
fi
cmake --build "$build" --target fuzz_read fuzz_modify fuzz_import write_seeds >&2

mkdir -p "$build/seeds/read" "$build/seeds/modify" "$build/seeds/import"
"$build/fuzz/write_seeds" "$build/seeds/read" "$build/seeds/modify" "$build/seeds/import"

for t in "${targets[@]}"; do
  mkdir -p "$build/work/$t" "$build/artifacts/$t" "$root/fuzz/corpus/$t"
  echo "== fuzz_$t for $seconds s" >&2
  # import reports each refused row on stderr: only the fuzzer's own report is wanted there.
  quiet=()
  [ "$t" = import ] && quiet=(-close_fd_mask=2)
  "$build/fuzz/fuzz_$t" "${quiet[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t/" "$build/work/$t" "$build/seeds/$t" "$root/fuzz/corpus/$t"
done
