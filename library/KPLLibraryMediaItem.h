#pragma once

#include <QImage>
#include <QString>

#include <optional>

// One entry of a library document's media folder, as the info pane lists it. The thumbnail is
// filled in later (see KPLDocumentMediaInfoViewController); until then, and for every entry that
// is no picture or may not be read, the row shows the file's icon.
class KPLLibraryMediaItem
{
public:
    KPLLibraryMediaItem() = default;
    // The record of the entry at `path`, an entry of the media folder `folder` (both absolute).
    // Reads the entry's own attributes (a symbolic link is not followed).
    static KPLLibraryMediaItem initWithRealPath(const QString &path, const QString &folder);

    QString realPath;
    QString fileName;
    QImage displayImage; // the thumbnail; null shows the file icon
    std::optional<qint64> fileSize;
    std::optional<quint64> systemFileNumber;
    bool isPicture = false;
    // A regular file whose real place is inside the media folder: the only kind read for a
    // thumbnail.
    bool isReadable = false;

    // "{fileName:NAME,realPath:PATH}".
    QString description() const;

    // The longest side of a thumbnail.
    static constexpr int kThumbnailSide = 90;
    // The picture at `path` turned upright by its orientation tag and scaled so its longer side
    // is at most 90 pixels; null when it can't be read or lies over the reader's allocation limit.
    static QImage imgThumbnailWithPath(const QString &path);
    // Whether a file of this name is a picture: its extension names an image type.
    static bool isPictureFileName(const QString &fileName);
};
