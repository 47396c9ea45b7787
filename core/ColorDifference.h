#pragma once

#include <QColor>

#include <initializer_list>

// How far apart two colours look: the CIE 1976 difference (ΔE) of their CIELAB values under
// daylight (D65). About 2 is barely noticed; selections and highlights that must stand out from
// the text's background keep 20 or more.
namespace ColorDifference {

// The difference of two opaque colours (alpha is ignored).
double deltaE(const QColor &a, const QColor &b);
// `from` moved towards `to` by `amount` (0 = from, 1 = to), channel by channel in sRGB.
QColor blend(const QColor &from, const QColor &to, double amount);
// The first colour on the way from `from` towards `to` (in steps of a twentieth) that differs by
// at least `minimum` from every colour of `others`; `to` itself when none does earlier.
QColor firstDistinct(const QColor &from, const QColor &to, std::initializer_list<QColor> others, double minimum);

} // namespace ColorDifference
