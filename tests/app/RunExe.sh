#!/usr/bin/env bash
# Runs the real zuno.exe under Wine as a user would and checks its exact console bytes and exit code.
# Wine compiles the embedded shaders (the tone-mapper, and with --hdr the HDR original's encoder)
# but has no desktop duplication, so start-up ends there: the monitor line, the colour-space line
# and the refused duplication, exit code 5. Output goes to a pipe, so the lines must be plain UTF-8
# ending in a bare line feed.
#   RunExe.sh WINE_RUN WINE_STATE ZUNO_EXE
set -u
wine_run="$1"
state="$2"
exe="$3"

# "[i] 目标显示器 \\.\DISPLAY1", "[i] 色彩空间 mode=0（0=SDR 2=PQ 3=scRGB）SDR白点=200nits 峰值=1000nits"
# and "[x] DuplicateOutput 失败 hr=0x80004001" in UTF-8: Wine's one SDR monitor, which reports no
# white level and no peak, and its stub duplication.
monitor=$'[i] \xe7\x9b\xae\xe6\xa0\x87\xe6\x98\xbe\xe7\xa4\xba\xe5\x99\xa8 \\\\.\\DISPLAY1\n'
colour=$'[i] \xe8\x89\xb2\xe5\xbd\xa9\xe7\xa9\xba\xe9\x97\xb4 mode=0\xef\xbc\x880=SDR 2=PQ 3=scRGB\xef\xbc\x89'
colour+=$'SDR\xe7\x99\xbd\xe7\x82\xb9=200nits \xe5\xb3\xb0\xe5\x80\xbc=1000nits\n'
refused_dup=$'[x] DuplicateOutput \xe5\xa4\xb1\xe8\xb4\xa5 hr=0x80004001\n'

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail=0
# check NAME BETWEEN ARGS...: BETWEEN is what stands between the colour line and the duplication's.
check() {
  local name="$1"
  printf '%s' "$monitor$colour$2$refused_dup" >"$scratch/want.bin"
  shift 2
  local ok=1
  "$wine_run" --state "$state" "$exe" "$@" >"$scratch/out.bin" 2>"$scratch/err.bin"
  local rc=$?
  if ! cmp -s "$scratch/out.bin" "$scratch/want.bin"; then
    echo "FAIL $name: output is"
    od -An -c "$scratch/out.bin"
    echo "want"
    od -An -c "$scratch/want.bin"
    ok=0
  fi
  if [ "$rc" -ne 5 ]; then
    echo "FAIL $name: exit code $rc, want 5"
    ok=0
  fi
  if [ $ok -eq 1 ]; then
    echo "ok   $name (exit $rc)"
  else
    fail=1
  fi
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
check_refused "--curve filmic" "${refused}--curve${invalid}filmic" --once --curve filmic
check_refused "--dir without a value" "${refused}--dir${invalid}${missing}" --dir

check "--once" "" --once
check "--once --hdr" "" --once --hdr
check "no options" "" # resident mode opens the duplication before it registers F9
check "--once --raw --stats" "" --once --raw --stats
check "unknown arguments" "" --ONCE -x --once=1
# "[i] 指定：峰值=600nits SDR白点=203nits 曝光=0.5" in UTF-8.
chosen=$'[i] \xe6\x8c\x87\xe5\xae\x9a\xef\xbc\x9a\xe5\xb3\xb0\xe5\x80\xbc=600nits SDR\xe7\x99\xbd\xe7\x82\xb9=203nits '
chosen+=$'\xe6\x9b\x9d\xe5\x85\x89=0.5\n'
check "good values" "$chosen" --key=ctrl+shift+s --dir shots --peak 600 --white 203 --exposure 1/2 \
  --curve natural

exit $fail
