#include "core/ColorDifference.h"

#include <array>
#include <cmath>

namespace {

double linear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double labF(double t)
{
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}

std::array<double, 3> lab(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    const double r = linear(rgb.redF());
    const double g = linear(rgb.greenF());
    const double b = linear(rgb.blueF());
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    return {116 * labF(y) - 16, 500 * (labF(x) - labF(y)), 200 * (labF(y) - labF(z))};
}

} // namespace

double ColorDifference::deltaE(const QColor &a, const QColor &b)
{
    const std::array<double, 3> p = lab(a);
    const std::array<double, 3> q = lab(b);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

QColor ColorDifference::blend(const QColor &from, const QColor &to, double amount)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    auto mix = [amount](float x, float y) { return float(x + (y - x) * amount); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()), 1.0f);
}

QColor ColorDifference::firstDistinct(const QColor &from, const QColor &to, std::initializer_list<QColor> others,
                                      double minimum)
{
    for (int step = 1; step < 20; ++step) {
        const QColor candidate = blend(from, to, step / 20.0);
        bool distinct = true;
        for (const QColor &other : others) {
            distinct = distinct && deltaE(candidate, other) >= minimum;
        }
        if (distinct) {
            return candidate;
        }
    }
    return to.toRgb();
}
