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
want=$'[i] \xe7\x9b\xae\xe6\xa0\x87\xe6\x98\xbe\xe7\xa4\xba\xe5\x99\xa8 \\\\.\\DISPLAY1\n'
want+=$'[i] \xe8\x89\xb2\xe5\xbd\xa9\xe7\xa9\xba\xe9\x97\xb4 mode=0\xef\xbc\x880=SDR 2=PQ 3=scRGB\xef\xbc\x89'
want+=$'SDR\xe7\x99\xbd\xe7\x82\xb9=200nits \xe5\xb3\xb0\xe5\x80\xbc=1000nits\n'
want+=$'[x] DuplicateOutput \xe5\xa4\xb1\xe8\xb4\xa5 hr=0x80004001\n'

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
printf '%s' "$want" >"$scratch/want.bin"

fail=0
check() {
  local name="$1"
  shift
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

check "--once" --once
check "--once --hdr" --once --hdr
check "no options" # resident mode opens the duplication before it registers F9
check "--once --raw --stats" --once --raw --stats
check "unknown arguments" --ONCE -x --once=1

exit $fail
