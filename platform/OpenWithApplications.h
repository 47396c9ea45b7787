#pragma once

#include <QIcon>
#include <QList>
#include <QString>

// The desktop applications that can open a file (the system's application registry), and
// launching one on a file. A launch runs the application's command with the file as an argument,
// never through a shell.
namespace OpenWithApplications {

struct Application {
    QString name;     // the desktop entry's file name without extension
    QString path;     // the desktop entry's file
    QString iconName; // a theme icon name, or empty
    QIcon icon() const;
};

// Applications registered for the file's content type, the default one first.
QList<Application> applicationsForFile(const QString &filePath);
// The application whose desktop entry is `path`; an empty name when none is installed there.
Application applicationAt(const QString &path);
// Starts the application on the file; false when it could not be started.
bool launch(const QString &applicationPath, const QString &filePath);

} // namespace OpenWithApplications
