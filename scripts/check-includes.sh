#!/usr/bin/env bash
# Holds the includes of src/ to the layout: each folder may include only the folders below it.
#   base <- catalogue <- graph; base <- frames <- engine, avisynth <- video <- worker;
#   base <- script <- graph, engine; app uses all of those; ui and cli use anything but each
#   other.
# Prints every include that runs against the arrows and fails if there is one.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../src"

allowed() { # folder -> the folders its sources may include from
    case $1 in
    base) echo "base" ;;
    script) echo "base script" ;;
    catalogue) echo "base catalogue" ;;
    graph) echo "base script catalogue graph" ;;
    frames) echo "base frames" ;;
    engine) echo "base script frames engine" ;;
    avisynth) echo "base frames avisynth" ;;
    video) echo "base script frames engine avisynth video" ;;
    worker) echo "base script frames engine avisynth video worker" ;;
    app) echo "base script catalogue graph frames engine avisynth video app" ;;
    ui) echo "base script catalogue graph frames engine avisynth video app ui" ;;
    cli) echo "base script catalogue graph frames engine avisynth video app cli" ;;
    *) echo "" ;;
    esac
}

status=0
for dir in */; do
    folder=${dir%/}
    may=$(allowed "$folder")
    if [ -z "$may" ]; then
        echo "src/$folder: a folder the layout does not know; add it to scripts/check-includes.sh"
        status=1
        continue
    fi
    while IFS= read -r hit; do
        used=$(sed -E 's/^[^:]*:[0-9]+:#include "([a-z]+)\/.*/\1/' <<<"$hit")
        if ! grep -qw -- "$used" <<<"$may"; then
            echo "src/$hit  ($folder may not use $used)"
            status=1
        fi
    done < <(grep -rnE '^#include "[a-z]+/' "$folder" --include='*.h' --include='*.cpp' --include='*.c' || true)
done
if [ $status -eq 0 ]; then echo "Includes follow the layout."; fi
exit $status
