#include "site/SitePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace SitePaths {

QString canonicalOrPlanned(const QString &path)
{
    if (path.isEmpty() || QDir::isRelativePath(path)) {
        return QString();
    }
    const QString clean = QDir::cleanPath(path);
    QString existing = clean;
    QStringList rest;
    // Walk up to the nearest ancestor that exists; a dangling symbolic link counts as missing.
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) {
            rest.prepend(existing.mid(slash + 1));
            existing = QStringLiteral("/");
            break;
        }
        rest.prepend(existing.mid(slash + 1));
        existing = existing.left(slash);
    }
    // A dangling symbolic link on the way would be followed by a later write: refuse it.
    QString at = existing == QLatin1String("/") ? QString() : existing;
    for (const QString &part : std::as_const(rest)) {
        at += QLatin1Char('/') + part;
        if (QFileInfo(at).isSymLink()) {
            return QString();
        }
    }
    const QString base = QFileInfo(existing).canonicalFilePath();
    if (base.isEmpty()) {
        return QString();
    }
    if (rest.isEmpty()) {
        return base;
    }
    return QDir::cleanPath(base + QLatin1Char('/') + rest.join(QLatin1Char('/')));
}

bool isInside(const QString &path, const QString &root)
{
    if (path.isEmpty() || root.isEmpty()) {
        return false;
    }
    if (path == root) {
        return true;
    }
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

QString resolveInside(const QString &root, const QString &relative, bool allowRoot)
{
    const QString realRoot = canonicalOrPlanned(root);
    if (realRoot.isEmpty() || relative.contains(QChar(u'\0'))) {
        return QString();
    }
    const QString resolved = canonicalOrPlanned(QDir::cleanPath(realRoot + QLatin1Char('/') + relative));
    if (!isInside(resolved, realRoot) || (!allowRoot && resolved == realRoot)) {
        return QString();
    }
    return resolved;
}

bool isPlainName(const QString &name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(u'\0'));
}

QString plainName(const QString &name)
{
    QString out = name;
    for (QChar &c : out) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(u'\0')) {
            c = QLatin1Char('-');
        }
    }
    return out;
}

} // namespace SitePaths
