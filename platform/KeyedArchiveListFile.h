#pragma once

#include <QString>
#include <QVariantList>

#include <optional>

// A list kept in a file as a keyed archive whose root object is the list. A file that can't be
// read as such an archive counts as an empty list, and is moved aside to "<name>.unreadable"
// before the next write replaces it, so nothing of it is lost.
class KeyedArchiveListFile
{
public:
    explicit KeyedArchiveListFile(const QString &path) : m_path(path) {}

    QString path() const { return m_path; }

    // The list; nothing when there is no file; an empty list when the file is unreadable.
    std::optional<QVariantList> read();
    // Replaces the file with the list (atomically). False, with the reason logged, when the
    // write, or moving an unreadable file aside, failed.
    bool write(const QVariantList &list);

private:
    QString m_path;
    bool m_unreadable = false;
};
