#include "app/KPLLibraryMove.h"

#include "app/AppDelegate.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "librarydb/DatabaseCopy.h"
#include "platform/Bookmark.h"
#include "platform/Dispatch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace KPLLibraryMove {

namespace {

QString trFormat(const char *key, const QStringList &values)
{
    return KPLFormatString(KPLLocalizedString(QString::fromUtf8(key)), values);
}

QString clean(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The path and, when it exists, its canonical form (symbolic links resolved).
QStringList spellings(const QString &path)
{
    QStringList forms{clean(path)};
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty() && canonical != forms.first()) {
        forms << canonical;
    }
    return forms;
}

bool isSameOrInside(const QString &path, const QString &folder)
{
    for (const QString &p : spellings(path)) {
        for (const QString &f : spellings(folder)) {
            if (p == f || p.startsWith(f + QLatin1Char('/'))) {
                return true;
            }
        }
    }
    return false;
}

bool existsOrLink(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString linkTarget(const QString &path)
{
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(QFile::encodeName(path).toStdString(), ec);
    return ec ? QString() : QFile::decodeName(QByteArray::fromStdString(target.string()));
}

bool copyLink(const QString &from, const QString &to, QString *error)
{
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(QFile::encodeName(from).toStdString(), ec);
    if (!ec) {
        std::filesystem::create_symlink(target, QFile::encodeName(to).toStdString(), ec);
    }
    if (ec) {
        *error = QString::fromLocal8Bit(ec.message().c_str());
        return false;
    }
    return true;
}

bool copyFile(const QFileInfo &from, const QString &to, QString *error)
{
    QFile source(from.filePath());
    if (!source.copy(to)) {
        *error = source.errorString();
        return false;
    }
    QFile copy(to);
    if (copy.open(QIODevice::ReadWrite)) {
        copy.setFileTime(from.lastModified(), QFileDevice::FileModificationTime);
    }
    return true;
}

// Copies one entry (a file, a link or a whole folder) to `to`, which must not exist. The failures,
// one line each, are appended to `errors`.
void copyEntry(const QFileInfo &entry, const QString &to, QStringList &errors)
{
    QString why;
    if (entry.isSymLink()) {
        if (!copyLink(entry.filePath(), to, &why)) {
            errors << trFormat("Could not copy %@: %@", {entry.filePath(), why});
        }
        return;
    }
    if (entry.isFile()) {
        if (!copyFile(entry, to, &why)) {
            errors << trFormat("Could not copy %@: %@", {entry.filePath(), why});
        }
        return;
    }
    if (!entry.isDir()) {
        errors << trFormat("Could not copy %@: %@", {entry.filePath(), KPLLocalizedString(QStringLiteral("not a file or folder"))});
        return;
    }
    if (!QDir().mkdir(to)) {
        errors << trFormat("Could not copy %@: %@", {entry.filePath(), KPLLocalizedString(QStringLiteral("the folder can't be made"))});
        return;
    }
    const QDir root(entry.filePath());
    QDirIterator it(entry.filePath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo item = it.fileInfo();
        const QString target = to + QLatin1Char('/') + root.relativeFilePath(item.filePath());
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (item.isSymLink()) {
            if (!copyLink(item.filePath(), target, &why)) {
                errors << trFormat("Could not copy %@: %@", {item.filePath(), why});
            }
        } else if (item.isDir()) {
            if (!QDir().mkpath(target)) {
                errors << trFormat("Could not copy %@: %@", {item.filePath(), KPLLocalizedString(QStringLiteral("the folder can't be made"))});
            }
        } else if (item.isFile()) {
            if (!copyFile(item, target, &why)) {
                errors << trFormat("Could not copy %@: %@", {item.filePath(), why});
            }
        } else {
            errors << trFormat("Could not copy %@: %@", {item.filePath(), KPLLocalizedString(QStringLiteral("not a file or folder"))});
        }
    }
}

// Whether `copy` holds what `entry` holds: the same files with the same sizes, the same folders
// and links. The differences, one line each, are appended to `errors`.
void verifyEntry(const QFileInfo &entry, const QString &copy, QStringList &errors)
{
    auto same = [&](const QFileInfo &from, const QString &to) {
        const QFileInfo other(to);
        if (from.isSymLink()) {
            return other.isSymLink() && linkTarget(to) == linkTarget(from.filePath());
        }
        if (other.isSymLink()) {
            return false;
        }
        if (from.isDir()) {
            return other.isDir();
        }
        return other.isFile() && other.size() == from.size();
    };
    auto differs = [&](const QString &path) {
        errors << trFormat("The copy of %@ is not complete", {path});
    };
    if (!same(entry, copy)) {
        differs(entry.filePath());
        return;
    }
    if (entry.isSymLink() || !entry.isDir()) {
        return;
    }
    const QDir root(entry.filePath());
    QDirIterator it(entry.filePath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!same(it.fileInfo(), copy + QLatin1Char('/') + root.relativeFilePath(it.filePath()))) {
            differs(it.filePath());
        }
    }
}

// Flushes everything written to the file system that holds `folder`.
bool syncFileSystem(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

// Why `folder` holds no library to move: it does not exist, or it lacks the `docs` folder or the
// `mainlib.db` file (names in any letter case, as the copy takes them); empty when it holds one.
QString libraryMissing(const QString &folder)
{
    if (!QFileInfo(folder).isDir()) {
        return trFormat("The library folder %@ does not exist", {folder});
    }
    bool docs = false;
    bool database = false;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString lower = entry.fileName().toLower();
        docs = docs || (lower == QLatin1String("docs") && entry.isDir());
        database = database || (lower == QLatin1String("mainlib.db") && entry.isFile());
    }
    return docs && database ? QString() : trFormat("%@ holds no library (docs and mainlib.db)", {folder});
}

struct CopyResult {
    QStringList copied; // old entries whose copies are complete
    QStringList errors;
};

CopyResult copyLibrary(const QString &oldFolder, const QString &newFolder)
{
    CopyResult result;
    if (const QString why = libraryMissing(oldFolder); !why.isEmpty()) {
        result.errors << why;
        return result;
    }
    static const QStringList names{QStringLiteral("docs"), QStringLiteral("metadata"), QStringLiteral("mainlib.db")};
    const QFileInfoList entries =
        QDir(oldFolder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString lower = entry.fileName().toLower();
        if (!names.contains(lower)) {
            continue;
        }
        const QString target = QDir(newFolder).filePath(entry.fileName());
        if (existsOrLink(target)) {
            result.errors << trFormat("%@ already exists in %@", {entry.fileName(), newFolder});
            continue;
        }
        QStringList errors;
        if (lower == QLatin1String("mainlib.db") && entry.isFile() && !entry.isSymLink()) {
            DatabaseCopy::Options options;
            options.replace = false;
            if (const QString why = DatabaseCopy::copy(entry.filePath(), target, options); !why.isEmpty()) {
                errors << trFormat("Could not copy %@: %@", {entry.filePath(), why});
            }
        } else {
            copyEntry(entry, target, errors);
        }
        if (errors.isEmpty()) {
            verifyEntry(entry, target, errors);
        }
        if (errors.isEmpty()) {
            result.copied << entry.filePath();
        }
        result.errors << errors;
    }
    if (result.errors.isEmpty() && !result.copied.isEmpty() && !syncFileSystem(newFolder)) {
        result.errors << trFormat("Could not flush the copies in %@ to the disk", {newFolder});
    }
    return result;
}

QString lines(const QStringList &items)
{
    QString text;
    for (const QString &item : items) {
        text += item + QLatin1Char('\n');
    }
    return text;
}

} // namespace

QString refusalForLibraryFolder(const QString &folder, const QString &libraryPath, const QStringList &backupFolders)
{
    if (!libraryPath.isEmpty()) {
        for (const QString &name : {QStringLiteral("docs"), QStringLiteral("metadata")}) {
            if (isSameOrInside(folder, QDir(libraryPath).filePath(name))) {
                return QStringLiteral("Preferences/Backup/tranCannotSetCurrentLibSubURL");
            }
        }
    }
    for (const QString &backup : backupFolders) {
        if (!backup.isEmpty() && isSameOrInside(folder, backup)) {
            return QStringLiteral("Preferences/Backup/tranURLAlreadySetedToBackupLocation");
        }
    }
    return {};
}

QStringList backupFolders()
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    QStringList folders;
    for (const QByteArray &data :
         {prefs->backupLocationBookmark1(), prefs->backupLocationBookmark2(), prefs->backupLocationBookmark3()}) {
        const QString folder = Bookmark::resolve(data);
        if (!folder.isEmpty()) {
            folders << folder;
        }
    }
    return folders;
}

bool checkIsLibraryWithPath(const QString &folder)
{
    const QDir dir(folder);
    return !folder.isEmpty() && QFileInfo::exists(dir.filePath(QStringLiteral("docs")))
           && QFileInfo::exists(dir.filePath(QStringLiteral("mainlib.db")));
}

void moveTheLibraryFromOldURL(AppDelegate *app, const QUrl &oldURL, const QUrl &newURL, Completion completion)
{
    const QString oldFolder = clean(oldURL.toLocalFile());
    const QString newFolder = clean(newURL.toLocalFile());
    QPointer<AppDelegate> delegate(app);
    Dispatch::globalAsync([delegate, oldFolder, newFolder, completion] {
        const CopyResult copied = copyLibrary(oldFolder, newFolder);
        Dispatch::mainAsync([delegate, copied, completion] {
            if (!copied.errors.isEmpty()) {
                if (completion) {
                    completion(false, lines(copied.errors));
                }
                return;
            }
            QStringList trashFailures;
            for (const QString &entry : copied.copied) {
                QString reason;
                if (!delegate || !delegate->moveFileOrDirToTrashWithPath(entry, &reason)) {
                    trashFailures << KPLLocalizedString(QStringLiteral("%1 could not be moved to the Trash: %2")).arg(entry, reason);
                }
            }
            if (completion) {
                completion(true, lines(trashFailures));
            }
        });
    });
}

void saveMainLibraryAs(AppDelegate *app, const QString &libraryPath, const QString &folder,
                       std::function<void(const Result &)> completion)
{
    auto answer = [&completion](Result result) {
        Dispatch::mainAsync([completion, result] {
            if (completion) {
                completion(result);
            }
        });
    };
    const QString library = clean(libraryPath);
    const QString chosen = clean(folder);
    Result result;
    const QStringList libraryForms = spellings(library);
    const QStringList chosenForms = spellings(chosen);
    if (!library.isEmpty()
        && std::any_of(chosenForms.cbegin(), chosenForms.cend(), [&](const QString &f) { return libraryForms.contains(f); })) {
        result.outcome = Result::Outcome::Unchanged;
        return answer(result);
    }
    if (!library.isEmpty()) {
        if (const QString why = libraryMissing(library); !why.isEmpty()) {
            result.errors = lines({why});
            return answer(result);
        }
    }
    result.refusalKey = refusalForLibraryFolder(chosen, library, backupFolders());
    if (result.refusalKey.isEmpty() && checkIsLibraryWithPath(chosen)) {
        result.refusalKey = QStringLiteral("Preferences/Backup/tranTheChooseLocationAlreadyHasLibrary");
    }
    if (!result.refusalKey.isEmpty()) {
        result.outcome = Result::Outcome::Refused;
        return answer(result);
    }
    // The bookmark first: a folder that can't be remembered gets nothing.
    const QByteArray bookmark = Bookmark::dataForPath(chosen);
    const QString resolved = Bookmark::resolve(bookmark);
    if (resolved.isEmpty() || !QFileInfo(resolved).isDir()) {
        result.errors = lines({trFormat("The folder %@ can't be used", {chosen})});
        return answer(result);
    }
    if (library.isEmpty()) {
        result.errors = lines({KPLLocalizedString(QStringLiteral("There is no library to move"))});
        return answer(result);
    }
    moveTheLibraryFromOldURL(app, QUrl::fromLocalFile(library), QUrl::fromLocalFile(resolved),
                             [completion, bookmark, resolved](bool success, const QString &errors) {
                                 Result moved;
                                 moved.outcome = success ? Result::Outcome::Moved : Result::Outcome::Failed;
                                 moved.errors = errors;
                                 if (success) {
                                     moved.bookmark = bookmark;
                                     moved.newPath = resolved;
                                 }
                                 if (completion) {
                                     completion(moved);
                                 }
                             });
}

} // namespace KPLLibraryMove
