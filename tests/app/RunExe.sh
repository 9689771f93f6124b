#!/usr/bin/env bash
# Runs the real zuno.exe under Wine as a user would and checks its exact console bytes and exit code.
# Wine compiles the embedded shaders (the tone-mapper, and with --hdr the HDR original's encoder)
# but has no desktop duplication, so start-up ends there: the monitor line, the colour-space line
# and the refused duplication, exit code 5. Output goes to a pipe, so the lines must be plain UTF-8
# ending in a bare line feed.
#   RunExe.sh WINE_RUN WINE_STATE ZUNO_EXE VERSION
set -u
wine_run="$1"
state="$2"
exe="$3"
version="$4"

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
# check NAME BEFORE BETWEEN ARGS...: BEFORE is what comes before the monitor line, BETWEEN what
# stands between the colour line and the duplication's.
check() {
  local name="$1"
  printf '%s' "$2$monitor$colour$3$refused_dup" >"$scratch/want.bin"
  shift 3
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

check "--once" "" "" --once
check "--once --hdr" "" "" --once --hdr
check "no options" "" "" # resident mode opens the duplication before it registers F9
check "--once --raw --stats" "" "" --once --raw --stats
# "[!] 未知选项 …，已忽略（--help 列出全部选项）" in UTF-8, once for each.
unknown_head=$'[!] \xe6\x9c\xaa\xe7\x9f\xa5\xe9\x80\x89\xe9\xa1\xb9 '
unknown_tail=$'\xef\xbc\x8c\xe5\xb7\xb2\xe5\xbf\xbd\xe7\x95\xa5\xef\xbc\x88--help '
unknown_tail+=$'\xe5\x88\x97\xe5\x87\xba\xe5\x85\xa8\xe9\x83\xa8\xe9\x80\x89\xe9\xa1\xb9\xef\xbc\x89\n'
check "unknown arguments" "${unknown_head}--ONCE${unknown_tail}${unknown_head}-x${unknown_tail}${unknown_head}--once=1${unknown_tail}" "" --ONCE -x --once=1
# "[i] 指定：峰值=600nits SDR白点=203nits 曝光=0.5" in UTF-8.
chosen=$'[i] \xe6\x8c\x87\xe5\xae\x9a\xef\xbc\x9a\xe5\xb3\xb0\xe5\x80\xbc=600nits SDR\xe7\x99\xbd\xe7\x82\xb9=203nits '
chosen+=$'\xe6\x9b\x9d\xe5\x85\x89=0.5\n'
check "good values" "" "$chosen" --key=ctrl+shift+s --dir shots --peak 600 --white 203 --exposure 1/2 \
  --curve natural
# "[i] 指定：峰值=80nits SDR白点=1000nits 曝光=1", then "[!] SDR 白点不低于峰值：高光不再压缩，会直接裁掉".
clipped=$'[i] \xe6\x8c\x87\xe5\xae\x9a\xef\xbc\x9a\xe5\xb3\xb0\xe5\x80\xbc=80nits SDR\xe7\x99\xbd\xe7\x82\xb9=1000nits '
clipped+=$'\xe6\x9b\x9d\xe5\x85\x89=1\n'
clipped+=$'[!] SDR \xe7\x99\xbd\xe7\x82\xb9\xe4\xb8\x8d\xe4\xbd\x8e\xe4\xba\x8e\xe5\xb3\xb0\xe5\x80\xbc\xef\xbc\x9a'
clipped+=$'\xe9\xab\x98\xe5\x85\x89\xe4\xb8\x8d\xe5\x86\x8d\xe5\x8e\x8b\xe7\xbc\xa9\xef\xbc\x8c\xe4\xbc\x9a\xe7\x9b\xb4\xe6\x8e\xa5\xe8\xa3\x81\xe6\x8e\x89\n'
check "white above peak" "" "$clipped" --once --white 1000 --peak 80

# --help, -h and /? print the usage, --version the version; exit code 0, nothing opened.
check_answer() {
  local name="$1" want_first="$2" want_lines="$3"
  shift 3
  local out rc
  out="$("$wine_run" --state "$state" "$exe" "$@" 2>/dev/null)"
  rc=$?
  local first lines
  first="$(printf '%s\n' "$out" | sed -n 1p)"
  lines="$(printf '%s\n' "$out" | wc -l)"
  if [ "$first" != "$want_first" ] || [ "$lines" -lt "$want_lines" ] || [ "$rc" -ne 0 ] ||
    printf '%s\n' "$out" | grep -q 'DISPLAY1'; then
    echo "FAIL $name: exit $rc, $lines line(s), first [$first], want exit 0, [$want_first]"
    fail=1
  else
    echo "ok   $name (exit $rc)"
  fi
}
# "用法：zuno.exe [选项]" in UTF-8; the usage has more than 30 lines.
usage=$'\xe7\x94\xa8\xe6\xb3\x95\xef\xbc\x9azuno.exe [\xe9\x80\x89\xe9\xa1\xb9]'
check_answer "--help" "$usage" 30 --help
check_answer "-h" "$usage" 30 -h
check_answer "/?" "$usage" 30 "/?"
check_answer "--version" "zuno $version" 1 --version
check_answer "--once --version" "zuno $version" 1 --once --version

# A --dir that cannot hold shots is refused at start-up with why, and so is F12 alone. The
# reasons in UTF-8: a file in the way, no such drive, a name Windows refuses, F12's.
not_folder=$'\xef\xbc\x88\xe8\xb7\xaf\xe5\xbe\x84\xe4\xb8\x8a\xe5\xb7\xb2\xe6\x9c\x89\xe5\x90\x8c\xe5\x90\x8d\xe7\x9a\x84\xe6\x96\x87\xe4\xbb\xb6\xef\xbc\x8c\xe4\xb8\x8d\xe6\x98\xaf\xe6\x96\x87\xe4\xbb\xb6\xe5\xa4\xb9\xef\xbc\x89'
no_drive=$'\xef\xbc\x88\xe6\xb2\xa1\xe6\x9c\x89\xe8\xbf\x99\xe4\xb8\xaa\xe9\xa9\xb1\xe5\x8a\xa8\xe5\x99\xa8\xef\xbc\x89'
bad_name=$'\xef\xbc\x88Windows \xe4\xb8\x8d\xe5\x85\x81\xe8\xae\xb8\xe7\x9a\x84\xe5\x90\x8d\xe5\xad\x97\xef\xbc\x9a\xe4\xb8\x8d\xe8\x83\xbd\xe5\x90\xab < > : " | ? *\xef\xbc\x8c\xe4\xb9\x9f\xe4\xb8\x8d\xe8\x83\xbd\xe6\x98\xaf CON\xe3\x80\x81NUL \xe8\xbf\x99\xe7\xb1\xbb\xe4\xbf\x9d\xe7\x95\x99\xe5\x90\x8d\xef\xbc\x89'
f12_reason=$'\xef\xbc\x88F12 \xe5\x8d\x95\xe7\x8b\xac\xe6\x8c\x89\xe6\x97\xb6\xe7\x95\x99\xe7\xbb\x99\xe8\xb0\x83\xe8\xaf\x95\xe5\x99\xa8\xef\xbc\x8cWindows \xe4\xb8\x8d\xe8\xae\xa9\xe6\xb3\xa8\xe5\x86\x8c\xef\xbc\x8c\xe8\xaf\xb7\xe5\x8a\xa0\xe4\xbf\xae\xe9\xa5\xb0\xe9\x94\xae\xe6\x88\x96\xe6\x8d\xa2\xe9\x94\xae\xef\xbc\x89'
touch "$scratch/afile"
check_refused "--dir on a file" "${refused}--dir${invalid}Z:$scratch/afile$not_folder" \
  --once --dir "Z:$scratch/afile"
check_refused "--dir on a missing drive" "${refused}--dir${invalid}Q:\\nodrive\\x$no_drive" \
  --once --dir 'Q:\nodrive\x'
check_refused "--dir with refused characters" "${refused}--dir${invalid}Z:\\tmp\\bad<name>|x$bad_name" \
  --once '--dir=Z:\tmp\bad<name>|x'
check_refused "--dir CON" "${refused}--dir${invalid}CON$bad_name" --dir CON
check_refused "--key F12" "${refused}--key${invalid}F12$f12_reason" --key F12 --once
# --delay waits only before the single shot: without --once its good value is refused too.
needs_once=$'\xef\xbc\x88\xe5\x8f\xaa\xe8\x83\xbd\xe5\x92\x8c --once \xe4\xb8\x80\xe8\xb5\xb7\xe7\x94\xa8\xef\xbc\x89'
check_refused "--delay without --once" "${refused}--delay${invalid}5$needs_once" --delay 5
check_refused "--delay 0" "${refused}--delay${invalid}0" --once --delay 0

exit $fail
