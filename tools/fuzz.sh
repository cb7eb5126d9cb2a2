#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build-fuzz/ and runs
# each for SECONDS (default 30). Findings land in build-fuzz/findings/<target>/
# and make the script fail; the corpus grows in build-fuzz/corpus/<target>/.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]      e.g. tools/fuzz.sh 600 receive gbk
#   FUZZ_JOBS=2 tools/fuzz.sh 600            two targets at a time
# Targets: receive file_transfer image_bmp image_png image_jpeg image_gif
#          discovery ini gbk file_stream update_ini board_sync voice wav skin seal
#          multicast_control board_document (all when none
#          is named). See docs/fuzzing.md.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-30}
shift || true
all=(receive file_transfer image_bmp image_png image_jpeg image_gif discovery ini gbk file_stream update_ini board_sync)
all+=(voice wav skin)  # voice packets and jitter buffer, WAV files, skin files and frame geometry
all+=(seal)  # sealed packets, discovery datagrams and stream frames under the classroom key
all+=(multicast_control)  # multicast starts, NORM object info, receivers' reports
all+=(board_document)  # board document files
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-1}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORLUX_FUZZ=ON -DQUORLUX_BUILD_GUI=OFF -DQUORLUX_BUILD_TESTS=OFF -DQUORLUX_BUILD_BENCHMARKS=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$build" --target make_seeds $(printf 'fuzz_%s ' "${targets[@]}")

# Fresh seeds, swapped in whole (another run may be reading them).
"$build/fuzz/make_seeds" "$build/seeds.$$"
rm -rf "$build/seeds" && mv "$build/seeds.$$" "$build/seeds"

# Leaks of the system libraries we cannot fix (see the file).
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

run_one() {
  local t=$1
  local corpus="$build/corpus/$t" findings="$build/findings/$t/" work="$build/run/$t"
  mkdir -p "$corpus" "$findings" "$work"
  local seeds=()
  [ -d "$build/seeds/$t" ] && seeds=("$build/seeds/$t")
  local maxlen=4096
  case $t in receive|file_transfer|file_stream) maxlen=16384 ;; image_*|board_sync|board_document) maxlen=65536 ;; esac
  # Runs in its own folder: the receive targets write logs and RecvFile/.
  local rc=0
  (cd "$work" && "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=$maxlen -timeout=10 \
     -rss_limit_mb=3072 -print_final_stats=1 -artifact_prefix="$findings" "$corpus" "${seeds[@]}") \
     >"$build/fuzz-$t.log" 2>&1 || rc=$?
  local execs cov
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-$t.log" | grep -o '[0-9]*$' || echo '?')
  cov=$(grep -o 'cov: [0-9]*' "$build/fuzz-$t.log" | tail -1 | grep -o '[0-9]*' || echo '?')
  if [ $rc -eq 0 ]; then
    echo "fuzz_$t: ok, ${seconds}s, $execs executions, coverage $cov, corpus $(ls "$corpus" | wc -l)"
  else
    echo "fuzz_$t: FINDING (exit $rc), see $build/fuzz-$t.log and $findings"
  fi
  return $rc
}

status=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
