#!/usr/bin/env bash
# Runs the real zuno.exe under Wine as a user would and checks its exact console bytes and exit code.
# Wine has no desktop duplication and cannot compile the tone-mapper, so start-up ends at the
# pipeline: the monitor line, the compiler's complaint, exit code 4. Output goes to a pipe, so the
# lines must be plain UTF-8 ending in a bare line feed.
#   RunExe.sh WINE_RUN WINE_STATE ZUNO_EXE
set -u
wine_run="$1"
state="$2"
exe="$3"

fail=0
check() {
  local name="$1" expected_rc="$2"
  shift 2
  local out rc before=$fail
  out="$("$wine_run" --state "$state" "$exe" "$@" 2>/dev/null)"
  rc=$?
  # Expected first line: "[i] 目标显示器 \\.\DISPLAY1" in UTF-8.
  local first
  first="$(printf '%s\n' "$out" | sed -n 1p)"
  local want_first=$'[i] \xe7\x9b\xae\xe6\xa0\x87\xe6\x98\xbe\xe7\xa4\xba\xe5\x99\xa8 \\\\.\\DISPLAY1'
  if [ "$first" != "$want_first" ]; then
    echo "FAIL $name: first line is [$first], want [$want_first]"
    fail=1
  fi
  # Then the compile failure with the compiler's own text citing the source name. Wine compiles
  # the whole text for each stage and stops at the first construct it lacks, so the vertex stage fails.
  local second
  second="$(printf '%s\n' "$out" | sed -n 2p)"
  local want_prefix=$'[x] VS \xe7\xbc\x96\xe8\xaf\x91\xe5\xa4\xb1\xe8\xb4\xa5: '
  case "$second" in
    "$want_prefix"*lumgrab.hlsl*) ;;
    *) echo "FAIL $name: second line is [$second], want [$want_prefix<compiler text citing lumgrab.hlsl>]"; fail=1 ;;
  esac
  if printf '%s' "$out" | grep -q $'\r'; then
    echo "FAIL $name: a carriage return reached the output"
    fail=1
  fi
  # No colour-space line and nothing after a failed pipeline.
  if printf '%s' "$out" | grep -q $'\xe8\x89\xb2\xe5\xbd\xa9\xe7\xa9\xba\xe9\x97\xb4'; then
    echo "FAIL $name: a colour-space line was printed after the pipeline failed"
    fail=1
  fi
  if [ "$rc" -ne "$expected_rc" ]; then
    echo "FAIL $name: exit code $rc, want $expected_rc"
    fail=1
  fi
  if [ $fail -eq $before ]; then echo "ok   $name (exit $rc)"; fi
}

# A refused value ends the run before the monitor is even looked for: its line, then what the
# option takes, exit code 8.
check_refused() {
  local name="$1" want_first="$2"
  shift 2
  local out rc
  out="$("$wine_run" --state "$state" "$exe" "$@" 2>/dev/null)"
  rc=$?
  local first lines
  first="$(printf '%s\n' "$out" | sed -n 1p)"
  lines="$(printf '%s\n' "$out" | wc -l)"
  if [ "$first" != "$want_first" ] || [ "$lines" -ne 2 ] || [ "$rc" -ne 8 ]; then
    echo "FAIL $name: exit $rc, $lines line(s), first [$first], want exit 8, 2 lines, [$want_first]"
    fail=1
  else
    echo "ok   $name (exit $rc)"
  fi
}

# "[x] 选项 --key 的值无效：" and "（缺少）" in UTF-8.
refused=$'[x] \xe9\x80\x89\xe9\xa1\xb9 '
invalid=$' \xe7\x9a\x84\xe5\x80\xbc\xe6\x97\xa0\xe6\x95\x88\xef\xbc\x9a'
missing=$'\xef\xbc\x88\xe7\xbc\xba\xe5\xb0\x91\xef\xbc\x89'
check_refused "--key F99" "${refused}--key${invalid}F99" --once --key F99
check_refused "--peak=600nits" "${refused}--peak${invalid}600nits" --peak=600nits
check_refused "--dir without a value" "${refused}--dir${invalid}${missing}" --dir

check "no options" 4
check "--once --raw --stats" 4 --once --raw --stats
check "unknown arguments" 4 --ONCE -x --once=1
check "good values" 4 --key=ctrl+shift+s --dir shots --peak 600 --white 203 --exposure 1/2

exit $fail
