#pragma once

#include <QByteArray>
#include <QString>

// Writes files so that anyone reading sees the old file or the new one, never a part of either:
// the bytes go to a temporary file in the target's folder, which then takes the target's place
// (an existing target keeps its permissions). A failure leaves the target as it was and says why.
// Any thread.
class AtomicFileReplacement
{
public:
    // Writes `data` as the file `target`, replacing a file that is there.
    static bool writeData(const QByteArray &data, const QString &target, QString *error = nullptr);
    // Copies the file `source` to `target`, replacing a file that is there. Copying a file onto
    // itself leaves it alone.
    static bool copyFile(const QString &source, const QString &target, QString *error = nullptr);
};
