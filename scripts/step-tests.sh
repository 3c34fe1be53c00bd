# The tests of a step of scripts/test-all.sh that are no CTest suite
# (scripts/test-dotnet.sh, scripts/test-python.sh), sourced by them:
#   run_test NAME COMMAND...   runs one test, counts it and notes its time;
#                              status 77 is a skip, its output's last line
#                              the reason
#   sum_up STEP                lists them, then prints the line that
#                              test-all.sh counts: "STEP: N passed, N failed";
#                              status 0 only when nothing failed
passed=0 failed=0 results=()

run_test() { # NAME COMMAND...
  local name=$1 start=$SECONDS status log
  shift
  echo "-- $name"
  log=$(mktemp)
  "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  if [ "$status" = 0 ]; then
    passed=$((passed + 1))
    results+=("$(printf '%-18s passed  %4d s' "$name" $((SECONDS - start)))")
  elif [ "$status" = 77 ]; then
    results+=("$(printf '%-18s skipped: %s' "$name" "$(tail -n 1 "$log" | sed 's/^SKIP: //')")")
  else
    failed=$((failed + 1))
    results+=("$(printf '%-18s FAILED  %4d s (exit %d)' "$name" $((SECONDS - start)) "$status")")
  fi
  rm -f "$log"
}

sum_up() { # STEP
  echo
  printf '  %s\n' "${results[@]}"
  echo "$1: $passed passed, $failed failed"
  [ "$failed" = 0 ]
}
