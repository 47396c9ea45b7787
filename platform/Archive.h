#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QVariant>

#include <optional>

// Our archive formats. Every archive starts with a 4-byte magic naming its kind and a version byte,
// followed by one CBOR value:
//   keyed archive  "VNKA" 1  CBOR map of the archive's keys; the root object is under "root";
//   plain archive  "VNPA" 1  CBOR array of the archived objects in order (one for a root object);
//   property list  "VNPL" 1  the CBOR value itself.
// Values: invalid QVariant (null), bool, integers (signed 64-bit), double, QString, QByteArray,
// QDateTime, QUrl, QVariantMap/QVariantHash (string keys), QVariantList/QStringList, nested freely.
// Objects code themselves as maps under their own keys. Anything else is refused with a clear
// error, both when writing and when reading.
class Archive
{
public:
    enum class Kind { Keyed, Plain, PropertyList };

    static constexpr quint8 formatVersion = 1;
    static constexpr int headerSize = 5;

    // Keyed archive of `root` (stored under "root"); empty on failure with `error` set.
    static QByteArray keyedDataWithRootObject(const QVariant &root, QString *error = nullptr);
    // Keyed archive with the given top-level keys.
    static QByteArray keyedData(const QVariantMap &topLevel, QString *error = nullptr);
    // Plain archive of one root object.
    static QByteArray plainDataWithRootObject(const QVariant &root, QString *error = nullptr);
    static QByteArray propertyListData(const QVariant &value, QString *error = nullptr);

    // The root object of a keyed archive (its "root" key); nullopt with `error` set on any failure.
    static std::optional<QVariant> keyedRootObject(const QByteArray &bytes, QString *error = nullptr);
    // All top-level keys of a keyed archive.
    static std::optional<QVariantMap> keyedTopLevel(const QByteArray &bytes, QString *error = nullptr);
    // The first (root) object of a plain archive.
    static std::optional<QVariant> plainRootObject(const QByteArray &bytes, QString *error = nullptr);
    // Every object of a plain archive, in order.
    static std::optional<QVariantList> plainObjects(const QByteArray &bytes, QString *error = nullptr);
    static std::optional<QVariant> propertyList(const QByteArray &bytes, QString *error = nullptr);

    // Whole files. Writing replaces the file atomically, with `permissions` when given (the
    // new file's own, not the replaced one's); reading a missing file fails.
    static bool writeFile(const QString &path, const QByteArray &archive, QString *error = nullptr,
                          QFileDevice::Permissions permissions = {});
    // The same for a file of the program's own inside a library or a watched folder: a link at
    // `path` is replaced, never written through (SaveFileWriter::writeOwnFile).
    static bool writeOwnFile(const QString &path, const QByteArray &archive, QString *error = nullptr,
                             QFileDevice::Permissions permissions = {});
    static std::optional<QByteArray> readFile(const QString &path, QString *error = nullptr);

    // The kind named by an archive's magic, when it is one of ours.
    static std::optional<Kind> kindOf(const QByteArray &bytes);

private:
    static QByteArray encode(Kind kind, const QVariant &payload, QString *error);
    static std::optional<QVariant> decode(Kind kind, const QByteArray &bytes, QString *error);
};
