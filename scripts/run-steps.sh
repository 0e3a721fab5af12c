# Sourced by ./run: the build, and the user's own copy of the examples.

# Brings BUILD up to date. What the build prints goes to standard error, but
# only when there was work to do, so `./run SUBCOMMAND` can feed a script.
quorva_build_quietly() {
  local build=$1
  cmake --build "$build" 2>&1 |
    { grep --line-buffered -v -x -E 'ninja: no work to do\.|\[[0-9]+/[0-9]+\] Re-checking globbed directories\.\.\.' || true; } >&2
  return "${PIPESTATUS[0]}"
}

# True when BUILD was brought up to date after the last change to anything
# in the tree at ROOT (a file edited, added or removed, which changes its
# folder): one walk of the tree, no build tool started.
quorva_build_is_current() {
  local root=$1 build=$2
  [ -f "$build/.run-stamp" ] && [ -x "$build/quorva" ] || return 1
  [ -z "$(find "$root" \( -path "$root/build" -o -path "$root/.git" \) -prune -o -newer "$build/.run-stamp" -print -quit)" ]
}

# Builds BUILD and, once the build succeeded, marks the time it started: a
# file changed while it ran is newer than the mark, so the next run builds again.
quorva_build_and_stamp() {
  local root=$1 build=$2
  touch "$build/.run-stamp.new"
  quorva_build_quietly "$build" || return
  mv -f "$build/.run-stamp.new" "$build/.run-stamp"
}

# The per-user examples folder: $XDG_DATA_HOME/quorva/examples, by default
# ~/.local/share/quorva/examples.
quorva_examples_folder() {
  local data=${XDG_DATA_HOME:-}
  # A relative XDG_DATA_HOME is to be ignored, as an unset one.
  [[ $data == /* ]] || data=${HOME:?HOME is not set}/.local/share
  printf '%s\n' "$data/quorva/examples"
}

# Prints the examples folder, filling it with QUORVA's examples the first
# time only: once it exists it is the user's, and is never written again.
quorva_user_examples() {
  local quorva=$1 folder scratch
  folder=$(quorva_examples_folder)
  if [ ! -e "$folder" ]; then
    mkdir -p "$(dirname "$folder")"
    # Made beside it and renamed into place: a failure leaves no half folder.
    scratch=$(mktemp -d "$(dirname "$folder")/.examples-XXXXXX")
    if ! "$(dirname "${BASH_SOURCE[0]}")/../examples/make-examples" "$quorva" "$scratch" >/dev/null; then
      rm -rf "$scratch"
      return 1
    fi
    chmod 755 "$scratch"
    mv -T "$scratch" "$folder" 2>/dev/null || rm -rf "$scratch"
  fi
  printf '%s\n' "$folder"
}
