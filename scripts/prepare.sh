#!/usr/bin/env bash
# What the demo and the test run need first: installs the missing Debian
# packages, builds into build/ (or $BUILD_DIR) and starts the local servers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
bash "$root/scripts/start-services.sh"
