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
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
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

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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

// Copies the file with its permissions and modification time; `error` gets the system's words
// (a full disk says "No space left on device").
bool copyFile(const QFileInfo &from, const QString &to, QString *error)
{
    const int in = ::open(QFile::encodeName(from.filePath()).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        *error = systemWords(errno);
        return false;
    }
    struct stat source {};
    const int out = ::fstat(in, &source) == 0
        ? ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, source.st_mode & 07777)
        : -1;
    if (out < 0) {
        *error = systemWords(errno);
        ::close(in);
        return false;
    }
    int failure = 0;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            failure = n < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < n && failure == 0;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno != EINTR) {
                failure = errno;
            } else if (w > 0) {
                done += w;
            }
        }
        if (failure != 0) {
            break;
        }
    }
    // A new file gets the mode the umask let through; the copy has the original's.
    if (failure == 0 && ::fchmod(out, source.st_mode & 07777) != 0) {
        failure = errno;
    }
    if (::close(out) != 0 && failure == 0) {
        failure = errno;
    }
    ::close(in);
    if (failure != 0) {
        *error = systemWords(failure);
        return false;
    }
    QFile copy(to);
    if (copy.open(QIODevice::ReadWrite)) {
        copy.setFileTime(from.lastModified(), QFileDevice::FileModificationTime);
    }
    return true;
}

bool makeCopyFolder(const QString &path, QString *error)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
        *error = systemWords(errno);
        return false;
    }
    return true;
}

// Copies one item (a file, a link or a folder without its contents) to `to`, which must not exist;
// false with the line that says why.
bool copyOneItem(const QFileInfo &item, const QString &to, QString *failure)
{
    QString why;
    bool copied = false;
    if (item.isSymLink()) {
        copied = copyLink(item.filePath(), to, &why);
    } else if (item.isDir()) {
        copied = makeCopyFolder(to, &why);
    } else if (item.isFile()) {
        copied = copyFile(item, to, &why);
    } else {
        why = KPLLocalizedString(QStringLiteral("not a file or folder"));
    }
    if (!copied) {
        *failure = trFormat("Could not copy %@: %@", {item.filePath(), why});
    }
    return copied;
}

// Copies one entry (a file, a link or a whole folder) to `to`, which must not exist. Stops at the
// first failure, whose line is appended to `errors`: once the disk is full every further file
// would fail for the same reason.
void copyEntry(const QFileInfo &entry, const QString &to, QStringList &errors)
{
    QString failure;
    if (!copyOneItem(entry, to, &failure)) {
        errors << failure;
        return;
    }
    if (entry.isSymLink() || !entry.isDir()) {
        return;
    }
    const QDir root(entry.filePath());
    // Folders come before what they hold.
    QDirIterator it(entry.filePath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!copyOneItem(it.fileInfo(), to + QLatin1Char('/') + root.relativeFilePath(it.filePath()), &failure)) {
            errors << failure;
            return;
        }
    }
}

// Removes what a copy made at `path` (a file, a link or a whole folder; a link is never followed).
bool removeCopy(const QString &path, QString *error)
{
    std::error_code ec;
    std::filesystem::remove_all(QFile::encodeName(path).toStdString(), ec);
    if (ec) {
        *error = QString::fromLocal8Bit(ec.message().c_str());
        return false;
    }
    return true;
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
    QFileInfoList toCopy;
    const QFileInfoList entries =
        QDir(oldFolder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (!names.contains(entry.fileName().toLower())) {
            continue;
        }
        // Nothing is merged into or replaced: a target that holds any of them gets nothing.
        if (existsOrLink(QDir(newFolder).filePath(entry.fileName()))) {
            result.errors << trFormat("%@ already exists in %@", {entry.fileName(), newFolder});
        }
        toCopy << entry;
    }
    if (!result.errors.isEmpty()) {
        return result;
    }
    QStringList made;
    for (const QFileInfo &entry : std::as_const(toCopy)) {
        const QString target = QDir(newFolder).filePath(entry.fileName());
        made << target;
        QStringList errors;
        if (entry.fileName().toLower() == QLatin1String("mainlib.db") && entry.isFile() && !entry.isSymLink()) {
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
        if (!errors.isEmpty()) {
            result.errors << errors;
            break;
        }
        result.copied << entry.filePath();
    }
    if (result.errors.isEmpty() && !result.copied.isEmpty() && !syncFileSystem(newFolder)) {
        result.errors << trFormat("Could not flush the copies in %@ to the disk", {newFolder});
    }
    if (!result.errors.isEmpty()) {
        // A part of a library would pass for one: what the copy made goes again.
        result.copied.clear();
        for (const QString &path : std::as_const(made)) {
            QString why;
            if (!removeCopy(path, &why)) {
                result.errors << trFormat("Could not remove the incomplete copy %@: %@", {path, why});
            }
        }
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
