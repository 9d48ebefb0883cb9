# Shared by scripts/run and scripts/test: the packages the project needs and the build.
packages=(cmake g++ pkg-config qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools libqt5svg5-dev
          libfontconfig-dev libcrypto++-dev xvfb xauth x11-utils xdotool imagemagick fonts-noto-cjk fonts-dejavu-core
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

# scripts/run and scripts/test configure alike, so that one after the other rebuilds nothing.
build_project() {
    local top=$1; shift
    cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKTAV_WERROR=ON "$@"
    cmake --build "$top/build" -j"$(nproc)"
}

# Builds into build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer and runs the suite
# there. The reports of every process (also those the tests start in the background) go to files,
# and any report fails the run. Leaks count too, except those of the few third-party libraries
# listed in tests/lsan.supp.
test_sanitized() {
    local top=$1; shift
    local reports="$top/build-asan/sanitizer-reports"
    rm -rf "$reports"
    mkdir -p "$reports"
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:log_path=$reports/asan"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
    export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
    # Read by cmake/sanitizerreports.cpp: the undefined-behaviour checker writes there too.
    export KTAV_SANITIZER_REPORTS="$reports"
    local status=0
    cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKTAV_WERROR=ON -DKTAV_SANITIZE=ON
    cmake --build "$top/build-asan" -j"$(nproc)"
    (cd "$top/build-asan" && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?
    # Reports written to standard error before a binary's own set-up, kept in ctest's log.
    if grep -q -E 'runtime error:|ERROR: [A-Za-z]+Sanitizer' "$top/build-asan/Testing/Temporary/LastTest.log"; then
        grep -E -A 20 'runtime error:|ERROR: [A-Za-z]+Sanitizer' "$top/build-asan/Testing/Temporary/LastTest.log" >&2
        status=1
    fi
    if [ -n "$(ls -A "$reports")" ]; then
        cat "$reports"/* >&2
        echo "Sanitizer reports: $reports" >&2
        status=1
    fi
    return $status
}
