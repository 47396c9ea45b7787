#pragma once

#include <QString>

// Where the program keeps what is not a user document. Every folder below the data root keeps its
// designed relative name ("Library/Application Support", "Library/Caches", "Documents/themes", ...).
namespace StorageRoot {

// The user's data home (XDG_DATA_HOME, usually ~/.local/share).
QString dataHome();

// <data home>/com.fenwold.Vorn3/Data. Not created here.
QString dataRoot();

// <data home>/<name>/<name>.log: the launch log of the program called `name` ("Vorn").
QString logFilePath(const QString &name = QStringLiteral("Vorn"));

} // namespace StorageRoot
