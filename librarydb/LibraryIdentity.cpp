#include "librarydb/LibraryIdentity.h"

#include "platform/SaveFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace {

QString identityFile(const QString &libraryFolder)
{
    return QDir(libraryFolder).filePath(QStringLiteral("metadata/library-id"));
}

} // namespace

QString LibraryIdentity::read(const QString &libraryFolder)
{
    QFile file(identityFile(libraryFolder));
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    static const QRegularExpression id(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    const QString text = QString::fromLatin1(file.read(256)).trimmed();
    return id.match(text).hasMatch() ? text : QString();
}

QString LibraryIdentity::ensure(const QString &libraryFolder, QString *error)
{
    if (const QString known = read(libraryFolder); !known.isEmpty()) {
        return known;
    }
    const QString path = identityFile(libraryFolder);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error) {
            *error = QStringLiteral("%1 can't be created").arg(QFileInfo(path).absolutePath());
        }
        return {};
    }
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString reason;
    if (!SaveFileWriter::writeOwnFile(path, made.toLatin1() + '\n', &reason)) {
        if (error) {
            *error = reason;
        }
        return {};
    }
    return made;
}
