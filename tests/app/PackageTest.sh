#!/usr/bin/env bash
# Packages the built zuno.exe with scripts/package into a scratch folder, checks the zip and its
# checksum file (libdeflate's and libjpeg-turbo's licences beside ours), and runs the unzipped exe under Wine: its start-up output must be exact UTF-8
# bytes up to the refused desktop duplication, exit code 5. Also gives the packager an exe with a
# foreign import, which it must refuse.
#   PackageTest.sh PACKAGE WINE_RUN WINE_STATE ZUNO_EXE FOREIGN_EXE FOREIGN_DLL VERSION SOURCE_DIR SCRATCH_PARENT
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
[ "$listing" = $'SHA256SUMS\n'"$zip_name" ] || bad "dist holds [$listing], want SHA256SUMS and $zip_name"
entries="$(unzip -Z1 "$scratch/dist/$zip_name" | sort | tr '\n' ' ')"
[ "$entries" = "LICENSE LICENSE-libdeflate LICENSE-libjpeg-turbo README.md zuno.exe " ] ||
  bad "zip holds [$entries], want LICENSE LICENSE-libdeflate LICENSE-libjpeg-turbo README.md zuno.exe"
sums="$(cat "$scratch/dist/SHA256SUMS")"
[ "$(wc -l <<<"$sums")" -eq 1 ] && [ "${sums##*  }" = "$zip_name" ] || bad "SHA256SUMS is [$sums]"
(cd "$scratch/dist" && sha256sum --quiet -c SHA256SUMS) || bad "the zip does not match SHA256SUMS"

mkdir "$scratch/unpacked"
unzip -q "$scratch/dist/$zip_name" -d "$scratch/unpacked" || bad "unzip failed"
cmp -s "$scratch/unpacked/zuno.exe" "$exe" || bad "zuno.exe in the zip differs from the built one"
cmp -s "$scratch/unpacked/README.md" "$source_dir/README.md" || bad "README.md in the zip differs"
cmp -s "$scratch/unpacked/LICENSE" "$source_dir/LICENSE" || bad "LICENSE in the zip differs"
deflate_licence="${ZUNO_DEPS:-/var/lib/zuno/deps}/mingw/share/libdeflate/copyright"
cmp -s "$scratch/unpacked/LICENSE-libdeflate" "$deflate_licence" ||
  bad "LICENSE-libdeflate in the zip differs from $deflate_licence"
grep -q "Permission is hereby granted" "$scratch/unpacked/LICENSE-libdeflate" ||
  bad "LICENSE-libdeflate is not libdeflate's MIT licence"
jpeg_licence="${ZUNO_DEPS:-/var/lib/zuno/deps}/mingw/share/libjpeg-turbo/copyright"
cmp -s "$scratch/unpacked/LICENSE-libjpeg-turbo" "$jpeg_licence" ||
  bad "LICENSE-libjpeg-turbo in the zip differs from $jpeg_licence"
grep -q "Independent JPEG Group" "$scratch/unpacked/LICENSE-libjpeg-turbo" ||
  bad "LICENSE-libjpeg-turbo does not carry the IJG licence"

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

[ $fail -eq 0 ] && echo "ok   $zip_name: contents, checksum, start-up up to the duplication, foreign import refused"
exit $fail
