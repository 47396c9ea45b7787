#include "core/FontFamilies.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QStringList>

namespace {

enum class Kind { None, Monospace, SansSerif, Serif };

Kind kindOf(const QString &family)
{
    static const QStringList monospace{QStringLiteral("Menlo"), QStringLiteral("Monaco"), QStringLiteral("Courier"),
                                       QStringLiteral("Courier New"), QStringLiteral("SF Mono"),
                                       QStringLiteral("Andale Mono")};
    static const QStringList sansSerif{QStringLiteral("Helvetica Neue"), QStringLiteral("Helvetica"),
                                       QStringLiteral("Arial"), QStringLiteral("Lucida Grande"),
                                       QStringLiteral("San Francisco")};
    static const QStringList serif{QStringLiteral("Georgia"), QStringLiteral("Times New Roman"), QStringLiteral("Times"),
                                   QStringLiteral("Palatino"), QStringLiteral("Baskerville")};
    if (monospace.contains(family, Qt::CaseInsensitive)) {
        return Kind::Monospace;
    }
    if (sansSerif.contains(family, Qt::CaseInsensitive)) {
        return Kind::SansSerif;
    }
    if (serif.contains(family, Qt::CaseInsensitive)) {
        return Kind::Serif;
    }
    return Kind::None;
}

// The first installed of the families set-up installs, else what the font configuration draws
// its generic family ("monospace", "sans-serif", "serif") with.
QString installedFamily(Kind kind)
{
    QStringList candidates;
    QString generic;
    QFont::StyleHint hint = QFont::AnyStyle;
    switch (kind) {
    case Kind::Monospace:
        candidates = {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"), QStringLiteral("Noto Sans Mono")};
        generic = QStringLiteral("monospace");
        hint = QFont::Monospace;
        break;
    case Kind::SansSerif:
        candidates = {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans")};
        generic = QStringLiteral("sans-serif");
        hint = QFont::SansSerif;
        break;
    case Kind::Serif:
        candidates = {QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Serif"), QStringLiteral("Noto Serif")};
        generic = QStringLiteral("serif");
        hint = QFont::Serif;
        break;
    case Kind::None:
        return {};
    }
    for (const QString &candidate : std::as_const(candidates)) {
        if (QFontDatabase::hasFamily(candidate)) {
            return candidate;
        }
    }
    if (kind == Kind::Monospace) {
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }
    QFont font(generic);
    font.setStyleHint(hint);
    return QFontInfo(font).family();
}

} // namespace

namespace FontFamilies {

QString systemFamily(const QString &family)
{
    if (family.isEmpty() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        || QFontDatabase::hasFamily(family)) {
        return family;
    }
    const QString installed = installedFamily(kindOf(family));
    return installed.isEmpty() ? family : installed;
}

} // namespace FontFamilies
