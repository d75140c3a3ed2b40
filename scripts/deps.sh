# Sourced by the scripts: makes sure the Debian packages the build and the tests need are there.
# As root it installs what is missing with apt-get; otherwise it names what to install and stops.

VERDEX_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev libncurses-dev
                 lrzsz tmux libbenchmark-dev clang libclang-rt-14-dev clang-format clang-tidy
                 man-db groff-base dpkg-dev)

verdex_missing_packages() {
    local p missing=()
    for p in "${VERDEX_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    # Nothing at all when nothing is missing: an empty line would read as one missing package.
    [ ${#missing[@]} -eq 0 ] || printf '%s\n' "${missing[@]}"
}

verdex_ensure_packages() {
    local missing
    mapfile -t missing < <(verdex_missing_packages)
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them with: sudo apt-get install ${missing[*]}" >&2
        exit 2
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || { echo "apt-get update failed" >&2; exit 2; }
    apt-get install -y -qq "${missing[@]}" || { echo "apt-get install failed" >&2; exit 2; }
}

# Configures and builds one build directory: verdex_build DIR [cmake options...]
verdex_build() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null || { echo "configuring $dir failed" >&2; exit 1; }
    cmake --build "$dir" -j "${VERDEX_JOBS:-$(nproc)}" || { echo "building $dir failed" >&2; exit 1; }
}
