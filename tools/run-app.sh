#!/usr/bin/env bash
# Installs what the program needs, builds it (Release) and starts it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash tools/install-deps.sh
cmake --preset app
cmake --build --preset app
exec build/app/app/PrelarioTorvi "$@"
