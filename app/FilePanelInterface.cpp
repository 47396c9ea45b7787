#include "app/FilePanelInterface.h"

#include "app/KPLShareMenu.h"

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
