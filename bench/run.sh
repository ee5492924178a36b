#!/usr/bin/env bash
# Runs the solver comparison; see bench/README.md.  Arguments go to run.py.
# The benchmark folder is found from the repository's location: the shared
# folder beside it (../shared/bench), or beside the main checkout when this
# is a git worktree elsewhere; --bench-dir DIR overrides it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
bench=()
candidates=("$repo/../shared/bench")
if common=$(git -C "$repo" rev-parse --path-format=absolute --git-common-dir 2>/dev/null); then
    candidates+=("$(dirname "$common")/../shared/bench")
fi
for dir in "${candidates[@]}"; do
    if [ -f "$dir/MANIFEST" ]; then
        bench=(--bench-dir "$(cd "$dir" && pwd)")
        break
    fi
done
exec python3 "$here/run.py" "${bench[@]}" "$@"
