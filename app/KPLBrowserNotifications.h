#pragma once

#include <QString>

// What the library's document list and the external folder tree tell the editor area.

// The list selected an article (object: the list; {"artUUID": the article id}).
inline const QString kKPLListViewControllerSelectionDidChanged = QStringLiteral("kKPLListViewControllerSelectionDidChanged");
// Articles are to open in tabs of their own: a double click, Enter or "Open In New Tab" (object: the
// window's list; {"items": [{"artUUID": id}, ...]}).
inline const QString kKPLListViewControllerDidDoubleClicked = QStringLiteral("kKPLListViewControllerDidDoubleClicked");
// A library document was deleted for ever (no object; {"url": the file URL it had}).
inline const QString kKPLListViewControllerDeleteDocumentNotification =
    QStringLiteral("kKPLListViewControllerDeleteDocumentNotification");
// The folder tree selected a file (object: the tree; {"path": the file's path}).
inline const QString kKPLExternalTreeViewControllerSelectionFileDidChangeNotification =
    QStringLiteral("kKPLExternalTreeViewControllerSelectionFileDidChangeNotification");
// Files are to open in tabs of their own (object: the tree; {"items": [{"path": path}, ...]}).
inline const QString kKPLExternalTreeViewControllerDoubleClickedFileNotification =
    QStringLiteral("kKPLExternalTreeViewControllerDoubleClickedFileNotification");
// A file or folder was deleted from disk ({"path": its path}); the tab of exactly that path closes.
inline const QString kKPLDocumentFileDidDeleteNotification = QStringLiteral("kKPLDocumentFileDidDeleteNotification");
// A category's sort order changed (no object): {"sortType": the order code, "uuid": the category
// id}.
inline const QString kKPLCatSortDidChangedNotification = QStringLiteral("kKPLCatSortDidChangedNotification");
