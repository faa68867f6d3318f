# Sourced by the scripts that run the Windows build under wine (test-windows.sh, bench-ratios.sh):
#   wine_session_start <wine64> <prefix>   ...   wine_session_end
# A throw-away wine prefix, wine's own messages off, and one wine server that stays for the whole
# run. It is started before any program: a server that a program starts by itself lives only while
# some program is connected (Debian's wrapper starts it with -p0), and when it ends while the next
# programs connect, they end with exit code 0 before their first test, or wait for ever. A server
# of the prefix left by an earlier run is ended first, since a second one cannot take the prefix.
wine_session_start() {
  wine=$1
  wineserver=$(dirname "$wine")/wineserver
  export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  # Output elsewhere: the server holds no test's output open (ctest waits for its end).
  if ! "$wineserver" -p >/dev/null 2>&1 </dev/null; then
    echo "cannot start a lasting wine server for $WINEPREFIX" >&2
    return 1
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "creating the wine prefix $WINEPREFIX"
    "$wine" wineboot -i >/dev/null 2>&1 </dev/null || true
  fi
  # The services that the first program starts stay for the whole run too.
  "$wine" cmd /c exit >/dev/null 2>&1 </dev/null || true
}

wine_session_end() {
  "$wineserver" -k >/dev/null 2>&1 || true
}

# The process id of the running server of the session's prefix (empty when none runs).
wine_session_server_pid() {
  local p
  for p in $(pgrep -x wineserver64; pgrep -x wineserver); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && { echo "$p"; return; }
  done
}

# Ends every wine program of the session's prefix at once (those the tests started from Windows
# programs too, whose command lines show Windows paths); the server is left as it is.
wine_session_kill_programs() {
  local p
  for p in $(pgrep -f -- '.'); do
    case "$(readlink "/proc/$p/exe" 2>/dev/null)" in
      */wine64 | */wine | */wine64-preloader | */wine-preloader) ;;
      *) continue ;;
    esac
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && kill -KILL "$p" 2>/dev/null
  done
  return 0
}
