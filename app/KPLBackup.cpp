#include "app/KPLBackup.h"

#include "app/KPLAlertPresenter.h"
#include "app/LibraryRegistry.h"
#include "app/SharedServices.h"
#include "app/StorageLocations.h"
#include "core/DateExt.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "librarydb/DatabaseCopy.h"
#include "librarydb/LibraryDocumentFile.h"
#include "librarydb/LibraryIdentity.h"
#include "librarydb/SqlConnection.h"
#include "librarydb/SqlStatement.h"
#include "platform/Bookmark.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/SaveFileWriter.h"
#include "platform/SerialQueue.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcBackup, "vorn.backup")

namespace {

const QString kMarker = QStringLiteral(".vorn-backup");
const QString kRsync = QStringLiteral("/usr/bin/rsync");
// The longest interval a timer can hold (its milliseconds fit an int).
constexpr qint64 kMaxMinutes = 35791;
constexpr int kQuitWaitMs = 60000;

QString localized(const char *key)
{
    return KPLLocalizedString(QString::fromUtf8(key));
}

QString localizedFormat(const char *key, const QStringList &values)
{
    return KPLFormatString(localized(key), values);
}

void logFailure(const QString &path, const QString &reason)
{
    qCWarning(lcBackup).noquote() << localizedFormat("Backup to %@ failed: %@", {path, reason});
}

bool isInside(const QString &path, const QString &folder)
{
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// Runs rsync with `arguments`; empty on success, else why not. `output` gets what it printed.
QString runRsync(const QStringList &arguments, const std::atomic<bool> &stop, QByteArray *output = nullptr)
{
    QProcess rsync;
    rsync.setProgram(kRsync);
    rsync.setArguments(arguments);
    if (!output) {
        rsync.setStandardOutputFile(QProcess::nullDevice());
    }
    rsync.start();
    if (!rsync.waitForStarted(10000)) {
        return localizedFormat("rsync could not be started: %@", {rsync.errorString()});
    }
    while (!rsync.waitForFinished(100)) {
        if (output) {
            *output += rsync.readAllStandardOutput();
        }
        if (rsync.state() == QProcess::NotRunning) {
            break;
        }
        if (stop.load()) {
            rsync.terminate();
            if (!rsync.waitForFinished(3000)) {
                rsync.kill();
                rsync.waitForFinished(3000);
            }
            return localized("the backup was stopped");
        }
    }
    if (output) {
        *output += rsync.readAllStandardOutput();
    }
    const QString errors = QString::fromLocal8Bit(rsync.readAllStandardError()).trimmed();
    if (rsync.exitStatus() != QProcess::NormalExit) {
        return localizedFormat("rsync failed (exit %@): %@", {QStringLiteral("crash"), errors});
    }
    // 24: files vanished while rsync ran (documents deleted meanwhile); the next backup mirrors
    // the folder as it is then.
    const int code = rsync.exitCode();
    if (code == 0 || code == 24) {
        return {};
    }
    const QString lastLine = errors.section(QLatin1Char('\n'), -1);
    return localizedFormat("rsync failed (exit %@): %@", {QString::number(code), lastLine});
}

// The files (and links) below `folder`, links not followed.
qint64 filesBelow(const QString &folder)
{
    qint64 count = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (!entry.isDir() || entry.isSymLink()) {
            ++count;
        }
    }
    return count;
}

// What a mirror would delete from the backup's copy of `target`: the paths below it, relative to it
// (folders end with "/"). Empty when nothing would go; `error` is set when rsync failed.
QStringList deletionsOfMirror(const QStringList &mirror, const std::atomic<bool> &stop, QString *error)
{
    QByteArray itemized;
    *error = runRsync(QStringList{QStringLiteral("--dry-run"), QStringLiteral("--itemize-changes")} + mirror, stop,
                      &itemized);
    QStringList deletions;
    for (const QByteArray &line : itemized.split('\n')) {
        if (line.startsWith("*deleting")) {
            deletions << QString::fromUtf8(line.mid(int(qstrlen("*deleting")))).trimmed();
        }
    }
    return deletions;
}

// The documents whose files in the backup the mirror of the library's `docs` would delete while
// the library's database still lists them: their files went missing from the library, they were
// not deleted through it. `error` is set when the database can't be read.
QStringList listedDocumentsAmong(const QString &lib, const QStringList &deletions, QString *error)
{
    static const QRegularExpression documentFile(QStringLiteral("^([0-9]+)\\.md$"));
    QList<qint64> ids;
    QStringList names;
    for (const QString &path : deletions) {
        const QRegularExpressionMatch match = documentFile.match(path);
        bool ok = false;
        const qint64 id = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
        if (ok) {
            ids << id;
            names << path;
        }
    }
    if (ids.isEmpty()) {
        return {};
    }
    SqlConnection db(QDir(lib).filePath(QStringLiteral("mainlib.db")));
    if (!db.open()) {
        *error = localizedFormat("the library's database can't be read: %@", {db.lastError()});
        return {};
    }
    SqlStatement listed(db, "SELECT 1 FROM article WHERE uuid = ?");
    QStringList missing;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        listed.reset();
        listed.bind(1, ids[i]);
        if (listed.next()) {
            missing << names[i];
        } else if (listed.failed()) {
            *error = localizedFormat("the library's database can't be read: %@", {listed.errorMessage()});
            return {};
        }
    }
    missing.sort();
    return missing;
}

// Mirrors the contents of `source` (a library folder) into `target` (the backup's folder of the
// same name), deleting what the source no longer has. A link standing for the source folder is
// followed, links inside it are copied as links; the names in `leftOut` are neither copied nor
// deleted. With `lib` given (the mirror of `docs`), a document's file is deleted from the backup
// only when the library's database no longer lists the document: it was deleted on purpose. A
// listed document whose file is gone is a fault: the backup keeps its copy of the file, everything
// else is mirrored, and the files are named in `lost` (sorted). Empty on success.
QString mirrorFolder(const QString &source, const QString &target, const QString &lib, const std::atomic<bool> &stop,
                     QStringList *lost, QStringList leftOut = {})
{
    // A link where the backup keeps the folder (an older backup copied the library's link) would
    // send the copies elsewhere: the backup gets a folder of its own.
    const QFileInfo targetInfo(target);
    if (targetInfo.isSymLink() && !QFile::remove(target)) {
        return localizedFormat("the link %@ can't be replaced by a folder", {target});
    }
    const auto arguments = [&source, &target](const QStringList &excluded) {
        QStringList mirror{QStringLiteral("-a"), QStringLiteral("--delete")};
        for (QString name : excluded) {
            // Wildcard characters of rsync's patterns stand for themselves.
            name.replace(QRegularExpression(QStringLiteral("([][*?\\\\])")), QStringLiteral("\\\\\\1"));
            mirror << QStringLiteral("--exclude=/") + name;
        }
        return mirror << source + QLatin1Char('/') << target + QLatin1Char('/');
    };
    if (!lib.isEmpty() && QFileInfo(target).isDir() && filesBelow(target) > 0) {
        QString e;
        const QStringList deletions = deletionsOfMirror(arguments(leftOut), stop, &e);
        if (!e.isEmpty()) {
            return e;
        }
        *lost = listedDocumentsAmong(lib, deletions, &e);
        if (!e.isEmpty()) {
            return e;
        }
        // An excluded file is neither copied nor deleted: the backup keeps its copy.
        leftOut << *lost;
    }
    return runRsync(arguments(leftOut), stop);
}

// The words that name the lost documents of a backup.
QString lostDocumentsText(const QStringList &lost)
{
    constexpr qsizetype kNamed = 3;
    QString named = QStringList(lost.mid(0, kNamed)).join(QStringLiteral(", "));
    if (lost.size() > kNamed) {
        named = localizedFormat("%@, … (%@ in all)", {named, QString::number(lost.size())});
    }
    return localizedFormat("the library still lists documents whose files are missing (%@); the backup keeps "
                           "its copies", {named});
}

// The library a backup folder's marker names; empty for none (no marker, or the marker of an
// older backup).
QString libraryOfMarker(const QString &folder)
{
    // A regular file only: opening anything else (a FIFO) could wait for ever.
    QFile marker(QDir(folder).filePath(kMarker));
    if (!QFileInfo(marker.fileName()).isFile() || !marker.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString text = QString::fromUtf8(marker.read(4096));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("library: "))) {
            return line.mid(9).trimmed();
        }
    }
    return {};
}

// True when the library's database lists documents but its `docs` folder holds none of their
// files: the folder is on a drive that is not mounted, or was emptied by mistake.
bool documentsAreMissing(const QString &lib)
{
    const QDir docs(QDir(lib).filePath(QStringLiteral("docs")));
    if (!docs.entryList({QStringLiteral("*.md")}, QDir::Files | QDir::Hidden).isEmpty()) {
        return false;
    }
    SqlConnection db(QDir(lib).filePath(QStringLiteral("mainlib.db")));
    if (!db.open()) {
        return false; // the database copy reports it
    }
    SqlStatement count(db, "SELECT COUNT(*) FROM article");
    return count.next() && count.int64(0) > 0;
}

struct Outcome {
    QString state;
    QString reason;
    QString cause; // of a refusal
};

QString causeOfFolderRefusal(KPLBackup::FolderRefusal refusal)
{
    switch (refusal) {
    case KPLBackup::FolderRefusal::OtherLibrary:
        return QStringLiteral("other-library");
    case KPLBackup::FolderRefusal::HoldsLibrary:
        return QStringLiteral("holds-library");
    case KPLBackup::FolderRefusal::InsideLibrary:
        return QStringLiteral("inside-library");
    case KPLBackup::FolderRefusal::ForeignContents:
        return QStringLiteral("foreign-contents");
    case KPLBackup::FolderRefusal::None:
        break;
    }
    return {};
}

const QString kDocumentsMissing = QStringLiteral("documents-missing");
const QString kListedFilesMissing = QStringLiteral("listed-files-missing");

// The backup of library `lib`, whose identity is `libraryId`, into the backup folder `folder`. A
// refused backup leaves the backup's documents, database and metadata as they were. The backup's
// database never lists other documents than its `docs` holds: the files of lost documents stay.
Outcome mirrorInto(const QString &lib, const QString &libraryId, const QString &folder, const std::atomic<bool> &stop)
{
    const QFileInfo info(folder);
    if (!info.exists()) {
        return {QStringLiteral("failed"), localized("the folder does not exist"), {}};
    }
    if (!info.isDir()) {
        return {QStringLiteral("failed"), localized("it is not a folder"), {}};
    }
    QString why;
    if (const KPLBackup::FolderRefusal refusal = KPLBackup::refusalForBackupFolder(lib, folder, &why);
        refusal != KPLBackup::FolderRefusal::None) {
        return {QStringLiteral("refused"), why, causeOfFolderRefusal(refusal)};
    }
    const QDir dir(folder);
    // The marker names the library, so that no other library's backup ever mirrors into the folder;
    // the marker of an older backup, which names none, is taken over.
    if (libraryOfMarker(folder).isEmpty()) {
        QString reason;
        const QByteArray marker = "This folder holds the backup of a Vorn library.\nlibrary: " + libraryId.toLatin1() + '\n';
        if (!SaveFileWriter::writeOwnFile(dir.filePath(kMarker), marker, &reason)) {
            return {QStringLiteral("failed"), reason, {}};
        }
    }

    if (documentsAreMissing(lib)) {
        return {QStringLiteral("refused"), localized("the library's documents are missing"), kDocumentsMissing};
    }

    QStringList errors;
    const QString target = QDir::cleanPath(info.absoluteFilePath());
    QStringList lost;
    const QString docs = QDir(lib).filePath(QStringLiteral("docs"));
    // Documents that are links to files outside the library are left out, as everywhere else.
    QStringList leftOut;
    for (const QString &name : QDir(docs).entryList({QStringLiteral("*.md")}, QDir::Files | QDir::System | QDir::Hidden)) {
        if (LibraryDocumentFile::isRefused(QDir(docs).filePath(name), lib)) {
            leftOut << name;
            errors << QStringLiteral("docs/%1: %2").arg(name, LibraryDocumentFile::refusalReason());
        }
    }
    if (const QString e = mirrorFolder(docs, QDir(target).filePath(QStringLiteral("docs")), lib, stop, &lost, leftOut);
        !e.isEmpty()) {
        errors << QStringLiteral("docs: ") + e;
    }
    if (!lost.isEmpty()) {
        errors.prepend(QStringLiteral("docs: ") + lostDocumentsText(lost));
    }
    if (!stop.load()) {
        DatabaseCopy::Options options;
        options.cancel = &stop;
        const QString e = DatabaseCopy::copy(QDir(lib).filePath(QStringLiteral("mainlib.db")),
                                             dir.filePath(QStringLiteral("mainlib.db")), options);
        if (!e.isEmpty()) {
            errors << QStringLiteral("mainlib.db: ") + e;
        }
    }
    const QString metadata = QDir(lib).filePath(QStringLiteral("metadata"));
    if (!stop.load() && QFileInfo(metadata).isDir()) {
        QStringList none;
        if (const QString e = mirrorFolder(metadata, QDir(target).filePath(QStringLiteral("metadata")), QString(), stop,
                                           &none);
            !e.isEmpty()) {
            errors << QStringLiteral("metadata: ") + e;
        }
    }
    if (stop.load() && errors.isEmpty()) {
        errors << localized("the backup was stopped");
    }
    if (!errors.isEmpty()) {
        // The user is told of lost documents once for each set of them.
        const QString cause = lost.isEmpty() ? QString() : kListedFilesMissing + QLatin1Char(':') + lost.join(QLatin1Char(','));
        return {QStringLiteral("failed"), errors.join(QStringLiteral("; ")), cause};
    }
    return {QStringLiteral("ok"), {}, {}};
}

// The "Backup to %@ failed: %@" lines of a report: the daily copy and every failed or refused folder.
QStringList failuresOf(const KPLBackup::Report &report)
{
    QStringList failures;
    if (report.dailyState == QLatin1String("failed")) {
        failures << localizedFormat("Backup to %@ failed: %@", {report.dailyPath, report.dailyReason});
    }
    for (const KPLBackup::SlotReport &slot : report.mirrors) {
        if (slot.state == QLatin1String("failed") || slot.state == QLatin1String("refused")) {
            failures << localizedFormat("Backup to %@ failed: %@", {slot.path, slot.reason});
        }
    }
    return failures;
}

} // namespace

// The folders whose backup is running now (shared with the jobs).
struct KPLBackup::Shared {
    QMutex mutex;
    QSet<QString> running;
};

// One backup: its report, filled by its jobs, and how many of them still run.
struct KPLBackup::Run {
    QMutex mutex;
    int pending = 0;
    bool finished = false;
    Report report;
    QList<int> sameAs; // per slot: index of an earlier slot with the same folder, or -1
    QDateTime start;
    std::atomic<bool> cancel{false};
    std::function<void(const Report &)> completion;
};

KPLBackup::KPLBackup(AppDelegate *app, QObject *parent)
    : QObject(parent), m_app(app), m_shared(std::make_shared<Shared>())
{
    m_backupPerMinutes = MyPreferences::sharedInstance()->backupPerMinutes();
}

KPLBackup::~KPLBackup()
{
    stopBackupJobs();
    m_queues.clear(); // waits for the jobs
}

qint64 KPLBackup::intervalSecondsForMinutes(qint64 minutes)
{
    return minutes > 0 ? std::min(minutes, kMaxMinutes) * 60 : 1800;
}

void KPLBackup::setupBackupTimer()
{
    invalidateBackupTimer();
    m_backupPerMinutes = MyPreferences::sharedInstance()->backupPerMinutes();
    m_timer = new QTimer(this);
    m_timer->setInterval(int(intervalSecondsForMinutes(m_backupPerMinutes) * 1000));
    connect(m_timer, &QTimer::timeout, this, [this] { doBackupAction(m_timer); });
    m_timer->start();
}

void KPLBackup::invalidateBackupTimer()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

qint64 KPLBackup::timerIntervalSeconds() const
{
    return m_timer && m_timer->isActive() ? m_timer->interval() / 1000 : 0;
}

void KPLBackup::backupIntervalDidChange()
{
    if (MyPreferences::sharedInstance()->backupPerMinutes() == m_backupPerMinutes) {
        return;
    }
    setupBackupTimer();
    ++m_rearmed;
}

void KPLBackup::doBackupAction(QObject *)
{
    doBackupActionWithCompletion({});
}

SerialQueue *KPLBackup::queueFor(const QString &key)
{
    std::unique_ptr<SerialQueue> &queue = m_queues[key];
    if (!queue) {
        queue = std::make_unique<SerialQueue>();
    }
    return queue.get();
}

void KPLBackup::doBackupActionWithCompletion(std::function<void(const Report &)> completion)
{
    auto run = std::make_shared<Run>();
    run->start = QDateTime::currentDateTime();
    run->completion = std::move(completion);
    LibraryRegistry *libraries = m_app.owners().libraries;
    const QUrl libURL = libraries ? libraries->libraryModeMainURL() : QUrl();
    if (!LibraryRegistry::isLibraryFolder(libURL)) {
        run->report.invalidLibrary = true;
        run->finished = true;
        // A library whose `docs` folder is gone while its database lists documents (a drive that
        // is not mounted) is refused, and the user is told; any other invalid library is skipped.
        const QString lib = libURL.isLocalFile() ? QDir::cleanPath(libURL.toLocalFile()) : QString();
        if (!lib.isEmpty() && QFileInfo(QDir(lib).filePath(QStringLiteral("mainlib.db"))).isFile()
            && documentsAreMissing(lib)) {
            MyPreferences *prefs = MyPreferences::sharedInstance();
            const QByteArray bookmarks[] = {prefs->backupLocationBookmark1(), prefs->backupLocationBookmark2(),
                                            prefs->backupLocationBookmark3()};
            for (int n = 1; n <= 3; ++n) {
                if (!bookmarks[n - 1].isEmpty()) {
                    run->report.mirrors.append({n, Bookmark::path(bookmarks[n - 1]), QStringLiteral("refused"),
                                                localized("the library's documents are missing"), kDocumentsMissing});
                }
            }
            m_lastFailures = failuresOf(run->report);
            tellRefusals(run->report);
        }
        if (run->completion) {
            run->completion(run->report);
        }
        if (!run->report.mirrors.isEmpty()) {
            NotificationCenter::defaultCenter().post(KPLBackupDidFinishNotification, this);
        }
        return;
    }
    const QString lib = QDir::cleanPath(libURL.toLocalFile());
    const QString dbPath = QDir(lib).filePath(QStringLiteral("mainlib.db"));
    // Made here, once, before the jobs that write it into their folders' markers run side by side.
    QString identityError;
    const QString libraryId = LibraryIdentity::ensure(lib, &identityError);
    std::vector<std::pair<SerialQueue *, std::function<void()>>> jobs;
    const std::shared_ptr<Shared> shared = m_shared;
    QPointer<KPLBackup> self(this);
    auto jobDone = [run, self] {
        bool last = false;
        {
            QMutexLocker lock(&run->mutex);
            last = --run->pending == 0;
        }
        if (last) {
            Dispatch::mainAsync([run, self] {
                if (self) {
                    self->finishRun(run);
                }
            });
        }
    };

    // The day's copy of the database, once a day.
    const QUrl cacheURL = m_app.owners().storage->applicationCacheDirURL();
    const QString day = DateExt::stringFormDate(run->start, QStringLiteral("yyyy-MM-dd"));
    if (cacheURL.isEmpty() || day.isEmpty()) {
        run->report.dailyState = QStringLiteral("failed");
        run->report.dailyReason = localized("the caches folder can't be made");
        logFailure(run->report.dailyPath, run->report.dailyReason);
    } else {
        const QString cache = QDir::cleanPath(cacheURL.toLocalFile());
        const QString daily = QDir(cache).filePath(KPLFormatString(QStringLiteral("mainlib-%@.db"), {day}));
        run->report.dailyPath = daily;
        jobs.emplace_back(queueFor(cache), [run, dbPath, daily, jobDone] {
            QString state = QStringLiteral("kept");
            QString reason;
            if (!QFileInfo::exists(daily)) {
                DatabaseCopy::Options options;
                options.replace = false;
                options.cancel = &run->cancel;
                reason = DatabaseCopy::copy(dbPath, daily, options);
                state = reason.isEmpty() ? QStringLiteral("created") : QStringLiteral("failed");
            }
            if (!reason.isEmpty()) {
                logFailure(daily, reason);
            }
            {
                QMutexLocker lock(&run->mutex);
                run->report.dailyState = state;
                run->report.dailyReason = reason;
            }
            jobDone();
        });
    }

    // The mirrors, each folder on its own queue.
    MyPreferences *prefs = MyPreferences::sharedInstance();
    const QByteArray bookmarks[] = {prefs->backupLocationBookmark1(), prefs->backupLocationBookmark2(),
                                    prefs->backupLocationBookmark3()};
    QStringList folders;
    for (int n = 1; n <= 3; ++n) {
        const QByteArray &data = bookmarks[n - 1];
        if (data.isEmpty()) {
            continue;
        }
        const QString stored = Bookmark::path(data);
        const QString folder = QDir::cleanPath(stored);
        const int index = int(run->report.mirrors.size());
        run->report.mirrors.append({n, stored, QString(), QString(), QString()});
        run->sameAs.append(stored.isEmpty() ? -1 : int(folders.indexOf(folder)));
        folders.append(stored.isEmpty() ? QString() : folder);
        SlotReport &slot = run->report.mirrors.last();
        if (stored.isEmpty()) {
            slot.state = QStringLiteral("failed");
            slot.reason = localized("the stored folder can't be read");
            logFailure(QString::fromUtf8(data), slot.reason);
            continue;
        }
        if (run->sameAs.last() >= 0) {
            continue; // the earlier slot's backup stands for it
        }
        if (libraryId.isEmpty()) {
            slot.state = QStringLiteral("failed");
            slot.reason = localizedFormat("the library's identity can't be written: %@", {identityError});
            logFailure(stored, slot.reason);
            continue;
        }
        {
            QMutexLocker lock(&shared->mutex);
            if (shared->running.contains(folder)) {
                slot.state = QStringLiteral("skipped");
                slot.reason = localized("its previous backup is still running");
                continue;
            }
            shared->running.insert(folder);
        }
        jobs.emplace_back(queueFor(folder), [run, shared, lib, libraryId, folder, stored, index, jobDone] {
            const Outcome outcome = mirrorInto(lib, libraryId, folder, run->cancel);
            if (outcome.state != QLatin1String("ok")) {
                logFailure(stored, outcome.reason);
            }
            {
                QMutexLocker lock(&run->mutex);
                run->report.mirrors[index].state = outcome.state;
                run->report.mirrors[index].reason = outcome.reason;
                run->report.mirrors[index].cause = outcome.cause;
            }
            {
                QMutexLocker lock(&shared->mutex);
                shared->running.remove(folder);
            }
            jobDone();
        });
    }

    m_runs.append(run);
    run->pending = int(jobs.size());
    if (jobs.empty()) {
        Dispatch::mainAsync([run, self] {
            if (self) {
                self->finishRun(run);
            }
        });
        return;
    }
    for (auto &[queue, job] : jobs) {
        queue->async(std::move(job));
    }
}

KPLBackup::FolderRefusal KPLBackup::refusalForBackupFolder(const QString &lib, const QString &folder, QString *reason)
{
    auto refuse = [reason](FolderRefusal refusal, const QString &why) {
        if (reason) {
            *reason = why;
        }
        return refusal;
    };
    const QFileInfo info(folder);
    const QString realLib = QFileInfo(lib).canonicalFilePath();
    const QString realFolder = info.canonicalFilePath();
    if (!realLib.isEmpty() && !realFolder.isEmpty()) {
        if (realFolder == realLib || isInside(realLib, realFolder)) {
            return refuse(FolderRefusal::HoldsLibrary, localized("the folder holds the library"));
        }
        if (isInside(realFolder, realLib)) {
            return refuse(FolderRefusal::InsideLibrary, localized("the folder lies inside the library"));
        }
    }
    const QDir dir(folder);
    if (info.isDir() && !QFileInfo::exists(dir.filePath(kMarker))) {
        // `--delete` would remove what another program keeps under these names.
        QStringList foreign;
        for (const QString &name : {QStringLiteral("docs"), QStringLiteral("metadata"), QStringLiteral("mainlib.db")}) {
            const QFileInfo entry(dir.filePath(name));
            if (entry.exists() || entry.isSymLink()) {
                foreign << name;
            }
        }
        if (!foreign.isEmpty()) {
            return refuse(FolderRefusal::ForeignContents,
                          localizedFormat("the folder holds %@ but no .vorn-backup marker", {foreign.join(QStringLiteral(", "))}));
        }
    }
    if (info.isDir()) {
        const QString owner = libraryOfMarker(folder);
        if (!owner.isEmpty() && owner != LibraryIdentity::read(lib)) {
            return refuse(FolderRefusal::OtherLibrary, localized("the folder holds the backup of another library"));
        }
    }
    return FolderRefusal::None;
}

void KPLBackup::finishRun(const std::shared_ptr<Run> &run)
{
    Report report;
    {
        QMutexLocker lock(&run->mutex);
        if (run->finished || run->pending > 0) {
            return;
        }
        run->finished = true;
        for (int i = 0; i < run->sameAs.size(); ++i) {
            if (run->sameAs[i] >= 0) {
                run->report.mirrors[i].state = run->report.mirrors[run->sameAs[i]].state;
                run->report.mirrors[i].reason = run->report.mirrors[run->sameAs[i]].reason;
                run->report.mirrors[i].cause = run->report.mirrors[run->sameAs[i]].cause;
            }
        }
        report = run->report;
    }
    m_runs.removeAll(run);
    const bool dailyOk = report.dailyState == QLatin1String("created") || report.dailyState == QLatin1String("kept");
    // A run without a backup folder mirrored nothing: it is no backup to show as the last one.
    const bool mirrorsOk = !report.mirrors.isEmpty()
                           && std::all_of(report.mirrors.cbegin(), report.mirrors.cend(),
                                          [](const SlotReport &slot) { return slot.state == QLatin1String("ok"); });
    if (dailyOk && mirrorsOk) {
        MyPreferences::sharedInstance()->setBackupLastBackupDate(run->start);
        report.lastBackupDate = run->start;
    }
    m_lastFailures = failuresOf(report);
    tellRefusals(report);
    if (run->completion) {
        run->completion(report);
    }
    NotificationCenter::defaultCenter().post(KPLBackupDidFinishNotification, this);
}


bool KPLBackup::waitForBackupJobs(int msecs)
{
    const QDeadlineTimer deadline(msecs);
    bool done = true;
    for (auto &[key, queue] : m_queues) {
        const qint64 left = deadline.remainingTime();
        if (!queue->waitForDone(left < 0 ? -1 : int(std::max<qint64>(left, 0)))) {
            done = false;
        }
    }
    const QList<std::shared_ptr<Run>> runs = m_runs;
    for (const std::shared_ptr<Run> &run : runs) {
        finishRun(run);
    }
    return done;
}

void KPLBackup::stopBackupJobs()
{
    for (const std::shared_ptr<Run> &run : std::as_const(m_runs)) {
        run->cancel = true;
    }
}

void KPLBackup::tellRefusals(const Report &report)
{
    QStringList lines;
    bool anyRefused = false;
    for (const SlotReport &slot : report.mirrors) {
        const QString folder = QDir::cleanPath(slot.path);
        if (slot.state == QLatin1String("ok")) {
            // Told again should it be refused once more.
            m_toldRefusals.removeIf([&folder](const QString &told) { return told.startsWith(folder + QLatin1Char('\n')); });
            continue;
        }
        const bool refused = slot.state == QLatin1String("refused");
        // A backup that mirrored all but the lost documents is told of them too (its cause names them).
        if (!refused && slot.cause.isEmpty()) {
            continue;
        }
        const QString told = folder + QLatin1Char('\n') + slot.cause;
        if (m_toldRefusals.contains(told)) {
            continue;
        }
        m_toldRefusals.insert(told);
        anyRefused = anyRefused || refused;
        lines << (refused ? localizedFormat("The backup to %@ was refused: %@.", {slot.path, slot.reason})
                          : localizedFormat("The backup to %@ is incomplete: %@.", {slot.path, slot.reason}));
    }
    SharedServices *services = m_app.owners().services;
    if (lines.isEmpty() || m_quitting || !services) {
        return;
    }
    lines << localized("The backup folder keeps what it held. The Library & Backup preferences show the state of "
                       "every backup.");
    services->alertPresenter()->showAlertWithTitle(localized(anyRefused ? "Backup Refused" : "Backup Incomplete"),
                                                   lines.join(QStringLiteral("\n\n")), nullptr, {});
}

void KPLBackup::waitForBackupsAtQuit()
{
    m_quitting = true;
    if (waitForBackupJobs(kQuitWaitMs)) {
        return;
    }
    qCWarning(lcBackup) << "backups still running after" << kQuitWaitMs / 1000 << "s are stopped";
    stopBackupJobs();
    waitForBackupJobs(-1);
}
