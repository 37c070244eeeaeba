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

# The browser suite (Chromium) against the desk program of the first build; its
# "# pass N" / "# fail N" lines add to the counts.
if e2e/install >build/e2e-install.log 2>&1; then
  timeout 300 e2e/run build 2>&1 | tee build/e2e.log
  e2e_pass=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' build/e2e.log | tail -1)
  e2e_fail=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' build/e2e.log | tail -1)
  if [ -n "$e2e_pass" ] && [ -n "$e2e_fail" ]; then
    passed=$((passed + e2e_pass)); failed=$((failed + e2e_fail))
  else
    echo "browser suite gave no summary"; failed=$((failed + 1))
  fi
else
  cat build/e2e-install.log; echo "browser suite install failed"; failed=$((failed + 1))
fi

# The fuzz targets (clang, libFuzzer), about a minute from their kept corpora; their
# "# pass N" / "# fail N" lines add to the counts.
timeout 1200 fuzz/run --seconds 60 2>&1 | tee build/fuzz.log
fuzz_pass=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' build/fuzz.log | tail -1)
fuzz_fail=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' build/fuzz.log | tail -1)
if [ -n "$fuzz_pass" ] && [ -n "$fuzz_fail" ]; then
  passed=$((passed + fuzz_pass)); failed=$((failed + fuzz_fail))
else
  echo "fuzz run gave no summary"; failed=$((failed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
