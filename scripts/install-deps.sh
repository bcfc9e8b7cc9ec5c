#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run and test.
# Idempotent and quiet: when everything is there it asks no registry at all.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build ccache lld pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-tools-dev qt6-tools-dev-tools
    qt6-l10n-tools qt6-svg-dev libgl-dev qt6-webengine-dev
    libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
    libssl-dev libssh2-1-dev libavahi-compat-libdnssd-dev
    libxcb1-dev libxcb-shm0-dev libxcb-image0-dev libxcb-xtest0-dev libx11-dev
    libbenchmark-dev
    # run
    qt6-qpa-plugins libqt6multimedia6 fonts-dejavu-core libqt6webenginecore6-bin
    avahi-daemon avahi-utils dbus
    # test peers and tools
    python3 ffmpeg openssl xvfb xauth x11-apps imagemagick iproute2 procps
    openssh-server python3-aiosmtpd pulseaudio pulseaudio-utils poppler-utils
    # the window managers the tests of the program's own windows run under
    openbox xfwm4 metacity icewm kwin-x11 breeze i3-wm
    # a Wayland desktop: the compositor with XWayland, and the toolkit's Wayland platform
    weston xwayland qt6-wayland
    # the check of the installed desktop entry
    desktop-file-utils
    # the icon pictures' sources (client/img/draw-icons.sh; the build uses the committed PNG files)
    breeze-icon-theme librsvg2-bin
)

# One question to dpkg for all of them: asked one by one, the check alone
# took seconds of every start.
declare -A installed=()
while read -r package want flag state; do
    [[ "$want $flag $state" == "install ok installed" ]] && installed[$package]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
    [[ -n "${installed[$package]:-}" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "install-deps: installing ${#missing[@]} package(s): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
