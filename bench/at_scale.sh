#!/usr/bin/env bash
# One command for the performance-at-scale figures from a fresh clone:
# installs what is missing, then runs the copy/listing/child benchmark and the
# whole-run benchmark in the fake Mac (root only). Takes several minutes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/setup.sh"
ensure_packages
echo "== copies, permission listing, child processes" >&2
"$here/scale/run.sh"
echo "== bundle walks and whole headless runs" >&2
"$here/whole_run.sh"
