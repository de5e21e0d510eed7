#!/usr/bin/env bash
# Fails unless every dynamic symbol a library defines belongs to the public
# API: a name that the public headers declare in namespace kelvarin (a class
# and its members, a function), never the private implementation part of a
# class, an internal class, the platform layer or the libraries used inside.
#   check-exports.sh LIBRARY INCLUDE_DIR
set -euo pipefail
lib=$1 include=$2

# Names declared at namespace level in the public headers: classes and
# structs, aliases, exported functions.
mapfile -t public < <(sed -nE \
  -e 's/^(class|struct) (KELVARIN_EXPORT )?([A-Za-z_][A-Za-z0-9_]*).*/\3/p' \
  -e 's/^using ([A-Za-z_][A-Za-z0-9_]*) =.*/\1/p' \
  -e 's/^KELVARIN_EXPORT .*[ *&]([A-Za-z_][A-Za-z0-9_]*)\(.*/\1/p' \
  "$include"/kelvarin/*.h | sort -u)
[ ${#public[@]} -gt 0 ] || { echo "no public names found under $include" >&2; exit 1; }

symbols=$(nm -D --defined-only -C "$lib" | sed -E 's/^[0-9a-fA-F]* +[A-Za-z] //')
bad=()
while IFS= read -r sym; do
  [ -n "$sym" ] || continue
  name=$sym
  for p in "typeinfo name for " "typeinfo for " "vtable for " "VTT for " \
           "construction vtable for " "non-virtual thunk to " "virtual thunk to " \
           "covariant return thunk to " "guard variable for "; do
    name=${name#"$p"}
  done
  if [[ $name =~ ^kelvarin::([A-Za-z_][A-Za-z0-9_]*) ]] &&
     [[ " ${public[*]} " == *" ${BASH_REMATCH[1]} "* ]] &&
     [[ $name != *"::Impl::"* && $name != *"::Impl" ]]; then
    continue
  fi
  bad+=("$sym")
done <<<"$symbols"

if [ ${#bad[@]} -gt 0 ]; then
  echo "$lib exports ${#bad[@]} symbols outside the public API:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
# The calls a host makes must be there.
for needed in "kelvarin::Kelvarin::Kelvarin(" "kelvarin::Kelvarin::collect()" \
              "kelvarin::Kelvarin::makeArchive("; do
  grep -qF "$needed" <<<"$symbols" || { echo "$lib does not export $needed" >&2; exit 1; }
done
echo "$lib: $(wc -l <<<"$symbols") symbols, all of the public API"
