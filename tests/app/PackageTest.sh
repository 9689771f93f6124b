#!/usr/bin/env bash
# Packages the built zuno.exe with scripts/package into a scratch folder, checks the zip and its
# checksum file (the exe without symbols, which stay beside the zip; the notices with the licence
# of every library linked into the exe beside ours), and runs the unzipped exe under Wine: its
# start-up output must be exact UTF-8 bytes up to the refused desktop duplication, exit code 5.
# Also gives the packager an exe with a foreign import and one with an import newer than Windows
# 10 1507, which it must refuse.
#   PackageTest.sh PACKAGE WINE_RUN WINE_STATE ZUNO_EXE FOREIGN_EXE FOREIGN_DLL VERSION SOURCE_DIR SCRATCH_PARENT NEWER_EXE
set -u
package="$1"
wine_run="$2"
state="$3"
exe="$4"
foreign_exe="$5"
foreign_dll="$6"
version="$7"
source_dir="$8"
scratch="$(mktemp -d "$9/package.XXXXXX")"
newer_exe="${10}"
trap 'rm -rf "$scratch"' EXIT

fail=0
bad() {
  echo "FAIL $*"
  fail=1
}

zip_name="zuno-$version-windows-x64.zip"
if ! "$package" --exe "$exe" --out "$scratch/dist" >"$scratch/package.log" 2>&1; then
  cat "$scratch/package.log"
  bad "scripts/package refused the built exe"
  exit 1
fi

listing="$(cd "$scratch/dist" && ls)"
[ "$listing" = $'SHA256SUMS\n'"$zip_name"$'\nzuno.exe.debug' ] ||
  bad "dist holds [$listing], want SHA256SUMS, $zip_name and zuno.exe.debug"
entries="$(unzip -Z1 "$scratch/dist/$zip_name" | sort | tr '\n' ' ')"
[ "$entries" = "LICENSE README.md THIRD-PARTY-NOTICES.txt zuno.exe " ] ||
  bad "zip holds [$entries], want LICENSE README.md THIRD-PARTY-NOTICES.txt zuno.exe"
sums="$(cat "$scratch/dist/SHA256SUMS")"
[ "$(wc -l <<<"$sums")" -eq 2 ] && [ "$(sed -n '1s/.*  //p' <<<"$sums")" = "$zip_name" ] ||
  bad "SHA256SUMS is [$sums]"
(cd "$scratch/dist" && sha256sum --quiet -c SHA256SUMS) || bad "the zip does not match SHA256SUMS"

mkdir "$scratch/unpacked"
unzip -q "$scratch/dist/$zip_name" -d "$scratch/unpacked" || bad "unzip failed"
# The exe of the zip is the built one without its symbols; they are in zuno.exe.debug.
stamp="$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || echo 1767225600)"
SOURCE_DATE_EPOCH="$stamp" x86_64-w64-mingw32-strip --strip-all -o "$scratch/stripped.exe" "$exe"
cmp -s "$scratch/unpacked/zuno.exe" "$scratch/stripped.exe" || bad "zuno.exe in the zip is not the built one stripped"
if x86_64-w64-mingw32-objdump -h "$scratch/unpacked/zuno.exe" | grep -q '\.debug_'; then
  bad "zuno.exe in the zip still has debug sections"
fi
x86_64-w64-mingw32-objdump -h "$scratch/dist/zuno.exe.debug" | grep -q '\.debug_info' ||
  bad "zuno.exe.debug holds no debug information"
cmp -s "$scratch/unpacked/README.md" "$source_dir/README.md" || bad "README.md in the zip differs"
cmp -s "$scratch/unpacked/LICENSE" "$source_dir/LICENSE" || bad "LICENSE in the zip differs"
# Every licence whose code is in the exe, whole: libdeflate's and libjpeg-turbo's as scripts/setup
# installed them, and the MinGW-w64 runtime's and GCC's as their Debian packages state them.
notices="$scratch/unpacked/THIRD-PARTY-NOTICES.txt"
deflate_licence="${ZUNO_DEPS:-/var/lib/zuno/deps}/mingw/share/libdeflate/copyright"
jpeg_licence="${ZUNO_DEPS:-/var/lib/zuno/deps}/mingw/share/libjpeg-turbo/copyright"
for licence in "$deflate_licence" "$jpeg_licence" /usr/share/doc/mingw-w64-x86-64-dev/copyright \
  /usr/share/doc/gcc-mingw-w64-base/copyright; do
  # grep -F -f would take every line alone; the whole file must be there in one piece.
  python3 -c 'import sys; sys.exit(open(sys.argv[2], "rb").read() not in open(sys.argv[1], "rb").read())' \
    "$notices" "$licence" || bad "THIRD-PARTY-NOTICES.txt lacks $licence"
done
for text in "Permission is hereby granted" "Independent JPEG Group" "winpthreads" "gdtoa" "Runtime Library Exception"; do
  grep -q "$text" "$notices" || bad "THIRD-PARTY-NOTICES.txt does not mention [$text]"
done

# The unpacked exe as a user starts it. Wine compiles both shaders but has no desktop
# duplication, so the run ends there, exit 5; the whole output is checked byte for byte.
"$wine_run" --state "$state" "$scratch/unpacked/zuno.exe" --once --hdr >"$scratch/out.bin" 2>/dev/null
rc=$?
{
  printf '[i] \xe7\x9b\xae\xe6\xa0\x87\xe6\x98\xbe\xe7\xa4\xba\xe5\x99\xa8 \\\\.\\DISPLAY1\n'
  printf '[i] \xe8\x89\xb2\xe5\xbd\xa9\xe7\xa9\xba\xe9\x97\xb4 mode=0\xef\xbc\x880=SDR 2=PQ 3=scRGB\xef\xbc\x89'
  printf 'SDR\xe7\x99\xbd\xe7\x82\xb9=200nits \xe5\xb3\xb0\xe5\x80\xbc=1000nits\n'
  printf '[x] DuplicateOutput \xe5\xa4\xb1\xe8\xb4\xa5 hr=0x80004001\n'
} >"$scratch/want.bin"
if ! cmp -s "$scratch/out.bin" "$scratch/want.bin"; then
  bad "output of the unpacked exe is [$(od -An -c "$scratch/out.bin" | tr -s ' \n' ' ')]"
fi
[ "$rc" -eq 5 ] || bad "the unpacked exe exited with $rc, want 5"

# Its version line names the version of the package's name.
got_version="$("$wine_run" --state "$state" "$scratch/unpacked/zuno.exe" --version 2>/dev/null)"
rc=$?
[ "$got_version" = "zuno $version" ] && [ "$rc" -eq 0 ] ||
  bad "--version of the unpacked exe printed [$got_version], exit $rc, want [zuno $version], exit 0"

# An exe that imports a DLL outside the allowed set gives no package at all.
if "$package" --exe "$foreign_exe" --out "$scratch/refused" >"$scratch/refused.log" 2>&1; then
  bad "scripts/package accepted $foreign_exe, which imports $foreign_dll"
fi
grep -qi "$foreign_dll" "$scratch/refused.log" || bad "the refusal does not name $foreign_dll: $(cat "$scratch/refused.log")"
[ ! -e "$scratch/refused/$zip_name" ] || bad "a zip was written for the refused exe"

# Nor does an exe importing a function that Windows 10 before 1703 lacks: it would not start there.
if "$package" --exe "$newer_exe" --out "$scratch/newer" >"$scratch/newer.log" 2>&1; then
  bad "scripts/package accepted $newer_exe, which imports SetProcessDpiAwarenessContext"
fi
grep -q "user32.dll SetProcessDpiAwarenessContext" "$scratch/newer.log" ||
  bad "the refusal does not name SetProcessDpiAwarenessContext: $(cat "$scratch/newer.log")"
[ ! -e "$scratch/newer/$zip_name" ] || bad "a zip was written for the exe with a newer import"

[ $fail -eq 0 ] && echo "ok   $zip_name: contents, notices, checksum, start-up up to the duplication, foreign and newer imports refused"
exit $fail
