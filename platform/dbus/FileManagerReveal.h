#pragma once

#include <QString>

// Shows a file selected in the desktop's file manager through org.freedesktop.FileManager1.
namespace FileManagerReveal {

// False when no file manager answered on the session bus.
bool reveal(const QString &path);

// Makes UrlOpener reveal files through the file manager.
void install();

} // namespace FileManagerReveal
