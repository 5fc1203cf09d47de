#!/usr/bin/env bash
# Re-checks the shading-language test corpus against glslangValidator: every ok_* shader must
# be accepted and every bad_* shader rejected. Not part of CI (needs glslang-tools).
set -uo pipefail
dir=${1:-$(dirname "$0")/../tests/glsl/corpus}
status=0
for f in "$dir"/*; do
  name=$(basename "$f")
  glslangValidator "$f" > /dev/null 2>&1
  accepted=$((! $?))
  case $name in
    ok_*) want=1 ;;
    bad_*) want=0 ;;
    *) continue ;;
  esac
  if [[ $accepted -ne $want ]]; then
    echo "disagrees with glslangValidator: $name"
    status=1
  fi
done
exit $status
