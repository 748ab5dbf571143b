#!/usr/bin/env bash
# Builds the Debian package (scripts/make-package.sh) and checks the installs: the user install
# into a temporary home, then the package through lintian, dpkg -i and dpkg -r.
# Usage: tests/package/run_package_tests.sh [BUILD_DIR]   (default build/package)
set -u
cd "$(dirname "$0")/../.."
BUILD=${1:-build/package}
deb=$(scripts/make-package.sh "$BUILD" | tail -n1) || exit 1
failed=0
tests/package/user_install_test.sh "$BUILD" || failed=$((failed + 1))
SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO tests/package/package_test.sh "$deb" || failed=$((failed + 1))
echo "package tests: $failed of 2 scripts failed"
[ "$failed" -eq 0 ]
