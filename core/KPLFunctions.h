#pragma once

#include <QString>

// Small free functions every subsystem may call.

// The string given, or the empty string for none.
QString stringOrEmpty(const QString &s);

// Tests for platform versions: Vorn has every feature they guard, so each answers true.
bool isSystemAtLeast10_10();
bool isSystemAtLeast10_11();
bool isSystemAtLeast10_13();
bool isSystemAtLeast10_14();
