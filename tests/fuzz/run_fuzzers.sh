#!/usr/bin/env bash
# Builds the reader fuzz targets with clang's libFuzzer, AddressSanitizer and UBSan, and runs each
# for a bounded time. Fails on any crash, leak, sanitizer report or unexpected console text.
# Usage: tests/fuzz/run_fuzzers.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
out=build-fuzz
cmake -S . -B "$out" -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCHROMLAT_FUZZ=ON -DCHROMLAT_TESTS=OFF -DCHROMLAT_BENCH=OFF >/dev/null
cmake --build "$out" -j "$(nproc)" --target read_correlation2_fuzz read_correlation_fuzz contact_text_fuzz cooler_fuzz hic_fuzz

for target in read_correlation2 read_correlation contact_text cooler hic; do
  work="$out/fuzz_$target"
  rm -rf "$work" && mkdir -p "$work/corpus"
  max_len=4096
  leaks=""
  allocator=""
  if [ "$target" = cooler ]; then
    # the seeds are valid coolers written at fuzzing time, the largest (chunked) about 37 KB
    /usr/bin/python3 tests/fuzz/make_cooler_seeds.py "$work/corpus"
    max_len=40000
    leaks="suppressions=$PWD/tests/fuzz/hdf5_leaks.supp"
    # a corrupt header can make libhdf5 ask malloc for exabytes; glibc then returns NULL and the
    # library reports the file, as the program does, while AddressSanitizer's allocator would abort
    allocator="allocator_may_return_null=1"
  elif [ "$target" = hic ]; then
    # the seeds are small .hic files of versions 8 and 9 written from the format's description
    /usr/bin/python3 tests/data/hic/make_synthetic_hic.py "$work/corpus"
  else
    cp tests/fuzz/corpus/$target/* "$work/corpus/"
  fi
  echo "== fuzzing $target for ${seconds}s"
  status=0
  (cd "$work" && LSAN_OPTIONS="$leaks" ASAN_OPTIONS="$allocator" "../tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len="$max_len" \
     -rss_limit_mb=2048 -print_final_stats=1 corpus >fuzz.log 2>&1) || status=$?
  grep -E "^(#[0-9]+ +DONE|stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb))" "$work/fuzz.log" || true
  if [ "$status" -ne 0 ] || grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:" "$work/fuzz.log"; then
    tail -n 40 "$work/fuzz.log"
    echo "fuzzing $target found a fault (status $status); the log and crash-* input are in $work"
    exit 1
  fi
done
echo "fuzzing finished without faults"
