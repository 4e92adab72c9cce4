#!/bin/sh
# Installs the build tree under a scratch prefix, then builds and runs the caller of
# tests/install against that prefix alone.
# Usage: run_installed_caller.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR
set -eu
build=$1 source=$2 scratch=$3
rm -rf "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
cmake -S "$source/tests/install" -B "$scratch/caller" -DCMAKE_PREFIX_PATH="$scratch/prefix" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$scratch/caller" -j 2 >/dev/null
"$scratch/caller/library_caller_test"
