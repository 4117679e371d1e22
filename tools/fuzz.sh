#!/usr/bin/env bash
# Fuzzes one reader for as long as asked: tools/fuzz.sh NAME SECONDS (NAME as in tests/fuzz,
# e.g. race_file; "list" lists them). Builds the harnesses with clang in build-fuzz, starts from
# the seeds of tests/fuzz/corpus/NAME, writes the inputs it finds to build-fuzz/corpus/NAME (the
# seeds in the tree stay as they are) and leaves crashes and hangs in build-fuzz/artifacts/NAME.
# Ends nonzero when it found one.
set -euo pipefail
cd "$(dirname "$0")/.."
names=(race_file profile input_script bmp_ico bdf help_file dialog_template resource_script
  password_store)
if [ $# -ge 1 ] && [ "$1" = list ]; then
  printf '%s\n' "${names[@]}"
  exit 0
fi
if [ $# -ne 2 ] || ! [[ $2 =~ ^[0-9]+$ ]] || ! printf '%s\n' "${names[@]}" | grep -qx -- "$1"; then
  echo "usage: tools/fuzz.sh NAME SECONDS   (tools/fuzz.sh list names them)" >&2
  exit 2
fi
name=$1 seconds=$2
command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is not installed" >&2; exit 2; }
build=${FENDASH_FUZZ_BUILD:-build-fuzz}
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DFENDASH_FUZZ=ON -DFENDASH_TESTS=OFF \
    -DFENDASH_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target "fuzz_$name" >/dev/null
corpus=$build/corpus/$name artifacts=$build/artifacts/$name
mkdir -p "$corpus" "$artifacts"
# -timeout: an input that takes this long counts as a hang; its artifact is a timeout- file.
exec "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "tests/fuzz/corpus/$name"
