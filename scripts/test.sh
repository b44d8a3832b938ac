#!/usr/bin/env bash
# Installs what is missing, then checks Pixtrel as CI does (.ci/run calls this), each build making only
# what its leg runs:
#   format  every C++ source against .clang-format;
#   build   RelWithDebInfo with line tables only (-g1), everything, warnings as errors (test sources at -O0);
#           then every suite;
#   plain   the core's suites and the writer sweep's stored digests of that build once more with the vector
#           code off (PIXTREL_SIMD=off);
#   asan    AddressSanitizer and UBSan over the byte-reading suites (labels in $asan_labels), built with
#           clang when it is installed, which then also builds the libFuzzer targets and runs each for a
#           minute (PX_FUZZ_SECONDS);
#   tsan    ThreadSanitizer over the tests labelled "threads", built with clang when it is installed.
# PX_JOBS sets the parallel build jobs (default: the processors), PX_TEST_JOBS the tests run at once
# (default: twice PX_JOBS); each phase prints its time.  Figures and the reasons for these choices:
# docs/design/ci.md.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${PX_JOBS:-$(nproc 2>/dev/null || echo 2)}
# Most suites wait on timers and child processes more than they compute: two tests per processor.
test_jobs=${PX_TEST_JOBS:-$((2 * jobs))}
fuzz_seconds=${PX_FUZZ_SECONDS:-60}
asan_labels='platform|palettes|pictures|readers|shell'

# Each phase prints its wall time and the processor time of its commands (user and system time of every
# finished child, from /proc: on a shared machine the second says more than the first).
ticks=$(getconf CLK_TCK)
child_cpu() {
  local stat
  read -r stat < /proc/$$/stat
  set -- ${stat##*) }
  echo $(((${14} + ${15}) / ticks))
}
phase_name=
phase_start=$SECONDS
phase_cpu=$(child_cpu)
run_start=$SECONDS
run_cpu=$phase_cpu
phase() {
  local cpu
  cpu=$(child_cpu)
  [ -n "$phase_name" ] &&
    printf -- '-- %s took %d s, processor %d s\n' "$phase_name" $((SECONDS - phase_start)) $((cpu - phase_cpu))
  phase_name=$1
  phase_start=$SECONDS
  phase_cpu=$cpu
  [ -n "$phase_name" ] && printf '\n== %s\n' "$phase_name"
  return 0
}

phase format
scripts/check-format.sh

phase build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXTREL_TESTS=ON -DPIXTREL_WERROR=ON \
      "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
cmake --build build -j "$jobs"
phase tests
ctest --test-dir build --output-on-failure -j "$test_jobs" --timeout 600
# The plain path, as processors without SSE2's or AVX2's paths take it: the core, where all vector code lives (its
# tests also run each level this processor executes in the pass above), and every mode's files and previews against
# the stored digests.
phase plain-tests
PIXTREL_SIMD=off ctest --test-dir build --output-on-failure -j "$test_jobs" --timeout 600 --no-tests=error -L core
PIXTREL_SIMD=off ctest --test-dir build --output-on-failure -j "$test_jobs" --timeout 600 --no-tests=error -R AsStored

# Sanitizer builds: line tables only and -O1, the speed AddressSanitizer's authors advise.  Warnings stay
# warnings there: GCC's flow warnings (array bounds, string overflow) misfire on instrumented code, and the
# build leg above already holds the sources to no warnings.
san_flags="-O1 -g1"
san=(-G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=$san_flags" "-DCMAKE_CXX_FLAGS_DEBUG=$san_flags"
     -DPIXTREL_UI=OFF)
# clang where it is installed: it builds the libFuzzer targets, and its ThreadSanitizer runs the thread
# tests in about half of GCC's time (docs/design/ci.md).  Each sanitizer build takes clang when it can use
# that sanitizer, else gcc.
clang_with() {
  command -v clang++ > /dev/null && command -v clang > /dev/null &&
    echo "$2" | clang++ -x c++ "$1" - -o /dev/null 2> /dev/null
}
clang_compilers=(-DCMAKE_C_COMPILER="$(command -v clang)" -DCMAKE_CXX_COMPILER="$(command -v clang++)")
fuzz=OFF
asan_compilers=()
if clang_with -fsanitize=fuzzer 'extern "C" int LLVMFuzzerTestOneInput(const char *, long) { return 0; }'; then
  fuzz=ON
  asan_compilers=("${clang_compilers[@]}")
fi
tsan_compilers=()
if clang_with -fsanitize=thread 'int main() { return 0; }'; then
  tsan_compilers=("${clang_compilers[@]}")
fi
# CMake cannot switch the compiler of a configured build: a build folder made by the other one starts anew.
# keep_if_compiler FOLDER COMPILER-ARGUMENTS...
keep_if_compiler() {
  local folder=$1 cached
  shift
  [ -f "$folder/CMakeCache.txt" ] || return 0
  cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$folder/CMakeCache.txt")
  if { [ $# -gt 0 ] && [ "$cached" != "$(command -v clang++)" ]; } ||
     { [ $# -eq 0 ] && [[ $cached == *clang* ]]; }; then
    rm -rf "$folder"
  fi
}
keep_if_compiler build-asan "${asan_compilers[@]}"
keep_if_compiler build-tsan "${tsan_compilers[@]}"

phase asan-build
cmake -S . -B build-asan "${san[@]}" "${asan_compilers[@]}" -DPIXTREL_SANITIZE=ON -DPIXTREL_FUZZ=$fuzz \
      "-DPIXTREL_SUITES=$asan_labels"
cmake --build build-asan -j "$jobs"
phase asan-tests
ctest --test-dir build-asan --output-on-failure -j "$test_jobs" --timeout 900 -L "$asan_labels"
phase fuzz
if [ "$fuzz" = ON ]; then
  scripts/fuzz.sh build-asan "$fuzz_seconds"
else
  echo "fuzz: skipped, clang with libFuzzer is not installed"
fi

phase tsan-build
cmake -S . -B build-tsan "${san[@]}" "${tsan_compilers[@]}" -DPIXTREL_TSAN=ON -DPIXTREL_SUITES=threads
cmake --build build-tsan -j "$jobs"
phase tsan-tests
ctest --test-dir build-tsan --output-on-failure -j "$test_jobs" --timeout 900 -L threads
phase ""
printf -- '-- all took %d s, processor %d s\n' $((SECONDS - run_start)) $(($(child_cpu) - run_cpu))
