#!/usr/bin/env bash
# Installs what is missing, builds the application (only what it needs), and starts Vexa with the
# given arguments (a repository to open).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "vexa: no display to open windows on (DISPLAY is not set); run it on a virtual one: xvfb-run -a scripts/run.sh $*" >&2
  exit 1
fi
"$here/scripts/setup.sh" --app
exec "${VEXA_BUILD_DIR:-$here/build}/bin/vexa" "$@"
