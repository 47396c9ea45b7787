#pragma once

#include <QByteArray>
#include <QString>

namespace VornTest {

// Points HOME and the XDG folders at `home` so nothing a test does touches the user's files.
void isolateHome(const QString &home);

// The folder a test may write into (the isolated home).
QString homePath();

// Reads a whole file; empty when it can't be read.
QByteArray readFile(const QString &path);

// Writes a whole file, creating its folder; false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace VornTest

#include <ostream>

// Lets GoogleTest print QStrings readably in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
