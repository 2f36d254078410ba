#!/usr/bin/env bash
# The console installer end to end, as an administrator's script would run it: in a temporary home,
# without a display, with standard output and standard error read apart. Installs the demo monolith
# (refused without the licence, then accepted), updates it, lists it, removes it while keeping every
# file that is not its own, and feeds it hostile monoliths, each with its exit status and nothing written.
#   tests/e2e/run-setup-e2e.sh INSTRUMENT_SETUP MONOLITH_TOOL DEMO_MONOLITH DEMO_SOURCE_DIR
set -euo pipefail

setup=$(realpath "$1")
tool=$(realpath "$2")
demo_rom=$(realpath "$3")
demo_src=$(realpath "$4")

work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

failures=0
case_name=
fail() { echo "FAIL [$case_name]: $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then echo "  ok: $what"; else fail "$what"; fi; }
begin() { case_name=$1; echo "== $1"; }

# Every run: no display at all, a home of its own, nothing inherited that points elsewhere.
home=$work/home
data=$home/.local/share
vst3=$home/.vst3
run() {
    status=0
    (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$home" "$setup" "$@") \
        >"$work/out" 2>"$work/err" </dev/null || status=$?
}
status_is() { [ "$status" -eq "$1" ] || { echo "    status $status, stderr: $(cat "$work/err")"; return 1; }; }
out_is() { [ "$(cat "$work/out")" == "$1" ] || { echo "    stdout: '$(cat "$work/out")'"; return 1; }; }
out_empty() { [ ! -s "$work/out" ] || { echo "    stdout: '$(cat "$work/out")'"; return 1; }; }
err_has() { grep -qF -- "$1" "$work/err" || { echo "    stderr: '$(cat "$work/err")'"; return 1; }; }
err_empty() { [ ! -s "$work/err" ] || { echo "    stderr: '$(cat "$work/err")'"; return 1; }; }
# Everything below the home, with checksums: equal snapshots mean nothing was added, changed or removed.
snapshot() { (cd "$home" && find . -path ./.cache -prune -o -print | sort && find . -type f -exec md5sum {} + | sort); }
unchanged_since() { snapshot | cmp -s - "$1" || { snapshot | diff "$1" - | head -5; return 1; }; }
nothing_installed() { [ ! -e "$data" ] && [ ! -e "$vst3" ]; }

instrument=$(sed -n 's/.*instrumentName="\([^"]*\)".*/\1/p' "$demo_src/GlassPiano.xml" | head -n 1)
company=$(sed -n 's/.*companyName="\([^"]*\)".*/\1/p' "$demo_src/GlassPiano.xml" | head -n 1)
version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' "$demo_src/../CMakeLists.txt")
installed_rom="$data/$company/$instrument/$instrument.rom"
mkdir -p "$home" "$work/expected"
"$tool" state "$demo_rom" >"$work/state.xml"
"$tool" extract "$demo_rom" PLUGIN_BINARY_VST3_WIN64 "$work/plugin.zip"
unzip -q "$work/plugin.zip" -d "$work/expected"

# A monolith of the demo's instrument with other content: its state tree as XML, a zip of the plug-in.
pack() {   # output, state XML, plug-in zip (none for no plug-in entry)
    local args=(pack "$1" --state "$2")
    [ "$3" == none ] || args+=(--vst3 "$3")
    "$tool" "${args[@]}" >/dev/null
}
state_with() {   # output, sed expression applied to the demo's state tree
    sed "$2" "$work/state.xml" >"$1"
}
zip_of() {   # output, then pairs of entry name and text
    python3 - "$@" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in zip(sys.argv[2::2], sys.argv[3::2]):
        z.writestr(name, text)
PY
}

# ---------------------------------------------------------------------------------------------------
begin "conventions"
run --help
check "--help on standard output, status 0" status_is 0
check "--help lists the commands and every exit status" \
    grep -qE '^usage: instrument-setup install FILE.rom' "$work/out"
check "--help documents the licence and not-installed statuses" \
    sh -c "grep -qE '^ +8  licence not accepted' '$work/out' && grep -qE '^ +7  not installed' '$work/out' && grep -qE '^ +9  another installation' '$work/out'"
check "--help writes nothing on standard error" err_empty
run --version
check "--version: the project's version" out_is "instrument-setup $version"
for args in "" "frobnicate" "install" "install a.rom b.rom" "install a.rom --frobnicate" "install a.rom --log" \
            "uninstall OnlyCompany" "uninstall A B --force" "status OnlyCompany" "status A B --log x" "list extra" \
            "move A B" "relink A B C --data-dir D"; do
    # shellcheck disable=SC2086
    run $args
    check "usage error for '$args': status 64, message on standard error only" \
        sh -c "[ $status -eq 64 ] && [ ! -s '$work/out' ] && grep -q 'instrument-setup: ' '$work/err'"
done
run list
check "list with nothing installed: status 0, no output" sh -c "[ $status -eq 0 ] && [ ! -s '$work/out' ] && [ ! -s '$work/err' ]"

# ---------------------------------------------------------------------------------------------------
begin "licence"
run install "$demo_rom"
check "without --accept-licence: status 8" status_is 8
check "says how to read and accept the licence" err_has "--accept-licence"
check "nothing on standard output" out_empty
check "nothing installed" nothing_installed
run install "$demo_rom" --show-licence
check "--show-licence: status 0" status_is 0
check "--show-licence prints the licence and only that" cmp -s "$work/out" "$demo_src/EULA.txt"
check "--show-licence alone installs nothing" nothing_installed

# ---------------------------------------------------------------------------------------------------
begin "install"
# What a run killed while it wrote the report left beside it: the next report to that file clears it up.
abandoned_report=$work/.report.txt.partial-0123456789abcdef0123456789abcdef
echo "half a report" >"$abandoned_report"
run install "$demo_rom" --accept-licence --log report.txt
check "status 0" status_is 0
check "prints where the monolith and the plug-in went" out_is "$instrument by $company installed
monolith: $installed_rom
plug-in: $vst3/$company"
check "no progress on standard error when it is not a terminal" err_empty
check "the installed monolith equals the source" cmp -s "$demo_rom" "$installed_rom"
check "the plug-in folder holds exactly the archive's files" diff -r "$work/expected" "$vst3/$company"
check "--log wrote the installer's report" \
    sh -c "grep -q '<InstallerComponent> Starting installer' '$work/report.txt' && grep -q 'Install job finished' '$work/report.txt'"
check "--log removed the report's temporary that a killed run left" test ! -e "$abandoned_report"
check "--log left no temporary of its own" sh -c "[ -z \"\$(find '$work' -maxdepth 1 -name '.report.txt.partial-*')\" ]"

# ---------------------------------------------------------------------------------------------------
begin "again, status and repair"
# What a deployment tool relies on: the same installation again changes nothing, status finds what changed.
snapshot >"$work/installed.txt"
run install "$demo_rom" --accept-licence
check "the same monolith again: status 0" status_is 0
check "says it is already installed" out_is "$instrument by $company $version is already installed, every file as recorded: nothing to do (--force installs it again)"
check "nothing was touched" unchanged_since "$work/installed.txt"
rom_crc=$(python3 -c 'import sys, zlib; print("%08x" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$demo_rom")
status_text="$instrument by $company
version: $version
monolith crc32: $rom_crc
data folder: $data/$company/$instrument
plug-in folder: $vst3/$company"
run status "$company" "$instrument"
check "status of an intact installation: 0, version, CRC-32, folders" \
    sh -c "[ $status -eq 0 ] && [ \"\$(cat '$work/out')\" = '$status_text
files: intact' ] && [ ! -s '$work/err' ]"
plugin_file="$vst3/$company/$instrument.vst3/Contents/x86_64-win/$instrument.vst3"
printf 'changed' | dd of="$plugin_file" bs=1 seek=10 conv=notrunc status=none
run status "$company" "$instrument"
check "a changed file: status 10, named on standard error" \
    sh -c "[ $status -eq 10 ] && grep -q '^files: 1 changed$' '$work/out' && grep -qF '$plugin_file: content changed' '$work/err'"
run install "$demo_rom" --accept-licence
check "installing again repairs it" sh -c "[ $status -eq 0 ] && grep -q ' installed$' '$work/out'"
run status "$company" "$instrument"
check "intact again" status_is 0
rm "$plugin_file"
run status "$company" "$instrument"
check "a missing file: status 10" sh -c "[ $status -eq 10 ] && grep -qF '$plugin_file: missing' '$work/err'"
run install "$demo_rom" --accept-licence
snapshot >"$work/installed.txt"
run install "$demo_rom" --accept-licence --force
check "--force installs the same monolith again" sh -c "[ $status -eq 0 ] && grep -q ' installed$' '$work/out'"
# The same files, with a new record: its date is the new installation's.
same_but_record() { diff <(grep -v install-record "$work/installed.txt") <(snapshot | grep -v install-record) >/dev/null; }
check "and leaves the same files" same_but_record
run status "$company" "Other Instrument"
check "status of what is not installed: 7" status_is 7
cp "$data/$company/$instrument/install-record.txt" "$work/record.txt"
echo "nonsense" >>"$data/$company/$instrument/install-record.txt"
run status "$company" "$instrument"
check "a damaged record: status 11, says why" sh -c "[ $status -eq 11 ] && grep -qF 'install record' '$work/err'"
cp "$work/record.txt" "$data/$company/$instrument/install-record.txt"

# ---------------------------------------------------------------------------------------------------
begin "update"
# A user's own files beside the installation, and another plug-in of the same maker.
echo "my notes" >"$data/$company/$instrument/notes.txt"
mkdir -p "$vst3/$company/Other.vst3" && echo "other plug-in" >"$vst3/$company/Other.vst3/other.dll"
zip_of "$work/update.zip" "$instrument.vst3/Contents/x86_64-win/$instrument.vst3" "version 2 code" \
    "$instrument.vst3/new-in-2.txt" "new"
pack "$work/update.rom" "$work/state.xml" "$work/update.zip"
run install "$work/update.rom" --accept-licence
check "status 0" status_is 0
check "the new monolith replaced the old one" cmp -s "$work/update.rom" "$installed_rom"
check "the new plug-in is in place" \
    sh -c "[ \"\$(cat '$vst3/$company/$instrument.vst3/Contents/x86_64-win/$instrument.vst3')\" = 'version 2 code' ] && [ -f '$vst3/$company/$instrument.vst3/new-in-2.txt' ]"
check "the user's file and the other plug-in are kept" \
    sh -c "[ -f '$data/$company/$instrument/notes.txt' ] && [ -f '$vst3/$company/Other.vst3/other.dll' ]"
# On a terminal (a pseudo-terminal made by script), progress appears on standard error.
script -qec "env -u DISPLAY -u XDG_DATA_HOME HOME='$home' '$setup' install '$demo_rom' --accept-licence" /dev/null \
    >"$work/terminal" </dev/null || true
check "on a terminal: progress up to 100 %, then the results" \
    sh -c "grep -q 'Installing $instrument: 100%' '$work/terminal' && grep -q '^monolith: ' '$work/terminal'"
check "back to the demo: the monolith is the demo's" cmp -s "$demo_rom" "$installed_rom"

# ---------------------------------------------------------------------------------------------------
begin "files in use"
# A host holding a file of the plug-in, once with it open and once with it mapped: install and uninstall
# refuse with status 12 before changing anything and name it on standard error; once it has ended they go.
wait_for() {   # what, command...: true as soon as the command succeeds, within a generous deadline
    local deadline=$((SECONDS + 60))
    until "${@:2}"; do [ $SECONDS -lt $deadline ] || { echo "    never: $1"; return 1; }; sleep 0.1; done
}
for way in open mapped; do
    if [ $way = open ]; then
        (exec 3<"$plugin_file"; exec sleep 600) &
    else
        python3 -c 'import mmap, sys, time
f = open(sys.argv[1], "rb"); m = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ); f.close()
print("ready", flush=True); time.sleep(600)' "$plugin_file" >"$work/mapped" &
    fi
    holder=$!
    holder_name=$([ $way = open ] && echo sleep || echo python3)
    check "$way: the holder holds the file" wait_for "holder ready" \
        sh -c "[ \"\$(cat /proc/$holder/comm 2>/dev/null)\" = $holder_name ] && { [ $way = open ] || grep -q ready '$work/mapped'; }"
    snapshot >"$work/before-in-use.txt"
    run install "$demo_rom" --accept-licence --force
    check "$way: install refused with status 12" status_is 12
    check "$way: the holder named on a line of its own" grep -qxF "$holder_name (PID $holder)" "$work/err"
    check "$way: nothing changed" unchanged_since "$work/before-in-use.txt"
    run uninstall "$company" "$instrument"
    check "$way: uninstall refused with status 12, naming it" sh -c "[ $status -eq 12 ] && grep -qxF '$holder_name (PID $holder)' '$work/err'"
    check "$way: still nothing changed" unchanged_since "$work/before-in-use.txt"
    kill $holder && wait $holder 2>/dev/null || true
    run install "$demo_rom" --accept-licence --force
    check "$way: once it has ended, installing again goes" sh -c "[ $status -eq 0 ] && grep -q ' installed$' '$work/out'"
done

# ---------------------------------------------------------------------------------------------------
begin "hostile monoliths"
snapshot >"$work/before-hostile.txt"
head -c 200 "$demo_rom" >"$work/cut.rom"
state_with "$work/traversal.xml" "s/companyName=\"[^\"]*\"/companyName=\"..\/..\/escaped\"/"
pack "$work/traversal.rom" "$work/traversal.xml" "$work/plugin.zip"
state_with "$work/device.xml" "s/instrumentName=\"[^\"]*\"/instrumentName=\"CON\"/"
pack "$work/device.rom" "$work/device.xml" "$work/plugin.zip"
pack "$work/no-plugin.rom" "$work/state.xml" none
zip_of "$work/escape.zip" "$instrument.vst3/ok.txt" "fine" "../../escaped.txt" "outside"
pack "$work/escape.rom" "$work/state.xml" "$work/escape.zip"
python3 - "$work/plugin.zip" "$work/damaged.zip" <<'PY'
import sys, zipfile
data = bytearray(open(sys.argv[1], "rb").read())
biggest = max(zipfile.ZipFile(sys.argv[1]).infolist(), key=lambda e: e.compress_size)
start = biggest.header_offset + 30 + len(biggest.filename.encode()) + len(biggest.extra)
data[start + biggest.compress_size // 2] ^= 0xff
open(sys.argv[2], "wb").write(data)
PY
pack "$work/damaged.rom" "$work/state.xml" "$work/damaged.zip"
echo "not a monolith" >"$work/text.rom"
mkdir "$work/folder.rom"

# file, exit status, what standard error says
while IFS='|' read -r file expected message; do
    run install "$work/$file" --accept-licence
    check "$file: status $expected, '$message'" sh -c "[ $status -eq $expected ] && grep -qF -- '$message' '$work/err'"
    check "$file: nothing on standard output" out_empty
    check "$file: the installation before it is unchanged" unchanged_since "$work/before-hostile.txt"
done <<EOF
missing.rom|1|no such file: $work/missing.rom
folder.rom|1|no such file: $work/folder.rom
cut.rom|1|Monolith is incomplete or damaged: 
text.rom|1|Monolith is incomplete or damaged: 
traversal.rom|1|The company name in the monolith is not one plain file name: 
device.rom|1|The instrument name in the monolith is not one plain file name: 
no-plugin.rom|2|Cannot find VST3 binary in monolith
escape.rom|5|Failed to extract from:
damaged.rom|5|Failed to extract from:
EOF
check "nothing escaped the install folders" sh -c "[ ! -e '$home/escaped' ] && [ ! -e '$home/escaped.txt' ] && [ ! -e '$work/escaped.txt' ]"

# ---------------------------------------------------------------------------------------------------
begin "--log onto what is not a regular file"
# The report replaces nothing but a regular file, follows no link, and is refused before anything is done.
logs=$work/logs
mkdir -p "$logs/folder" "$logs/read-only"
echo "not a report" >"$logs/target.txt"
ln -s target.txt "$logs/link.txt"
mkfifo "$logs/fifo"
device=
if mknod "$logs/device" c 1 3 2>/dev/null; then device=device; else echo "  skipped: a device node needs root"; fi
chmod 555 "$logs/read-only"
ls -lA "$logs" >"$work/logs-before.txt"
md5sum "$logs/target.txt" >"$work/target-before.txt"

# A read-only folder stops no root: as root, the program runs as nobody, in a folder that nobody can reach,
# from copies there of itself and the monolith, as the build's own folders may be closed to other users.
as_user=()
ro_report=$logs/read-only/report.txt
other_setup=$setup
other_rom=$demo_rom
if [ "$(id -u)" -eq 0 ]; then
    shared=$(mktemp -d) && chmod 755 "$shared"
    trap 'chmod -R u+w "$work" "$shared" 2>/dev/null; rm -rf "$work" "$shared"' EXIT
    mkdir -m 555 "$shared/read-only"
    ro_report=$shared/read-only/report.txt
    other_setup=$shared/$(basename "$setup")
    other_rom=$shared/$(basename "$demo_rom")
    cp "$setup" "$other_setup"
    cp "$demo_rom" "$other_rom"
    chmod a+rX "$other_setup" "$other_rom"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

# FILE, whose run, what standard error says after "cannot write the report to FILE: "
while IFS='|' read -r file who message; do
    [ -n "$file" ] || continue
    if [ "$who" = other ]; then
        status=0
        (cd / && "${as_user[@]}" env -u DISPLAY HOME=/nonexistent "$other_setup" install "$other_rom" --accept-licence --log "$file") \
            >"$work/out" 2>"$work/err" </dev/null || status=$?
    else
        run install "$demo_rom" --accept-licence --log "$file"
    fi
    check "--log $file: status 3, '$message'" \
        sh -c "[ $status -eq 3 ] && grep -qF -- 'cannot write the report to $file: $message' '$work/err'"
    check "--log $file: nothing on standard output" out_empty
    check "--log $file: the installation before it is unchanged" unchanged_since "$work/before-hostile.txt"
done <<CASES
$logs/link.txt|own|$logs/link.txt is a link
$logs/fifo|own|$logs/fifo is not a regular file
${device:+$logs/device|own|$logs/device is not a regular file}
$logs/folder|own|$logs/folder is a folder
$ro_report|other|Cannot create the file
$work/no-such-folder/report.txt|own|no such folder: $work/no-such-folder
CASES
check "the link, its target, the pipe and the folders are as they were, and nothing was added" \
    sh -c "ls -lA '$logs' | cmp -s - '$work/logs-before.txt' && md5sum -c --quiet '$work/target-before.txt' \
           && [ -z \"\$(find '$logs/folder' '$(dirname "$ro_report")' -mindepth 1)\" ]"
rm -rf "$logs"

# ---------------------------------------------------------------------------------------------------
begin "record and list"
record="$data/$company/$instrument/install-record.txt"
rom_crc=$(python3 -c 'import sys, zlib; print("%08x" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$installed_rom")
check "the record lists the monolith with its size and CRC-32" \
    grep -qxF "$(printf 'file\tdata\t%s.rom\t%s\t%s' "$instrument" "$(stat -c %s "$installed_rom")" "$rom_crc")" "$record"
check "the record lists every file of the archive, and not the user's or the other plug-in's" \
    sh -c "[ \$(grep -c '^file	plugins	' '$record') -eq \$(cd '$work/expected' && find . -type f | wc -l) ] \
           && ! grep -q 'notes.txt\|Other.vst3' '$record'"
run list
check "list: status 0, nothing on standard error" sh -c "[ $status -eq 0 ] && [ ! -s '$work/err' ]"
check "list: one line with company, instrument, version, size and both places" \
    python3 - "$work/out" "$company" "$instrument" "$version" "$data/$company/$instrument" "$vst3/$company" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
fields = lines[0].split("\t") if len(lines) == 1 else []
sys.exit(not (len(fields) == 7 and fields[:3] == sys.argv[2:5] and fields[3].endswith("Z")
              and int(fields[4]) > 0 and fields[5:] == sys.argv[5:7]))
PY

# ---------------------------------------------------------------------------------------------------
begin "uninstall"
echo "my preset" >"$vst3/$company/$instrument.vst3/my-preset.txt"
# A monolith turned into a link is refused, after the plug-in was moved aside: all of it must come back.
mv "$installed_rom" "$installed_rom.real" && ln -s "$instrument.rom.real" "$installed_rom"
snapshot >"$work/before-uninstall.txt"
run uninstall "$company" "$instrument"
check "a link in the way: status 5, says what failed" sh -c "[ $status -eq 5 ] && grep -qF 'Failed to remove: $installed_rom' '$work/err'"
check "a failed removal removes nothing" unchanged_since "$work/before-uninstall.txt"
rm "$installed_rom" && mv "$installed_rom.real" "$installed_rom"
run uninstall "$company" "$instrument" --log uninstall-report.txt
check "status 0" status_is 0
check "says what was removed" out_is "$instrument by $company uninstalled"
check "the monolith and the record are gone" sh -c "[ ! -e '$installed_rom' ] && [ ! -e '$record' ]"
check "the archive's files are gone" \
    sh -c "cd '$work/expected' && find . -type f | while read -r f; do [ ! -e '$vst3/$company/'\"\$f\" ] || exit 1; done"
check "the user's files and the other plug-in are kept" \
    sh -c "[ -f '$data/$company/$instrument/notes.txt' ] && [ -f '$vst3/$company/Other.vst3/other.dll' ] \
           && [ -f '$vst3/$company/$instrument.vst3/my-preset.txt' ]"
check "nothing temporary is left" sh -c "[ -z \"\$(find '$home' -name '.*previous-*' -o -name '*partial*' -o -name 'Installer Journal' -o -name 'journal-*')\" ]"
check "--log wrote the removal's report" grep -q 'Uninstall job finished' "$work/uninstall-report.txt"
run list
check "list is empty afterwards" sh -c "[ $status -eq 0 ] && [ ! -s '$work/out' ]"
run uninstall "$company" "$instrument"
check "uninstalling again: status 7" sh -c "[ $status -eq 7 ] && grep -qF 'Not installed' '$work/err'"
run uninstall "../$company" "$instrument"
check "a name that is no plain name: status 7" status_is 7

# ---------------------------------------------------------------------------------------------------
begin "one installation at a time"
# This shell holds the engine's lock, as another installation on the machine would.
state="$home/.local/state/Instrument Installer"
check "the state folder is the user's alone" sh -c "[ \"\$(stat -c %a '$state')\" = 700 ]"
exec 9>>"$state/engine.lock"
flock -x 9
run list --wait 1
check "busy past --wait: status 9" status_is 9
check "says once on standard error that it waits" \
    sh -c "[ \"\$(grep -c 'waiting for another installation on this machine to finish' '$work/err')\" -eq 1 ]"
run list --wait 0
check "--wait 0: status 9 at once, without waiting" sh -c "[ $status -eq 9 ] && ! grep -q waiting '$work/err'"
run list --wait soon
check "--wait needs a number: status 64" status_is 64
flock -u 9
exec 9>&-
run list
check "once the other has ended: status 0" status_is 0

# ---------------------------------------------------------------------------------------------------
begin "failed installation leaves no record"
rm -rf "${data:?}/$company" "${vst3:?}/$company"
run install "$work/damaged.rom" --accept-licence
check "damaged plug-in: status 5" status_is 5
check "no record, no folders of the company" sh -c "[ ! -e '$data/$company' ] && [ ! -e '$vst3/$company' ]"
run list
check "list shows nothing" sh -c "[ $status -eq 0 ] && [ ! -s '$work/out' ]"

# ---------------------------------------------------------------------------------------------------
begin "uninstall without a record"
run install "$demo_rom" --accept-licence
rm "$data/$company/$instrument/install-record.txt"
run uninstall "$company" "$instrument"
check "status 0" status_is 0
check "removed by what the monolith's plug-in archive names, company folders too" \
    sh -c "[ ! -e '$data/$company' ] && [ ! -e '$vst3/$company' ]"

# ---------------------------------------------------------------------------------------------------
begin "move and relink"
# The data into a chosen folder, moved to another, relinked after the link went, and moved back.
default_folder="$data/$company/$instrument"
mkdir -p "$work/drive-a" "$work/drive-b"
run install "$demo_rom" --accept-licence --data-dir "$work/drive-a"
check "install --data-dir: status 0" status_is 0
run move "$company" "$instrument" "$work/drive-b"
check "move: status 0" status_is 0
check "move names the new folder" out_is "$instrument by $company moved
data folder: $work/drive-b/$company/$instrument (linked from $default_folder)"
check "the monolith reads through the default data folder, the old copy is gone" \
    sh -c "cmp -s '$demo_rom' '$default_folder/$instrument.rom' && [ ! -e '$work/drive-a/$company' ]"
run move "$company" "$instrument" "$work/drive-b"
check "a move to where it is: status 4" sh -c "[ $status -eq 4 ] && grep -qF 'already: nothing was moved' '$work/err'"
rm "$default_folder"
run relink "$company" "$instrument" "$work/drive-b"
check "relink after the link went: status 0" sh -c "[ $status -eq 0 ] && grep -qF '$instrument by $company relinked' '$work/out'"
run status "$company" "$instrument"
check "status afterwards: intact, in the chosen folder" \
    sh -c "[ $status -eq 0 ] && grep -qxF 'data folder: $work/drive-b/$company/$instrument' '$work/out'"
run move "$company" "$instrument" "$data"
check "move back to the default data root: status 0, a folder again" \
    sh -c "[ $status -eq 0 ] && [ -d '$default_folder' ] && [ ! -L '$default_folder' ] && [ ! -e '$work/drive-b/$company' ]"
run relink "$company" "$instrument" "$work/drive-a"
check "relink with no copy there: status 4" status_is 4
run uninstall "$company" "$instrument"
check "uninstalled afterwards" status_is 0

# ---------------------------------------------------------------------------------------------------
begin "report not written after a completed installation"
# The report's rename over FILE fails (strace injects the error into renames in the report's folder only):
# the installation is done, so the status is its own, with a warning.
if command -v strace >/dev/null; then
    mkdir "$work/late"
    status=0
    # LeakSanitizer cannot run under a tracer: a sanitizer build checks for leaks everywhere but here.
    (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$home" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        strace -f -qq -o /dev/null -P "$work/late" -e trace=renameat,renameat2 -e inject=renameat,renameat2:error=EIO \
        "$setup" install "$demo_rom" --accept-licence --log "$work/late/report.txt") >"$work/out" 2>"$work/err" </dev/null || status=$?
    check "status 0: the installation completed" status_is 0
    check "installed" cmp -s "$demo_rom" "$installed_rom"
    check "a warning says the report was not written" \
        err_has "instrument-setup: warning: the report could not be written to $work/late/report.txt: "
    check "no report and nothing temporary in its folder" sh -c "[ -z \"\$(ls -A '$work/late')\" ]"
else
    echo "  skipped: needs strace"
fi

echo
if [ "$failures" -gt 0 ]; then
    echo "$failures console check(s) failed"
    exit 1
fi
echo "All console checks passed"
