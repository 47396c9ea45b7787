#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class AppDelegate;

// Moving the library to another folder, and the checks a new library folder must pass (what the
// Library and Backup preferences run behind their panels and alerts).
namespace KPLLibraryMove {

// Why `folder` may not become the library folder, as the localisation key of the alert to show;
// empty when it may. Refused: the current library's `docs` or `metadata` folder or anything
// inside them ("Preferences/Backup/tranCannotSetCurrentLibSubURL"), and a backup folder or
// anything inside one ("Preferences/Backup/tranURLAlreadySetedToBackupLocation").
QString refusalForLibraryFolder(const QString &folder, const QString &libraryPath, const QStringList &backupFolders);

// The backup folders of the settings whose bookmarks resolve, in slot order.
QStringList backupFolders();

// True when the folder holds both `docs` and `mainlib.db` (existence only).
bool checkIsLibraryWithPath(const QString &folder);

// Copies the library entries `docs`, `metadata` and `mainlib.db` (names in any letter case;
// hidden entries left alone) of `oldURL` (a folder that does not exist or lacks `docs` or
// `mainlib.db` is a failure: nothing is copied) into `newURL` on the global pool, then, on the main
// thread, moves the old entries to the Trash and calls `completion`.
// - An entry that exists in the new folder already is never merged or replaced: that is a failure,
//   and nothing is copied.
// - The database is copied consistently (DatabaseCopy); folders file by file, symbolic links as
//   links, with their modification times.
// - Every entry counts as copied only when its copy holds the same files with the same sizes (the
//   database: passes its check); all copies are flushed to the disk before anything goes to the
//   Trash.
// The copy stops at its first failure (a full disk fails every further file alike) and removes
// what it made in the new folder, which would otherwise pass for a library. Nothing goes to the
// Trash, and `completion` gets false with the failure in the system's words (and a line for
// anything it made that could not be removed). Otherwise it gets true, with one line per old entry
// that could not be moved to the Trash (those stay where they are).
using Completion = std::function<void(bool success, const QString &errors)>;
void moveTheLibraryFromOldURL(AppDelegate *app, const QUrl &oldURL, const QUrl &newURL, Completion completion);

struct Result {
    enum class Outcome { Moved, Unchanged, Refused, Failed };
    Outcome outcome = Outcome::Failed;
    QString refusalKey;   // Refused: the localisation key of the alert
    QString errors;       // Failed: what failed; Moved: what could not go to the Trash
    QByteArray bookmark;  // Moved: the bookmark of the new library folder
    QString newPath;      // Moved: the new library folder
};

// "Move to other location" once its folder is chosen: the folder must pass
// refusalForLibraryFolder and hold no library yet; its bookmark is made before anything is copied
// (no bookmark: nothing is copied); then the library moves there. The same folder as the library's
// changes nothing; a library folder that does not exist or holds no library fails before anything
// is copied. `completion` runs on the main thread; no setting changes here.
void saveMainLibraryAs(AppDelegate *app, const QString &libraryPath, const QString &folder,
                       std::function<void(const Result &)> completion);

} // namespace KPLLibraryMove
