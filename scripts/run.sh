#!/usr/bin/env bash
# Installs what is missing, builds, and starts Vexa with the given arguments (a repository to open).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
exec "${VEXA_BUILD_DIR:-$here/build}/bin/vexa" "$@"
