#!/usr/bin/env bash
# Checks the dynamic symbol table of the shared library (the path given, or
# build/lib/libDicomPhantom.so): it may define only the public classes and
# functions that the installed headers mark DICOM_PHANTOM_API, with their
# vtables and type information, and the standard library's templates
# instantiated for them. Anything else (a reader or writer of src/, GDCM,
# zlib, the JSON library) is a symbol a host could reach or clash with: the
# script lists those and fails.
set -euo pipefail
library="${1:-build/lib/libDicomPhantom.so}"
if [[ ! -f "$library" ]]; then
  echo "check-exports: no library at $library" >&2
  exit 2
fi

# The public names, read from the installed headers (include/): the classes
# and structs marked DICOM_PHANTOM_API, the types whose members are marked
# (the type opened last at the start of a line), and the free functions
# marked.
public_names() {
  awk '/^(class|struct) / {
         name = $2
         if (name == "DICOM_PHANTOM_API") { name = $3; print "class " name }
         sub(/[^A-Za-z0-9_].*/, "", name); current = name
         next
       }
       /^[ \t]+DICOM_PHANTOM_API/ { print "class " current; next }
       /^DICOM_PHANTOM_API/ {
         line = $0; sub(/\(.*/, "", line); n = split(line, words, /[ \t*&]+/)
         print "function " words[n]
       }' "$(dirname "$0")"/../include/*.hh | sort -u
}
alternatives() { public_names | sed -n "s/^$1 //p" | paste -sd '|'; }
public_classes="$(alternatives class)"
public_functions="$(alternatives function)"
# What the standard library instantiates may name public types only: a name
# of the project that is not public marks a leak.
project_name='Dicom[A-Za-z]*|nlohmann|gdcm|G4standin'

symbols="$(nm -D --defined-only "$library" | awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
  c++filt)"
if [[ -z "$symbols" ]]; then
  echo "check-exports: $library exports nothing" >&2
  exit 1
fi

# A standard-library symbol: its name (after any return type) is in std or
# __gnu_cxx.
std_symbol='^((typeinfo|typeinfo name|vtable|guard variable) for )?([A-Za-z0-9_:<>,*& ]+ )?(std|__gnu_cxx)::'

# The type information of a function type ("typeinfo for R (A, B)"), which
# UBSan's function check makes for the functions it instruments: allowed, as
# the standard library's instantiations are, when the types it names are
# public.
function_type='^(typeinfo|typeinfo name) for [^(]*\(.*\)$'

# The lines that match (keep) or don't match (drop) a pattern; none is no
# failure.
keep() { grep -E "$1" || true; }
drop() { grep -vE "$1" || true; }

unexpected="$(drop "^((typeinfo|typeinfo name|vtable|VTT|construction vtable) for |(non-)?virtual thunk to )?(${public_classes})(::|$)" <<<"$symbols" |
  drop "^(${public_functions})(\[abi:cxx11\])?\(" | drop '^_(init|fini)$' | drop "$std_symbol" | drop "$function_type")"
# The standard library's instantiations are allowed only over public types.
leaked_in_std="$(keep "$std_symbol|$function_type" <<<"$symbols" | sed -E "s/\b(${public_classes})\b//g" |
  keep "(${project_name})")"

if [[ -n "$unexpected" || -n "$leaked_in_std" ]]; then
  echo "check-exports: $library exports symbols outside its public interface:" >&2
  printf '%s\n' "$unexpected" "$leaked_in_std" | sed '/^$/d' >&2
  exit 1
fi
echo "check-exports: $(wc -l <<<"$symbols") symbols, all of the public interface"
