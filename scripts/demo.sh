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
# Without a display the program's windows go to the offscreen platform.
if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
"$build/src/app/DvkPlxMail" "$@"
echo "demo: DvkPlxMail ended with exit code $?"
