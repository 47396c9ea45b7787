#include "upload/KPLLocalMediaCheck.h"

#include "platform/web/WebMediaSniffer.h"

#include <QFile>
#include <QFileInfo>

QString KPLLocalMediaCheck::allowedFile(const QString &path, const QStringList &roots, bool mustBeImage)
{
    if (path.isEmpty() || path.contains(QChar(0))) {
        return {};
    }
    const QFileInfo info(path);
    if (!info.isFile()) {
        return {};
    }
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) {
        return {};
    }
    bool inside = false;
    for (const QString &root : roots) {
        if (root.isEmpty()) {
            continue;
        }
        QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        if (canonicalRoot.isEmpty()) {
            continue;
        }
        if (!canonicalRoot.endsWith(QLatin1Char('/'))) {
            canonicalRoot += QLatin1Char('/');
        }
        if (canonical.startsWith(canonicalRoot)) {
            inside = true;
            break;
        }
    }
    if (!inside) {
        return {};
    }
    if (mustBeImage) {
        QFile file(canonical);
        if (!file.open(QIODevice::ReadOnly) || !WebMediaSniffer::isImage(file.read(WebMediaSniffer::kHeadSize))) {
            return {};
        }
    }
    return canonical;
}
