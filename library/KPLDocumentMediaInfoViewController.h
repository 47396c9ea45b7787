#pragma once

#include "app/AppDelegatePointer.h"
#include "library/KPLLibraryMediaItem.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QPointer>
#include <QWidget>

class AppDelegate;
class QLabel;
class QVBoxLayout;

// The media section of a library document's info pane: every entry of the document's media
// folder (<library>/docs/media/<id>/) with a thumbnail or file icon, its name and size, and four
// commands: copy its path, copy a Markdown link to it, show it in the file manager, move it to the
// Trash. Entries are listed by file number; thumbnails are made off the main thread and filled in
// as they arrive. Only regular files whose real place is inside the folder are read; commands act
// only on entries of the folder itself.
class KPLDocumentMediaInfoViewController : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 70;
    static constexpr int kTitleHeight = 30;

    explicit KPLDocumentMediaInfoViewController(QWidget *parent = nullptr);
    ~KPLDocumentMediaInfoViewController() override;

    // The application delegate of the window that shows the section (the one of the run when
    // none was handed over).
    AppDelegate *appDelegate() const;
    void setAppDelegate(AppDelegate *app);

    // Shows the media of document `docUUID` of the library at `libURL`: lists the folder again.
    void setupDataWithLibURL(const QUrl &libURL, qint64 docUUID);
    QUrl libURL() const { return m_libURL; }
    qint64 docUUID() const { return m_docUUID; }
    QString mediaFolderPath() const;

    // files x 70 + 30.
    double viewContentHeight() const;
    const QList<KPLLibraryMediaItem> &mediaFileListsArray() const { return m_mediaFileListsArray; }
    // Thumbnails asked for and not yet filled in.
    int pendingThumbnails() const { return m_pendingThumbnails; }

    // The four row commands, by row. False when the row's entry may not be acted on, or for the
    // Trash when it could not be moved (the user is told why and the row stays).
    bool mediaPathCopy(int row);
    bool mediaPathMarkdownCopy(int row);
    bool showMediaInFinder(int row);
    bool mediaPathDelete(int row);

    // "media/<id>/<name>", the name's percent escapes decoded unless malformed.
    static QString pathCopyText(qint64 docUUID, const QString &fileName);
    // "![title](media/<id>/<escaped name>)" for a picture, without "!" for other files. The title
    // is the name less its extension with "[", "]" and "\" escaped; the name is percent-encoded
    // but for unreserved characters.
    static QString markdownCopyText(qint64 docUUID, const QString &fileName, bool isPicture);

signals:
    // A thumbnail arrived (tools and tests wait on it).
    void thumbnailsChanged();

private:
    AppDelegatePointer m_app;
    void setupUIData();
    void rebuildRows();
    bool mayActOn(int row) const;
    void startThumbnails();

    QUrl m_libURL;
    qint64 m_docUUID = 0;
    QList<KPLLibraryMediaItem> m_mediaFileListsArray;
    QLabel *m_lbGroupTitle = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<QLabel *> m_thumbLabels;
    // The canonical media folder, empty when it is missing or lies outside the library's docs.
    QString m_safeFolder;
    quint64 m_listing = 0;
    int m_pendingThumbnails = 0;
};
