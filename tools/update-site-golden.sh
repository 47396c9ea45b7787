#!/bin/bash
# Writes tests/site/data/golden again from a build of the journal fixture site, for a change to
# the build or the site theme that has been reviewed. Run from the repository; uses build/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build -j 4 --target site_tests
TZ=UTC LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen VORN_UPDATE_SITE_GOLDEN=1 \
  build/bin/site_tests --gtest_filter='SiteGolden.BuildMatchesTheReviewedSiteAndItsFeedsAndLinksAreSound'
git status --short tests/site/data/golden
