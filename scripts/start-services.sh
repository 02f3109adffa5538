#!/usr/bin/env bash
# Starts every local server that the tests and the demo need, each by its own
# idempotent script: a running server is left alone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for s in start-firebird.sh start-postgres.sh; do
  if [ -f "$here/$s" ]; then
    bash "$here/$s"
  fi
done
