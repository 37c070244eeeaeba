#!/usr/bin/env bash
# Installs what is missing, builds, runs every test (also in a sanitizer build) and
# ends with one line "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")"

jobs=$(nproc)
passed=0
failed=0

# run_suite <build dir> <cmake options...>: configure, build, ctest; add up the counts.
run_suite() {
  local dir=$1; shift
  if ! cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"; echo "configure of $dir failed"; failed=$((failed + 1)); return
  fi
  if ! cmake --build "$dir" -j "$jobs"; then
    echo "build of $dir failed"; failed=$((failed + 1)); return
  fi
  local log="$dir/ctest.log"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 2>&1 | tee "$log"
  local total fails
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
  fails=$(sed -n 's/.*, \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -1)
  if [ -z "$total" ]; then
    if grep -q "No tests were found" "$log"; then return; fi
    echo "ctest in $dir gave no summary"; failed=$((failed + 1)); return
  fi
  passed=$((passed + total - fails))
  failed=$((failed + fails))
}

mkdir -p build build-asan
if ! scripts/install-deps; then
  echo "0 passed, 1 failed"; exit 1
fi
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DEVIDOR_SANITIZE=ON -DEVIDOR_UNIT_ONLY=ON

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
