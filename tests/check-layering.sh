#!/usr/bin/env bash
# The includes keep the structure: the toolkit includes nothing of a family or a product; a
# family includes the toolkit and itself; a product includes the toolkit, its own family and
# itself, never another product or the other family.
# usage: check-layering.sh <source root>
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# Which family each product meters with.
declare -A familyOf=([brolt]=peak [gaskel]=peak [tessil]=vu [ondrel]=vu)
# Generated image headers, by the folder whose build makes them.
declare -A artOf=([toolkit]=ToolkitArt.h [peak]=PeakArt.h [vu]=VuArt.h [brolt]=BroltArt.h [gaskel]=GaskelArt.h
                  [tessil]=TessilArt.h [ondrel]=OndrelArt.h)

headersOf() # headersOf <folder> [maxdepth]: the header names a folder provides
{
    find "$1" ${2:+-maxdepth $2} -name '*.h' -printf '%f\n' 2>/dev/null
}

core=$(headersOf toolkit 1; headersOf toolkit/artwork; echo "${artOf[toolkit]}")
failures=0

check() # check <folder> <maxdepth or ""> <allowed header names...>
{
    local folder=$1 depth=$2
    shift 2
    local allowed=" $* "
    while IFS= read -r line; do
        local file=${line%%:*} header
        header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<< "${line#*:}")
        header=${header##*/}
        if [[ $allowed != *" $header "* ]]; then
            echo "$file includes $header, which its layer may not use"
            failures=$((failures + 1))
        fi
    done < <(grep -rH --include='*.h' --include='*.cpp' ${depth:+--exclude-dir=peak --exclude-dir=vu} '#include "' "$folder" || true)
}

check toolkit 1 $core
for family in peak vu; do
    [ -d "toolkit/$family" ] || continue
    check "toolkit/$family" "" $core $(headersOf "toolkit/$family") "${artOf[$family]}"
done
for product in "${!familyOf[@]}"; do
    [ -d "$product" ] || continue
    family=${familyOf[$product]}
    check "$product" "" $core $(headersOf "toolkit/$family") "${artOf[$family]}" $(headersOf "$product") "${artOf[$product]}"
done

if ((failures > 0)); then
    echo "$failures include(s) cross the layers"
    exit 1
fi
echo "layering holds"
