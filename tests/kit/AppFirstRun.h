#pragma once

#include <QStringList>

// vorn-dev app first-run: drives the first-run window off-screen with the stored settings and
// data (the usage is part of the app command's).
namespace AppFirstRun {

int run(const QStringList &args);

} // namespace AppFirstRun
