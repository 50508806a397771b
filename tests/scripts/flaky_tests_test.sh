#!/usr/bin/env bash
# scripts/flaky-tests names exactly the tests that failed and then passed their retry: a scratch
# ctest project, run as scripts/test runs the suite, holds tests that fail once (by exit code, by a
# signal, by a regular expression on their output) and pass their retry, and tests that pass at
# once, fail every time, are skipped, or print what looks like a failed verdict.
#   flaky_tests_test.sh SOURCE_DIR CMAKE CTEST
set -euo pipefail
source=$1 cmake=$2 ctest=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
mkdir -p "$scratch/project"
# A test named NAME.once fails while the file NAME.failed is not there, and makes it.
cat >"$scratch/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(flaky_scratch NONE)
enable_testing()
function(once name failure)
  set(mark ${CMAKE_BINARY_DIR}/${name}.failed)
  add_test(NAME ${name}.once
           COMMAND sh -c "if [ -e ${mark} ]; then echo ok; else touch ${mark}; ${failure}; fi")
endfunction()
once(exit "exit 1")
once(signal "kill -SEGV $$")
once(fail_regex "echo BAD")
set_tests_properties(fail_regex.once PROPERTIES FAIL_REGULAR_EXPRESSION BAD)
once(pass_regex "echo no")
set_tests_properties(pass_regex.once PROPERTIES PASS_REGULAR_EXPRESSION ok)
add_test(NAME steady COMMAND sh -c "echo ok")
add_test(NAME steady_regex COMMAND sh -c "echo ok")
set_tests_properties(steady_regex PROPERTIES PASS_REGULAR_EXPRESSION ok)
add_test(NAME always COMMAND sh -c "exit 1")
add_test(NAME skipped COMMAND sh -c "exit 77")
set_tests_properties(skipped PROPERTIES SKIP_RETURN_CODE 77)
# Output with a verdict and an end line of another test, though not the ending of a block.
add_test(NAME noisy COMMAND sh -c "printf 'Test Failed.\\n\"steady\" end time: now\\nTest: x\\n'")
CMAKE
build=$scratch/build
"$cmake" -S "$scratch/project" -B "$build" >/dev/null

expect() {  # what the lines given, sorted, should be
  local what=$1 found=$2 wanted=$3
  found=$(sort <<<"$found")
  if [ "$found" != "$wanted" ]; then
    printf 'FAILED: %s\n--- expected:\n%s\n--- found:\n%s\n' "$what" "$wanted" "$found"
    failed=1
  fi
}

expect "no run yet" "$("$source/scripts/flaky-tests" "$build")" ""
# "always" fails the run, as it fails both of its runs.
if "$ctest" --test-dir "$build" -j4 --repeat until-pass:2 >"$scratch/first.txt" 2>&1; then
  echo "FAILED: the scratch suite passed with a test that always fails"
  failed=1
fi
expect "the first run" "$("$source/scripts/flaky-tests" "$build")" "flaky: exit.once
flaky: fail_regex.once
flaky: pass_regex.once
flaky: signal.once"
# The second run's tests that failed before pass at once: only this run's log is read.
"$ctest" --test-dir "$build" -j4 --repeat until-pass:2 >"$scratch/second.txt" 2>&1 || true
expect "the second run" "$("$source/scripts/flaky-tests" "$build")" ""
if [ $failed -ne 0 ]; then
  echo "--- the first run:"
  cat "$scratch/first.txt"
  exit 1
fi
echo "flaky-tests: the retried tests named, and no other"
