#include "platform/web/WebPageSource.h"

#include <QDir>
#include <QFileInfo>

QString WebPageSource::pageFileName()
{
    return QStringLiteral(".vorn-page.html");
}

QString WebPageSource::fragmentPath() const
{
    return pagePath() + QStringLiteral("-fragment");
}

QString WebPageSource::pagePath() const
{
    QString folder = QDir::cleanPath(baseFolder.isEmpty() ? QDir::rootPath() : baseFolder);
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder + pageFileName();
}

bool WebPageSource::isInside(const QString &canonicalPath, const QString &canonicalRoot)
{
    if (canonicalPath.isEmpty() || canonicalRoot.isEmpty()) {
        return false;
    }
    if (canonicalRoot == QLatin1String("/")) {
        return canonicalPath.startsWith(QLatin1Char('/'));
    }
    return canonicalPath == canonicalRoot
        || (canonicalPath.startsWith(canonicalRoot)
            && canonicalPath.at(canonicalRoot.size()) == QLatin1Char('/'));
}

static bool insideRoot(const QString &canonicalPath, const QString &root)
{
    if (root.isEmpty()) {
        return false;
    }
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    return WebPageSource::isInside(canonicalPath, canonicalRoot);
}

WebPageSource::Resolution WebPageSource::resolve(const QString &path) const
{
    Resolution r;
    if (!QDir::isAbsolutePath(path)) {
        return r;
    }
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile()) {
        return r;
    }
    for (const QString &root : resourceRoots) {
        if (insideRoot(canonical, root)) {
            r.grant = Grant::AnyFile;
            r.canonicalPath = canonical;
            return r;
        }
    }
    if (insideRoot(canonical, documentRoot)) {
        r.grant = Grant::MediaOnly;
        r.canonicalPath = canonical;
    }
    return r;
}
