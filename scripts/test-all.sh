#!/usr/bin/env bash
# Installs what is missing, checks the formatting, then builds and tests
# every way the library is built, with warnings as errors:
#   sanitize  clang++ with AddressSanitizer, UndefinedBehaviorSanitizer and
#             clang-tidy; then the five fuzz targets, two minutes in all
#   linux     the .so with g++; then the suite again under valgrind
#   windows   the DLL with mingw-w64, its suite run under Wine
#   windows-x86  the 32-bit DLL (__stdcall) with mingw-w64, its suite run
#             under 32-bit Wine; on a kernel that runs no 32-bit x86
#             program, the checks of its files only (the rest skipped)
#   linux-aarch64, linux-armhf, linux-s390x
#             the .so cross-built with Debian's cross g++, its suite run
#             under qemu-user
#   python    the Python package's six wheels and its source distribution,
#             built from those builds, checked, and installed by pip into
#             virtual environments where pytest tests them
#             (scripts/test-python.sh)
#   dotnet    the NuGet package and the PowerShell module, built from those
#             builds and tested on .NET 10, under Mono and in PowerShell 7
#             (scripts/test-dotnet.sh); skipped where dotnet is missing
#   scripts/test-all.sh
# The steps overlap: one build at a time, on every core, while the suites
# of the builds before it run (each suite runs its tests in parallel, see
# CMakePresets.json), at most two suites at once; the fuzz targets and
# valgrind start as soon as their build is done, the Python and .NET steps
# once every build is. Each step's output is shown whole when it ends.
# Every step runs even when an earlier one failed (unless it needs that
# one's build); a summary at the end lists each step with its time, and
# each test that was skipped with its reason. Tests that need root (network
# namespaces, Debian packages) are skipped for other users. Exit status 0
# only when nothing failed. The fuzz targets share twice
# TARNWICK_WOL_FUZZ_SECONDS (default 60).
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh || exit 1

# Every build (the presets' and those the tests make) on every core.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

presets=(sanitize windows linux linux-aarch64 linux-armhf linux-s390x windows-x86)
# The order of the summary.
shown=(format sanitize fuzz linux valgrind windows windows-x86 linux-aarch64 linux-armhf
  linux-s390x python dotnet)

logs=$(mktemp -d)
declare -A result=() # step: its summary line
failed=0 passed_tests=0 failed_tests=0 skipped_tests=0 skipped=() started=$SECONDS

# kill_tree PID: PID and every process below it, children first.
kill_tree() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do kill_tree "$child"; done
  kill -TERM "$1" 2>/dev/null
}
declare -A running=() # PID of each step's job: its name
stop_all() {
  local pid
  for pid in "${!running[@]}"; do kill_tree "$pid"; done
  wait
  exit 130
}
trap stop_all INT TERM
trap 'rm -rf "$logs"' EXIT

cpu_of() { # NAME: ", CPU N s" when the step's CPU time is known
  [ -s "$logs/$1.cpu" ] && printf ', CPU %.0f s' "$(cat "$logs/$1.cpu")"
}
passed_line() { # NAME SECONDS [DETAIL]
  result[$1]=$(printf '%-14s passed  %4d s%s%s' "$1" "$2" "${3:+ ($3)}" "$(cpu_of "$1")")
}
failed_line() { # NAME SECONDS STATUS [DETAIL]
  result[$1]=$(printf '%-14s FAILED  %4d s (exit %d%s)%s' "$1" "$2" "$3" "${4:+; $4}" "$(cpu_of "$1")")
  failed=1
}
not_run() { # NAME REASON
  result[$1]=$(printf '%-14s not run: %s' "$1" "$2")
  failed=1
}

# --- what the steps do, each in a job of its own ---------------------------------
# A job writes its output to $logs/NAME.log, and its status, seconds and a
# detail to $logs/NAME.done; marks such as $logs/PRESET.built tell other
# jobs what they may use.

# one_of_two_suites COMMAND...: a suite's tests, at most two suites at once.
one_of_two_suites() {
  local slot status
  while :; do
    for slot in 1 2; do
      # The slot is held as long as COMMAND runs (-n: taken, try the next).
      flock -n -E 75 "$logs/suite-$slot.lock" "$@"
      status=$?
      [ "$status" = 75 ] || return "$status"
    done
    sleep 1
  done
}

# built PRESET: waits until PRESET's build has ended, well or not.
built() {
  until [ -e "$logs/$1.built" ]; do sleep 1; done
}

# preset PRESET [BEFORE]: configures and builds PRESET once BEFORE's build
# has ended (one build at a time, on every core, after the suites that run
# meanwhile: their tests wait for the programs they start), then runs its
# suite: what `cmake --workflow --preset PRESET` does.
preset() {
  local start build_seconds build_cpu status
  [ -z "${2:-}" ] || built "$2"
  start=$SECONDS
  if ! nice -n 5 cmake --preset "$1" || ! nice -n 5 cmake --build --preset "$1"; then
    touch "$logs/$1.built"
    echo "1 $((SECONDS - start)) build" >"$logs/$1.done"
    return
  fi
  touch "$logs/$1.built"
  build_seconds=$((SECONDS - start))
  cpu_seconds "$logs/$1.build-cpu"
  build_cpu=$(cat "$logs/$1.build-cpu")
  start=$SECONDS
  one_of_two_suites ctest --preset "$1"
  status=$?
  echo "$status $((build_seconds + SECONDS - start)) build $build_seconds s (CPU $build_cpu s), tests $((SECONDS - start)) s" \
    >"$logs/$1.done"
}

# after NAME PRESET COMMAND...: the step NAME, COMMAND, once PRESET's build
# has ended; status 78 says that it cannot run, in its last line.
after() {
  local name=$1 start
  built "$2"
  shift 2
  start=$SECONDS
  "$@"
  echo "$? $((SECONDS - start))" >"$logs/$name.done"
}

# cpu_seconds FILE: the CPU seconds, user and system, of every process this
# shell has waited for, into FILE (times in this shell: a subshell's own
# count starts at zero).
cpu_seconds() {
  times >"$1.times"
  awk 'NR == 2 { printf "%.0f\n", cpu($1) + cpu($2) }
    function cpu(t) { split(t, part, "m"); return part[1] * 60 + part[2] }' "$1.times" >"$1"
}

# start NAME FUNCTION ARGS...: the step NAME in the background.
start() {
  local name=$1
  shift
  ( "$@" >"$logs/$name.log" 2>&1
    cpu_seconds "$logs/$name.cpu" ) &
  running[$!]=$name
}

# --- what the main job does when a step ends -----------------------------------------

# CTest's counts and skipped tests (with the reason each printed) of a
# preset's step.
count_tests() { # NAME
  local log=$logs/$1.log last=build/$1/Testing/Temporary/LastTest.log total bad skip
  total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -n 1)
  bad=$(sed -n 's/.* \([0-9]*\) tests failed out of [0-9]*$/\1/p' "$log" | tail -n 1)
  [ -n "$total" ] || return 0
  skip=$(grep -c '(Skipped)$' "$log")
  passed_tests=$((passed_tests + total - bad - skip))
  failed_tests=$((failed_tests + bad))
  skipped_tests=$((skipped_tests + skip))
  [ "$skip" -gt 0 ] && [ -f "$last" ] || return 0
  local name reason
  while read -r name; do
    reason=$(awk -v test="$name" '
      $2 == "Test:" && $1 ~ /^[0-9]+\/[0-9]+$/ { current = $3 }
      current == test && /^SKIP: / { sub(/^SKIP: /, ""); print; exit }' "$last")
    skipped+=("$1/$name: ${reason:-no reason given}")
  done < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$log")
}

# ended NAME: shows the step's output and notes its outcome.
ended() {
  local name=$1 status seconds detail
  read -r status seconds detail <"$logs/$name.done"
  echo "== $name"
  cat "$logs/$name.log"
  case "$name:$detail" in
  *:build) failed_line "$name" "$seconds" "$status" "the build failed" ;;
  *) if [ "$status" = 0 ]; then passed_line "$name" "$seconds" "$detail"; else failed_line "$name" "$seconds" "$status" "$detail"; fi ;;
  esac
  echo "== $name: ${result[$name]}"
  case "$name" in
  fuzz | valgrind) ;;
  python | dotnet)
    local step_passed step_failed
    read -r step_passed step_failed < <(sed -n \
      "s/^test-$name: \\([0-9]*\\) passed, \\([0-9]*\\) failed\$/\\1 \\2/p" "$logs/$name.log")
    passed_tests=$((passed_tests + ${step_passed:-0}))
    failed_tests=$((failed_tests + ${step_failed:-0}))
    ;;
  *) count_tests "$name" ;;
  esac
}

# --- the run ---------------------------------------------------------------------------

echo "== format: clang-format --dry-run --Werror on every C and C++ file"
format_start=$SECONDS
if git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format --dry-run --Werror; then
  passed_line format $((SECONDS - format_start))
else
  failed_line format $((SECONDS - format_start)) 1
fi

before=
for each in "${presets[@]}"; do
  start "$each" preset "$each" "$before"
  before=$each
done
fuzz_step() {
  if [ -x build/sanitize/bin/packet_fuzz ]; then
    scripts/fuzz.sh "${TARNWICK_WOL_FUZZ_SECONDS:-60}"
  else
    echo "the sanitize build made no fuzz targets"
    return 78
  fi
}
valgrind_step() {
  if [ -x build/linux/bin/packet_test ]; then
    scripts/valgrind.sh build/linux
  else
    echo "the linux build made no test programs"
    return 78
  fi
}
start fuzz after fuzz sanitize fuzz_step
start valgrind after valgrind linux valgrind_step
# The Python, .NET and PowerShell packages, from the builds above.
start python after python "${presets[-1]}" scripts/test-python.sh
if command -v dotnet >/dev/null; then
  start dotnet after dotnet "${presets[-1]}" scripts/test-dotnet.sh
elif [ "${CI:-}" = true ] && [ "$(id -u)" = 0 ]; then
  not_run dotnet "dotnet (the .NET SDK) is not installed"
else
  result[dotnet]=$(printf '%-14s skipped: dotnet (the .NET SDK) is not installed' dotnet)
fi

while [ ${#running[@]} -gt 0 ]; do
  wait -n -p done_pid
  name=${running[$done_pid]}
  unset "running[$done_pid]"
  if [ -e "$logs/$name.done" ] && [ "$(cut -d' ' -f1 "$logs/$name.done")" = 78 ]; then
    not_run "$name" "$(tail -n 1 "$logs/$name.log")"
    continue
  fi
  [ -e "$logs/$name.done" ] || echo "1 0 the step ended without a result" >"$logs/$name.done"
  ended "$name"
done

echo
echo "== Summary"
for each in "${shown[@]}"; do
  [ -z "${result[$each]:-}" ] || echo "  ${result[$each]}"
done
printf '  %-14s         %4d s\n' "in all" $((SECONDS - started))
if [ ${#skipped[@]} -gt 0 ]; then
  echo "Skipped tests:"
  printf '  %s\n' "${skipped[@]}"
fi
echo "test-all: $passed_tests passed, $failed_tests failed, $skipped_tests skipped"
exit "$failed"
