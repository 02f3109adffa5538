#!/usr/bin/env bash
# The program's main job on a local default: installs what is missing, builds,
# starts the local servers and runs DvkPlxMail once in a demo folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
BUILD_DIR=$build bash "$root/scripts/build.sh"
bash "$root/scripts/start-services.sh"

demo=${DEMO_DIR:-$root/build/demo}
mkdir -p "$demo"
if [ ! -f "$demo/DvkPlxMail.ini" ]; then
  printf '[DBPath]\r\nServer=127.0.0.1\r\nPort=3050\r\nPath=/var/lib/firebird/3.0/data/pellax_demo.fdb\r\n' > "$demo/DvkPlxMail.ini"
fi
cd "$demo"
echo "demo: running DvkPlxMail in $demo"
if [ -n "${DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  "$build/src/app/DvkPlxMail" "$@"
else
  # No display: the windows go to the offscreen platform, where nobody can
  # answer a prompt or close a message box; a run that waits for one is
  # stopped after a while and said so.
  export QT_QPA_PLATFORM=offscreen
  if ! timeout 120 "$build/src/app/DvkPlxMail" "$@"; then
    echo "demo: DvkPlxMail waited for a window that nobody can answer without a display" >&2
    exit 1
  fi
fi
echo "demo: DvkPlxMail ended"
