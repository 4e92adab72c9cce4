#!/bin/sh
# Installs the build tree under a scratch prefix, then builds and runs the callers of
# tests/install against that prefix alone: both found by find_package, the one of the
# simulation's fields also built with the flags of pkg-config, and every installed header
# compiled with nothing but the prefix's include/.
# Usage: run_installed_caller.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR CXX
set -eu
build=$1 source=$2 scratch=$3 cxx=$4
rm -rf "$scratch"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
cmake -S "$source/tests/install" -B "$scratch/caller" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$scratch/caller" -j 2 >/dev/null
"$scratch/caller/library_caller_test"
"$scratch/caller/simulation_fields_test"

pc_dir=$(dirname "$(find "$prefix" -name chromlat.pc)")
flags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs chromlat gtest_main)
# shellcheck disable=SC2086 # the flags are words
"$cxx" -std=c++20 -O1 -o "$scratch/simulation_fields_test" "$source/tests/install/simulation_fields_test.cpp" $flags
"$scratch/simulation_fields_test"

(cd "$prefix/include" && find chromlat -name '*.h' | sort | sed 's/.*/#include <&>/') >"$scratch/all_headers.cpp"
echo '#include <chromlat.h>' >>"$scratch/all_headers.cpp"
"$cxx" -std=c++20 -fsyntax-only $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags chromlat) "$scratch/all_headers.cpp"
