#!/usr/bin/env bash
# Runs the solver comparison; see bench/README.md.  Arguments go to run.py.
set -euo pipefail
exec python3 "$(dirname "$0")/run.py" "$@"
