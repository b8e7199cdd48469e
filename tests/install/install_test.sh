#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the test build into a temporary prefix and starts the installed program as a user
# would: offscreen, with a home of its own and a program folder it cannot write.
#   install_test.sh BUILD_DIR SOURCE_DIR WINDOW_TEST
# WINDOW_TEST is the program that builds the main window the installed way and checks what it
# shows (tests/install/installed_window_test.cpp).
set -euo pipefail
build=$1
source=$2
window_test=$3

work=$(mktemp -d)
program=
cleanup() {
  if [[ -n $program ]]; then
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
  fi
  chmod -R u+w "$work"
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

echo "== installed files"
for file in bin/telvaro bin/telvaro-cli share/applications/telvaro.desktop \
  share/icons/hicolor/scalable/apps/telvaro.svg share/metainfo/io.telvaro.telvaro.metainfo.xml \
  share/telvaro/setup.ini share/doc/telvaro/copyright; do
  [[ -f $prefix/$file ]] || fail "$file is not installed"
done
[[ -x $prefix/bin/telvaro ]] || fail "bin/telvaro is not executable"
cmp "$prefix/share/telvaro/setup.ini" "$source/packaging/setup.ini" ||
  fail "the installed template differs from packaging/setup.ini"

echo "== manual pages and bash completion"
for page in telvaro telvaro-cli; do
  file=$prefix/share/man/man1/$page.1.gz
  gzip -t "$file" || fail "$page.1.gz is not gzip"
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" >"$work/$page.txt" 2>"$work/man.err" ||
    fail "man cannot show $page(1)"
  [[ ! -s $work/man.err ]] || fail "$page(1): $(cat "$work/man.err")"
done
# Every option the program offers is in its page and in its completion.
options=$("$prefix/bin/telvaro-cli" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u)
[[ -n $options ]] || fail "no options in telvaro-cli --help"
# Found the way bash-completion finds it: by the command's name, under the data folders.
complete_words() {
  XDG_DATA_DIRS=$prefix/share bash -c '
    source /usr/share/bash-completion/bash_completion
    COMP_WORDS=(telvaro-cli "$@")
    COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    __load_completion telvaro-cli || exit 1
    function=$(complete -p telvaro-cli | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
    "$function" telvaro-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' sh "$@"
}
completed=$(complete_words --)
for option in $options; do
  [[ " $completed " == *" $option "* ]] || fail "the completion lacks $option"
  grep -qF -- "$option" "$work/telvaro-cli.txt" || fail "telvaro-cli(1) lacks $option"
done
while IFS='|' read -r words expected; do
  read -ra arguments <<<"$words"
  [[ -z $words || $words == *' ' ]] && arguments+=("")
  actual=$(complete_words "${arguments[@]}")
  [[ $actual == "$expected" ]] || fail "completing '$words': '$actual', not '$expected'"
done <<'CASES'
|convert crc devices poll read scan send write 
--registration |first none prefix 
--listen 9000 --device DTU1 r|read 
--format |csv jsonl text 
--framing |ascii rtu tcp 
--parity e|even 
--connect 127.0.0.1:502 r|read 
read 1 40001 float|float-abcd float-cdab 
write 1 40001 -5 int|int16 int32-abcd int32-cdab 
convert |float-abcd float-cdab int16 int32-abcd int32-cdab uint16 uint32-abcd uint32-cdab 
--stop-bits 1|1 1.5 
CASES

echo "== desktop entry and metainfo"
desktop-file-validate "$prefix/share/applications/telvaro.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/io.telvaro.telvaro.metainfo.xml"

# Starts the installed program in the background with a read-only program folder. Root writes
# through permission bits, so as root the folder is mounted read-only in a mount namespace of the
# program's own; where that is not allowed, the program runs as nobody instead.
if [[ $(id -u) -ne 0 ]]; then
  read_only=chmod
elif unshare --mount --propagation private true 2>/dev/null; then
  read_only=mount
else
  read_only=nobody
  chmod 755 "$work"
fi
# A folder the program may write into, whoever it runs as.
make_writable_folder() {
  mkdir -p "$1"
  [[ $read_only != nobody ]] || chmod 777 "$1"
}

start_installed() {
  local bin=$prefix/bin
  case $read_only in
  chmod)
    chmod a-w "$bin"
    QT_QPA_PLATFORM=offscreen "$bin/telvaro" "$@" >"$work/program.log" 2>&1 &
    ;;
  mount)
    QT_QPA_PLATFORM=offscreen unshare --mount --propagation private sh -c \
      'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"' \
      sh "$bin" "$bin/telvaro" "$@" >"$work/program.log" 2>&1 &
    ;;
  nobody)
    QT_QPA_PLATFORM=offscreen setpriv --reuid=65534 --regid=65534 --clear-groups \
      "$bin/telvaro" "$@" >"$work/program.log" 2>&1 &
    ;;
  esac
  program=$!
}

stop_installed() {
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  program=
}

# Waits until the path exists while the program keeps running; up to 60 s on a loaded machine.
wait_for() {
  local path=$1
  for ((i = 0; i < 600; i++)); do
    kill -0 "$program" 2>/dev/null || { cat "$work/program.log" >&2; fail "telvaro ended early"; }
    [[ -e $path ]] && return 0
    sleep 0.1
  done
  fail "$path did not appear"
}

# Nothing below writes into the caller's home.
export HOME=$work/home
make_writable_folder "$HOME"
unset XDG_DATA_HOME
user_folder=$HOME/.local/share/telvaro

echo "== telvaro-cli: crc and convert make no folder; poll uses the window's per-user folder"
cli=$prefix/bin/telvaro-cli
[[ $("$cli" crc 010300000001) == 840A ]] || fail "the installed telvaro-cli does not run"
[[ $("$cli" convert float-abcd 12.3) == 4144CCCD ]] || fail "telvaro-cli convert"
[[ ! -e $HOME/.local ]] || fail "crc or convert made $HOME/.local"
# No script yet, so no line is opened: the port is never dialled.
status=0
"$cli" --connect 127.0.0.1:9 poll 2>"$work/cli.err" || status=$?
((status == 2)) || fail "poll without scripts ended with $status"
grep -qF "$user_folder/script" "$work/cli.err" || fail "poll did not look in $user_folder: $(cat "$work/cli.err")"
cmp "$user_folder/setup.ini" "$source/packaging/setup.ini" || fail "the CLI did not seed setup.ini"
rm -rf "$HOME/.local"
status=0
"$cli" --run-directory "$work/cli-site" --connect 127.0.0.1:9 poll 2>/dev/null || status=$?
((status == 2)) || fail "poll in a given folder without scripts ended with $status"
cmp "$work/cli-site/setup.ini" "$source/packaging/setup.ini" ||
  fail "--run-directory skipped the folder's preparation"
[[ -d $work/cli-site/script && ! -e $HOME/.local ]] || fail "the given folder was not used alone"

echo "== first start: the per-user folder is made with the template"
start_installed
wait_for "$user_folder/script"
stop_installed
cmp "$user_folder/setup.ini" "$source/packaging/setup.ini" || fail "setup.ini is not the template"
[[ -z $(ls -A "$user_folder/script") ]] || fail "the script folder is not empty"
[[ ! -e $prefix/bin/setup.ini ]] || fail "setup.ini was written into the program folder"

echo "== next start: a changed setup.ini stays (program folder made read-only by $read_only)"
printf '[收发模式]\r\n超时时间=250\r\n' | iconv -f UTF-8 -t GBK >"$user_folder/setup.ini"
cp "$user_folder/setup.ini" "$work/changed.ini"
rmdir "$user_folder/script"
start_installed
# The script folder comes after the template step: once it is back, that step is done.
wait_for "$user_folder/script"
stop_installed
cmp "$user_folder/setup.ini" "$work/changed.ini" || fail "a changed setup.ini was overwritten"

echo "== XDG_DATA_HOME names the data folder"
export XDG_DATA_HOME=$work/xdg
make_writable_folder "$XDG_DATA_HOME"
start_installed
wait_for "$work/xdg/telvaro/script"
stop_installed
unset XDG_DATA_HOME
cmp "$work/xdg/telvaro/setup.ini" "$source/packaging/setup.ini" || fail "no template under XDG"

echo "== --run-directory wins"
export HOME=$work/home2
make_writable_folder "$HOME"
make_writable_folder "$work/site"
start_installed --run-directory "$work/site"
wait_for "$work/site/script"
stop_installed
cmp "$work/site/setup.ini" "$source/packaging/setup.ini" || fail "no template in the given folder"
[[ ! -e $HOME/.local/share/telvaro ]] || fail "the per-user folder was made though a folder was given"

echo "== the window of an installed program"
export HOME=$work/home3
mkdir -p "$HOME"
QT_QPA_PLATFORM=offscreen TELVARO_INSTALLED_PREFIX=$prefix "$window_test"

echo "install test passed"
