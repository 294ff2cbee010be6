# Shared by the scripts: install what the build needs, then configure and
# build into build/. Sourced, not run.

CORVANE_PACKAGES=(
  cmake make g++ pkg-config
  g++-mipsel-linux-gnu binutils-mipsel-linux-gnu
  libc6-mipsel-cross libstdc++6-mipsel-cross
  liblzma-dev xz-utils
  googletest libgtest-dev
  libunicorn-dev
  clang libclang-rt-14-dev clang-format
  python3
)

# CORVANE_NO_INSTALL=1 skips this step, for hosts whose packages are not
# Debian's or are managed by hand: the configure step then names what it
# cannot find.
corvane_install_packages() {
  [ "${CORVANE_NO_INSTALL:-0}" = 1 ] && return 0
  local missing=()
  local p
  for p in "${CORVANE_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

corvane_build() {
  local build_dir="${CORVANE_BUILD_DIR:-build}"
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build_dir" -j "$(nproc)"
}

# Every C++ file must be as .clang-format lays it out.
corvane_check_format() {
  local files
  mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null)
  [ ${#files[@]} -gt 0 ] || return 0
  if ! clang-format --dry-run --Werror "${files[@]}" 2>/dev/null; then
    echo "these files differ from .clang-format (clang-format -i FILE):" >&2
    clang-format --dry-run "${files[@]}" 2>&1 | grep -o '^[^:]*' | sort -u >&2
    return 1
  fi
}
