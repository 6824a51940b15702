#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need. Quick when all are present:
# apt-get runs (with one `apt-get update`) only when something is missing.
#   scripts/install-deps.sh [fuzz]   (fuzz: also the compiler of the `fuzz` preset and its symbolizer, for
#   scripts/fuzz.sh; not in CI)
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ lld ccache pkg-config python3
    # the format check (scripts/check_format.sh)
    clang-format-14
    # libraries
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-svg-dev qt6-tools-dev libqt6opengl6-dev
    qcoro-qt6-dev nlohmann-json3-dev libssl-dev libusb-1.0-0-dev libqrencode-dev libboost-dev qtkeychain-qt6-dev
    libicu-dev
    # QML runtime modules
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-window
    qml6-module-qtqml-workerscript qml6-module-qttest
    # the QtQml module's type descriptions (qmllint resolves Connections, Timer, Instantiator... through them)
    qml6-module-qtqml qml6-module-qtqml-models
    # the folder picker (QtQuick.Dialogs and what its own dialog imports)
    qml6-module-qtquick-dialogs qml6-module-qtquick-layouts qml6-module-qt-labs-folderlistmodel
    # fonts for rendering tests (screenshots)
    fonts-dejavu-core
    # tests and benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev openssl curl iproute2
    # a real web browser for the link share (run headless)
    chromium
    # another program of the X session for the clipboard test; a QR decoder for the share dialog's screenshot
    xclip zbar-tools
    # a private message bus for tests of desktop services
    dbus-daemon
    # the desktop's opener of files and folders
    xdg-utils
    # stand-in desktop services on that bus
    python3-dbus python3-dbusmock
    # a real notification server for the update notification's screen test
    dunst
    # the running application: icon theme for file-type icons; Xvfb and X tools for the launch test and run.sh
    adwaita-icon-theme xvfb xdotool x11-utils imagemagick
    # a window manager for the shell's screen test (frame, maximise, move); Qt's own translated texts
    openbox qt6-translations-l10n
    # the checker of the installed desktop entry
    desktop-file-utils
    # a stock ADB host, run only as a black-box peer of our ADB device simulator
    adb
    # the real Secret Service for the keychain tests
    gnome-keyring libsecret-tools
    # WebDAV clients for the drive's tests: the litmus suite, rclone, and gio with the gvfs dav back end
    litmus rclone gvfs-backends gvfs-fuse
    # writes the Exif blocks of the photo-preview tests' photos
    libimage-exiftool-perl
)
if [ "${1:-}" = fuzz ]; then
    # clang 16 with its libFuzzer runtime (clang 14 cannot emit the sanitized coroutines of the App libraries), and
    # llvm-16 for /usr/bin/llvm-symbolizer-16, the only symbolizer that runtime looks for: without it a crash report
    # has bare addresses
    packages+=(clang-16 libclang-rt-16-dev llvm-16)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
