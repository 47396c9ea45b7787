#include "app/FilePanelInterface.h"

#include "app/KPLShareMenu.h"
#include "core/MyPreferences.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString lastFolderKey(FilePanelInterface::Purpose purpose)
{
    return QStringLiteral("filePanelLastFolder/%1").arg(int(purpose));
}

bool isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

FilePanelInterface::SaveOptions FilePanelInterface::saveOptionsForTitle(const QString &title, const QString &extension)
{
    SaveOptions options;
    options.proposedName = KPLShareMenu::shareFileName(title, extension);
    options.allowedFileTypes = {extension};
    options.canCreateDirectories = true;
    return options;
}

QString FilePanelInterface::pathWithAllowedExtension(const QString &path, const QStringList &allowedFileTypes)
{
    if (path.isEmpty() || allowedFileTypes.isEmpty()) {
        return path;
    }
    for (const QString &type : allowedFileTypes) {
        if (path.endsWith(u'.' + type, Qt::CaseInsensitive)) {
            return path;
        }
    }
    return path + u'.' + allowedFileTypes.first();
}

QString FilePanelInterface::startFolder(const QString &directory, Purpose purpose)
{
    if (isFolder(directory)) {
        return QDir::cleanPath(directory);
    }
    const QString last = MyPreferences::sharedInstance()->stringForKey(lastFolderKey(purpose));
    if (isFolder(last)) {
        return last;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (isFolder(documents)) {
        return documents;
    }
    return QDir::homePath();
}

void FilePanelInterface::rememberChoice(Purpose purpose, const QString &chosen)
{
    if (chosen.isEmpty()) {
        return;
    }
    // A chosen folder is remembered by the folder that holds it, so it shows among its siblings.
    const QString folder = QFileInfo(QDir::cleanPath(chosen)).absolutePath();
    if (isFolder(folder)) {
        MyPreferences::sharedInstance()->setString(lastFolderKey(purpose), folder);
    }
}
