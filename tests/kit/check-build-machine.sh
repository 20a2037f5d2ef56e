#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# check-build-machine.sh BUILD_DIR MACHINE VERSION: check-machine.sh on the
# files of a built Windows tree (release/, simdll/), laid out as the kit
# holds them. The x64 build's suite runs it; the kit test runs
# check-machine.sh on the kit itself.
set -euo pipefail
build=$1; machine=$2; version=$3
here=$(cd "$(dirname "$0")" && pwd)
stage=$build/machine-check/stage
rm -rf "$stage"
mkdir -p "$stage/bin/$machine" "$stage/sim/$machine" "$stage/lib/$machine" "$stage/include"
cp "$build/release/TALVEN.dll" "$build/release/talven.exe" "$stage/bin/$machine/"
cp "$build/simdll/TALVEN.dll" "$stage/sim/$machine/"
cp "$build/release/libTALVEN.dll.a" "$build/release/TALVEN.lib" "$stage/lib/$machine/"
cp "$here/../../api/talven.h" "$stage/include/"
mkdir -p "$stage/examples"
cp "$here/../../docs/examples/talven_example.c" "$stage/examples/"
if [ "$machine" = x64 ]; then
  cp "$build/TALVEN-x64.def" "$stage/"
else
  cp "$here/../../api/talven.def" "$stage/TALVEN.def"
fi
export TALVEN_WINE_ROOT=$build/wine-machine   # a Wine server of its own: the markers meet no other suite's
exec "$here/check-machine.sh" "$machine" "$stage" "$version" "$build/machine-check/work"
