#!/bin/sh
# wine_run.sh PREFIX PROGRAM [ARGS...]: runs a Windows program under Wine in the given prefix
# (made on first use, once however many tests start together), without Wine's debug chatter.
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# Wine reads the Unix arguments and paths in the locale's character set: UTF-8, as ours are.
export LC_ALL=C.UTF-8
# No Mono or Gecko installer dialogs: nothing here needs .NET or a browser.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if ! command -v wine >/dev/null 2>&1; then
  echo "wine_run.sh: wine is not installed" >&2
  exit 127
fi
# Ready only once wineboot has finished: a program started on a half-made prefix can fail.
if [ ! -f "$prefix/.fendash-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  # Made without a display (no progress window to take the keyboard), and its server gone
  # before the program starts its own on the program's display.
  flock "$prefix.lock" env -u DISPLAY sh -c '[ -f "$WINEPREFIX/.fendash-ready" ] ||
    { wineboot --init >/dev/null 2>&1 && wineserver --wait && touch "$WINEPREFIX/.fendash-ready"; }'
fi
exec wine "$@"
