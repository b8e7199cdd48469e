#!/usr/bin/env bash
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
[[ $("$prefix/bin/telvaro-cli" crc 010300000001) == 840A ]] || fail "the installed telvaro-cli does not run"
cmp "$prefix/share/telvaro/setup.ini" "$source/packaging/setup.ini" ||
  fail "the installed template differs from packaging/setup.ini"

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

echo "== first start: the per-user folder is made with the template"
export HOME=$work/home
make_writable_folder "$HOME"
unset XDG_DATA_HOME
user_folder=$HOME/.local/share/telvaro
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
