#pragma once

#include <QHash>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

class KPLDocumentControllerInterface;

// The saved states of the main windows, as plain archives in the Application Support folder: the
// last closed window of each kind ("libraryLastWindowState.data", "externalLastWindowState.data")
// and the main windows at quit ("AppStateData.data"). A record is the dictionary a window
// controller makes of itself (theWindowStates) and applies again (setWindowStatesData).
class WindowStateStore
{
public:
    enum class Kind { Library, External };

    // `supportFolder` answers the Application Support folder (empty when it can't be made); it is
    // asked at every read and write.
    explicit WindowStateStore(std::function<QUrl()> supportFolder);

    // Archives a closing window's record, replacing the file of its kind. False (and a logged
    // warning) when it can't be written.
    bool saveLastWindowState(Kind kind, const QVariantMap &state) const;
    // The record read back; empty when there is none or it can't be read.
    QVariantMap lastWindowState(Kind kind) const;
    // The record of the last closed window of `library` ("libURL"): the one closed in this run
    // (each library keeps its own, so switching back to a library finds its tabs), else the
    // saved last library window when it is of that library; empty when there is none.
    QVariantMap lastLibraryWindowState(const QUrl &library) const;
    // The records of the main windows at quit, back-most first. False when they can't be written.
    bool saveAppState(const QVariantList &records) const;
    // The saved records; nullopt when there is no file (or it can't be read).
    std::optional<QVariantList> appState() const;

    // The records of the open main windows, back-most first (what quitting saves).
    static QVariantList mainWindowStateRecords();
    // A saved frame fitted to the screen that holds its middle: no larger than the screen's free
    // area and inside it. A frame on no screen (another screen arrangement) moves to the middle
    // of the primary screen.
    static QRectF frameOnScreen(const QRectF &frame);
    // The file a record's window reopens with: its current document when that file exists, else
    // the first of its tabs whose file exists, which then becomes the record's current document.
    // Empty when none exists: the record is not restored. A library record ("type" "lib") names
    // documents by id in the docs folder `docsFolderOf` gives for its "libURL" (empty: the library
    // is not restored); any other record names them by path.
    static QString documentToRestore(QVariantMap &record, const std::function<QString(const QUrl &libURL)> &docsFolderOf);
    // Reopens the windows of `records` in order (the last one ends in front): each in a window of
    // its own through `documents` with the document documentToRestore picks, then applies the
    // record to that window (its tabs and tree once the tree is ready, its frame fitted to the
    // screen).
    // Records documentToRestore rejects are skipped. The completion gets true when at least one
    // window's document opened, always from the event loop; with no records it runs at once.
    static void restoreWindows(const QVariantList &records, KPLDocumentControllerInterface *documents,
                               const std::function<QString(const QUrl &libURL)> &docsFolderOf,
                               std::function<void(bool opened)> completion);

private:
    QString filePath(const QString &name) const;

    std::function<QUrl()> m_supportFolder;
    // The last closed library window of each library in this run, by folder key.
    mutable QHash<QString, QVariantMap> m_libraryWindows;
};
