#pragma once

#include <QString>
#include <QStringList>

// The one check every scan of a document's local files passes before a file is uploaded, embedded
// or listed for either: a source in a document may name any path ("../../", absolute paths,
// symbolic links), and only files of the document's own root may leave the machine.
class KPLLocalMediaCheck
{
public:
    // The canonical path of `path` when it is a regular file whose canonical path (symbolic links
    // resolved) lies inside one of `roots` and, with `mustBeImage`, whose leading bytes are an
    // image; empty otherwise. A root that does not exist allows nothing.
    static QString allowedFile(const QString &path, const QStringList &roots, bool mustBeImage);
};
