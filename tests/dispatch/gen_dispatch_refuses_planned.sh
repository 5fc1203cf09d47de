#!/usr/bin/env bash
# The dispatch generator refuses an install row marked planned ("~"): such a slot would keep
# its no-op entry and the library would ignore the call without an error.
# Arguments: python, gen_dispatch.py, the source data folder, gl.xml.
set -euo pipefail
python=$1 gen=$2 src=$3 xml=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/out"
cp "$src"/*.txt "$work/src/"
# Mark one existing row planned.
sed -i 's/^1 glGetAttachedObjectsARB$/~1 glGetAttachedObjectsARB/' "$work/src/install_exec.txt"
grep -q '^~1 glGetAttachedObjectsARB$' "$work/src/install_exec.txt"
if "$python" "$gen" --gl-xml "$xml" --srcdir "$work/src" --outdir "$work/out" 2>"$work/err"; then
    echo "the generator accepted a planned row" >&2
    exit 1
fi
grep -q 'install_exec.txt:[0-9]*: "~1 glGetAttachedObjectsARB" is marked planned' "$work/err" || {
    cat "$work/err" >&2
    exit 1
}
# The same data without the mark generates.
sed -i 's/^~1 glGetAttachedObjectsARB$/1 glGetAttachedObjectsARB/' "$work/src/install_exec.txt"
"$python" "$gen" --gl-xml "$xml" --srcdir "$work/src" --outdir "$work/out"
