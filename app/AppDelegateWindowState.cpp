// The last window state of each window kind, written when a main window closes.
#include "AppDelegate.h"

#include "platform/Archive.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

bool writeWindowState(const QUrl &supportURL, const QString &name, const QVariantMap &state)
{
    if (supportURL.isEmpty()) {
        qWarning("The window state %s is not saved: no Application Support folder", qPrintable(name));
        return false;
    }
    QString error;
    const QByteArray data = Archive::plainDataWithRootObject(state, &error);
    const QString path = QDir(supportURL.toLocalFile()).filePath(name);
    if (data.isEmpty() || !Archive::writeFile(path, data, &error)) {
        qWarning("The window state %s is not saved: %s", qPrintable(path), qPrintable(error));
        return false;
    }
    return true;
}

QVariantMap readWindowState(const QUrl &supportURL, const QString &name)
{
    if (supportURL.isEmpty()) {
        return {};
    }
    const QString path = QDir(supportURL.toLocalFile()).filePath(name);
    if (!QFileInfo::exists(path)) {
        return {};
    }
    const std::optional<QByteArray> bytes = Archive::readFile(path);
    if (!bytes) {
        return {};
    }
    const std::optional<QVariant> root = Archive::plainRootObject(*bytes);
    return root ? root->toMap() : QVariantMap();
}

const QString kLibraryLastWindowState = QStringLiteral("libraryLastWindowState.data");
const QString kExternalLastWindowState = QStringLiteral("externalLastWindowState.data");

} // namespace

bool AppDelegate::saveLibraryLastWindowState(const QVariantMap &state)
{
    return writeWindowState(applicationSupportURL(), kLibraryLastWindowState, state);
}

bool AppDelegate::saveExternalLastWindowState(const QVariantMap &state)
{
    return writeWindowState(applicationSupportURL(), kExternalLastWindowState, state);
}

QVariantMap AppDelegate::fetchLibraryLastWindowState()
{
    return readWindowState(applicationSupportURL(), kLibraryLastWindowState);
}

QVariantMap AppDelegate::fetchExternalLastWindowState()
{
    return readWindowState(applicationSupportURL(), kExternalLastWindowState);
}
