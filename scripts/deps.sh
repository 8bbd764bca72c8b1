#!/usr/bin/env bash
# Installs what building, testing and demonstrating Zarvo need on Debian 12.
# The one list of packages; the other scripts source this file.
set -euo pipefail

zarvo_packages=(
  build-essential cmake ninja-build clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libx11-dev libasound2-dev fonts-dejavu-core
  # real Linux VST 2 plug-ins our host and validator are checked against
  amsynth zynaddsubfx-vst dpf-plugins-vst
)

zarvo_install_deps() {
  local missing=()
  for p in "${zarvo_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  zarvo_install_deps
fi
