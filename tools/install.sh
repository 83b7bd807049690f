#!/usr/bin/env bash
# Builds ZORV KQ-5 (VST3, LV2, Standalone) and installs it for the current user.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$("$root/tools/configure.sh" | tail -n 1)
# KQ_JOBS sets the parallelism (default: tools/jobs.sh, which a machine with little memory survives).
jobs=$("$root/tools/jobs.sh")
cmake --build "$build" -j "$jobs" --target ZorvKQ5_VST3 ZorvKQ5_LV2 ZorvKQ5_Standalone
art="$build/ZorvKQ5_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local/bin"
rm -rf "$HOME/.vst3/ZORV KQ-5.vst3" "$HOME/.lv2/ZORV KQ-5.lv2"
cp -R "$art/VST3/ZORV KQ-5.vst3" "$HOME/.vst3/"
cp -R "$art/LV2/ZORV KQ-5.lv2" "$HOME/.lv2/"
cp "$art/Standalone/ZORV KQ-5" "$HOME/.local/bin/zorv-kq5"
echo "Installed VST3:       $HOME/.vst3/ZORV KQ-5.vst3"
echo "Installed LV2:        $HOME/.lv2/ZORV KQ-5.lv2"
echo "Installed Standalone: $HOME/.local/bin/zorv-kq5"
