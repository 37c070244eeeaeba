#!/usr/bin/env bash
# Installs what is missing, builds, runs every test (also in a sanitizer build) and
# ends with one line "N passed, N failed, N skipped". Tests that need the shared data
# folder (../shared/data beside the repository) skip without it; when the folder is
# there, such a skip is a failure.
set -uo pipefail
cd "$(dirname "$0")"

jobs=$(nproc)
passed=0
failed=0
skipped=0
shared_data=../shared/data

# run_suite <build dir> <cmake options...>: configure, build, ctest; add up the counts.
run_suite() {
  local dir=$1; shift
  if ! cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"; echo "configure of $dir failed"; failed=$((failed + 1)); return
  fi
  if ! cmake --build "$dir" -j "$jobs"; then
    echo "build of $dir failed"; failed=$((failed + 1)); return
  fi
  local log="$dir/ctest.log" junit
  junit="$(pwd)/$dir/ctest-junit.xml"
  rm -f "$junit"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 \
    --output-junit "$junit" 2>&1 | tee "$log"
  local total fails skips
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
  fails=$(sed -n 's/.*, \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -1)
  if [ -z "$total" ]; then
    if grep -q "No tests were found" "$log"; then return; fi
    echo "ctest in $dir gave no summary"; failed=$((failed + 1)); return
  fi
  # ctest counts a skipped test among the "out of N" but not as failed; a disabled test
  # is in neither. Both are listed under "The following tests did not run:".
  skips=$(sed -n '/^The following tests did not run:/,/^$/p' "$log" |
          grep -c -E '\((Skipped|Disabled)\)$')
  local skipped_in_total
  skipped_in_total=$(sed -n '/^The following tests did not run:/,/^$/p' "$log" |
                     grep -c -E '\(Skipped\)$')
  passed=$((passed + total - fails - skipped_in_total))
  failed=$((failed + fails))
  skipped=$((skipped + skips))
  # A test that skips for want of the shared data names the folder in its output.
  if [ -d "$shared_data" ] && [ -f "$junit" ]; then
    local missed
    missed=$(awk 'BEGIN { RS = "</testcase>" }
                  /status="notrun"/ && /shared\/data/ {
                    if (match($0, /<testcase name="[^"]*"/))
                      print substr($0, RSTART + 16, RLENGTH - 17) }' "$junit")
    if [ -n "$missed" ]; then
      echo "tests in $dir skipped although $shared_data is there:"
      echo "$missed" | sed 's/^/  /'
      failed=$((failed + $(echo "$missed" | grep -c '')))
    fi
  fi
}

mkdir -p build build-asan
if ! scripts/install-deps; then
  echo "0 passed, 1 failed, 0 skipped"; exit 1
fi
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEVIDOR_WERROR=ON
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DEVIDOR_SANITIZE=ON -DEVIDOR_UNIT_ONLY=ON -DEVIDOR_WERROR=ON

# The first build installed into a temporary prefix and packaged as a .deb, each run
# from where it lands: one step of the count.
if scripts/check-install build >build/check-install.log 2>&1; then
  passed=$((passed + 1))
else
  cat build/check-install.log; echo "install check failed"; failed=$((failed + 1))
fi

# The module for 32-bit Windows (MinGW-w64, scripts/build-windows) and its tests under
# wine: the boundary tests through LoadLibrary and the unit tests (scripts/test-windows,
# which skips with one line where wine cannot start at all).
windows_start=$(date +%s)
mkdir -p build-win
if scripts/build-windows build-win >build-win/build.log 2>&1; then
  scripts/test-windows build-win 2>&1 | tee build-win/test.log
  win_line=$(grep -E '^[0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$' build-win/test.log | tail -1)
  if [ -n "$win_line" ]; then
    read -r win_pass _ win_fail _ win_skip _ <<<"$win_line"
    passed=$((passed + win_pass)); failed=$((failed + win_fail)); skipped=$((skipped + win_skip))
  else
    echo "Windows tests gave no summary"; failed=$((failed + 1))
  fi
else
  tail -60 build-win/build.log; echo "Windows build failed"; failed=$((failed + 1))
fi
echo "Windows build and tests took $(($(date +%s) - windows_start)) s"

# The browser suite (Chromium) against the desk program of the first build; its
# "# pass N" / "# fail N" lines add to the counts.
if e2e/install >build/e2e-install.log 2>&1; then
  timeout 1200 e2e/run build 2>&1 | tee build/e2e.log
  e2e_pass=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' build/e2e.log | tail -1)
  e2e_fail=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' build/e2e.log | tail -1)
  e2e_skip=$(sed -n 's/^# skipped \([0-9]*\)$/\1/p' build/e2e.log | tail -1)
  # A test cancelled (its hook or suite failed, or the run timed out) did not pass.
  e2e_cancel=$(sed -n 's/^# cancelled \([0-9]*\)$/\1/p' build/e2e.log | tail -1)
  if [ -n "$e2e_pass" ] && [ -n "$e2e_fail" ]; then
    passed=$((passed + e2e_pass)); failed=$((failed + e2e_fail + ${e2e_cancel:-0}))
    skipped=$((skipped + ${e2e_skip:-0}))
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

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
