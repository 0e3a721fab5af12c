# Sourced by ./run and ./test: installs the Debian packages the project needs
# when they are missing and we are root; otherwise says what is missing.
quorva_need_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >&2 ||
      { apt-get update >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >&2; }
  else
    echo "Missing Debian packages (install them as root): ${missing[*]}" >&2
    return 1
  fi
}

QUORVA_BUILD_PACKAGES=(cmake ninja-build g++ libncurses-dev libsqlite3-dev)
QUORVA_TEST_PACKAGES=(libgtest-dev librapidcheck-dev tmux libpalm-perl sqlite3 jq clang libclang-rt-14-dev groff-base strace)
