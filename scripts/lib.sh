# Shared by scripts/run and scripts/test: the packages the project needs and the build.
packages=(cmake g++ pkg-config qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools libqt5svg5-dev
          libcrypto++-dev xvfb xauth x11-utils xdotool imagemagick fonts-noto-cjk fonts-dejavu-core
          fonts-liberation dbus-x11 python3 libxcb1-dev xcompmgr libglib2.0-bin
          openbox dex desktop-file-utils)

ensure_packages() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get update -q
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
    else
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
}

build_project() {
    local top=$1; shift
    cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$top/build" -j"$(nproc)"
}
