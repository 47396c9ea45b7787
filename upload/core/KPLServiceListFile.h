#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The list files of the service accounts (imagesUploadService.data, publishingService.data): a
// keyed archive ("VNKA", version 1) whose root is an array of maps, one per account, each naming
// its record class under "$class". Written atomically and readable by the user only (mode 600).
//
// A file that exists but can't be read as such a list is set aside as "<file>.unreadable" before
// the next write, so a save never destroys what a later version or a repair could still read.
class KPLServiceListFile
{
public:
    enum class State { Missing, Read, Unreadable };
    struct ReadResult {
        State state = State::Missing;
        QList<QVariantMap> records; // the maps of the wanted class, in file order
        QString error;
    };

    static constexpr const char *kClassKey = "$class";

    // The records of class `className`; elements that are not maps or belong to another class are
    // skipped.
    static ReadResult read(const QString &path, const QString &className);
    // Writes the records (each must carry its "$class"); false with `error` set on failure.
    static bool write(const QString &path, const QList<QVariantMap> &records, QString *error = nullptr);
    // Renames an unreadable file to "<file>.unreadable" ("<file>.unreadable-2", ... when taken);
    // the new path, or empty when the file could not be moved.
    static QString setAside(const QString &path);

    // Type-checked reading of one field: a value of the wrong type counts as missing.
    static std::optional<qint64> integerValue(const QVariant &value);
    static std::optional<double> numberValue(const QVariant &value);
    // A string, or an empty one for null; nullopt for any other type.
    static std::optional<QString> stringValue(const QVariant &value);
};
