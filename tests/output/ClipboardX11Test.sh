#!/usr/bin/env bash
# --clip through Wine to the X server: a shot written with --clip under Wine must be offered on the
# X11 clipboard of the test display as image/png, and its bytes must be the file's. xclip runs on
# the host and reaches the display through its socket in /tmp/.X11-unix, which the root shares.
#   ClipboardX11Test.sh WINE_RUN WINE_STATE TEST_EXE
set -u
wine_run="$1"
state="$2"
exe="$3"

if ! command -v xclip >/dev/null; then
  echo "FAIL: xclip is not installed (scripts/setup installs it)"
  exit 1
fi
# The display the Wine programs of this run draw on: the caller's, or the shared one of the state.
display="${DISPLAY:-}"
if [ -z "$display" ]; then
  if ! read -r num _ 2>/dev/null <"$state/xvfb.info"; then
    echo "FAIL: no shared display in $state (wine-run --start makes it)"
    exit 1
  fi
  display=":$num"
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# The same folder seen from Windows, through Wine's Z: drive.
shot_win="Z:${scratch//\//\\}\\shot.png"
if ! ZUNO_CLIPBOARD_SHOT="$shot_win" "$wine_run" --state "$state" "$exe" --gtest_color=no \
     --gtest_filter=ShotClipboard.LeavesAShotForTheX11Clipboard >"$scratch/run.log" 2>&1; then
  cat "$scratch/run.log"
  echo "FAIL: the shot was not written"
  exit 1
fi
if grep -q "SKIPPED" "$scratch/run.log" || [ ! -s "$scratch/shot.png" ]; then
  cat "$scratch/run.log"
  echo "FAIL: no shot at $scratch/shot.png"
  exit 1
fi

# Wine's clipboard manager takes the X selection shortly after the Windows clipboard changed;
# asked again for up to 30 s.
targets=""
for _ in $(seq 1 300); do
  targets="$(DISPLAY="$display" timeout 10 xclip -selection clipboard -t TARGETS -o 2>/dev/null)"
  if grep -qx "image/png" <<<"$targets"; then
    break
  fi
  sleep 0.1
done
if ! grep -qx "image/png" <<<"$targets"; then
  echo "FAIL: the X11 clipboard offers no image/png; it offers:"
  printf '%s\n' "$targets"
  exit 1
fi
DISPLAY="$display" timeout 10 xclip -selection clipboard -t image/png -o >"$scratch/pasted.png"
if ! cmp -s "$scratch/shot.png" "$scratch/pasted.png"; then
  echo "FAIL: image/png holds $(stat -c %s "$scratch/pasted.png") bytes that are not the file's" \
       "$(stat -c %s "$scratch/shot.png")"
  exit 1
fi
echo "PASS: image/png on the X11 clipboard is the file, $(stat -c %s "$scratch/shot.png") bytes"
