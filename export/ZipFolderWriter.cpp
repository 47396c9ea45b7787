#include "export/ZipFolderWriter.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <zip.h>
#include <zlib.h>

#include <algorithm>

namespace {

constexpr uLong kUtf8NamesFlag = 1u << 11;
constexpr qint64 kChunk = 1 << 16;
constexpr qsizetype kBatchFiles = 256;
constexpr qint64 kBatchBytes = 32 << 20;

void setError(QString *error, const QString &text)
{
    if (error) {
        *error = text;
    }
}

zip_fileinfo fileInfoOf(const QFileInfo &file)
{
    zip_fileinfo info{};
    QDateTime when = file.lastModified();
    // The format counts years from 1980.
    if (!when.isValid() || when.date().year() < 1980) {
        when = QDateTime(QDate(1980, 1, 1), QTime(0, 0));
    }
    const QDate d = when.date();
    const QTime t = when.time();
    info.tmz_date.tm_year = uInt(d.year());
    info.tmz_date.tm_mon = uInt(d.month() - 1);
    info.tmz_date.tm_mday = uInt(d.day());
    info.tmz_date.tm_hour = uInt(t.hour());
    info.tmz_date.tm_min = uInt(t.minute());
    info.tmz_date.tm_sec = uInt(t.second());
    return info;
}

bool isAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c < 0x80; });
}

// One file read and, for a deflated entry, compressed (raw deflate, as the archive holds it).
struct Entry {
    QString relative;
    bool stored = false;
    QByteArray data; // the bytes as they go into the archive
    uLong size = 0;  // uncompressed
    uLong crc = 0;
    QString error;
};

void prepare(Entry &entry, const QString &folder)
{
    QFile file(QDir(folder).filePath(entry.relative));
    if (!file.open(QIODevice::ReadOnly)) {
        entry.error = QStringLiteral("%1: %2").arg(entry.relative, file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        entry.error = QStringLiteral("%1: %2").arg(entry.relative, file.errorString());
        return;
    }
    entry.size = uLong(bytes.size());
    entry.crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()));
    if (entry.stored) {
        entry.data = bytes;
        return;
    }
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) {
        entry.error = QStringLiteral("%1: could not be compressed").arg(entry.relative);
        return;
    }
    entry.data.resize(qsizetype(deflateBound(&stream, uLong(bytes.size()))));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(entry.data.data());
    stream.avail_out = uInt(entry.data.size());
    const int rc = deflate(&stream, Z_FINISH);
    entry.data.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) {
        entry.error = QStringLiteral("%1: could not be compressed").arg(entry.relative);
        entry.data.clear();
    }
}

bool addEntry(zipFile zip, const QString &folder, const Entry &entry, QString *error)
{
    if (!entry.error.isEmpty()) {
        setError(error, entry.error);
        return false;
    }
    const QByteArray name = entry.relative.toUtf8();
    const zip_fileinfo info = fileInfoOf(QFileInfo(QDir(folder).filePath(entry.relative)));
    const int method = entry.stored ? 0 : Z_DEFLATED;
    const int level = entry.stored ? 0 : Z_DEFAULT_COMPRESSION;
    // Raw: the bytes are written as they are, already compressed for a deflated entry.
    if (zipOpenNewFileInZip4(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, method, level, 1,
                             -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                             isAscii(name) ? 0 : kUtf8NamesFlag) != ZIP_OK) {
        setError(error, QStringLiteral("%1: the archive entry could not be started").arg(entry.relative));
        return false;
    }
    bool ok = true;
    for (qsizetype at = 0; ok && at < entry.data.size(); at += kChunk) {
        const qsizetype n = std::min<qsizetype>(kChunk, entry.data.size() - at);
        ok = zipWriteInFileInZip(zip, entry.data.constData() + at, unsigned(n)) == ZIP_OK;
    }
    if (zipCloseFileInZipRaw(zip, entry.size, entry.crc) != ZIP_OK) {
        ok = false;
    }
    if (!ok) {
        setError(error, QStringLiteral("%1: the archive could not be written").arg(entry.relative));
    }
    return ok;
}

} // namespace

QStringList ZipFolderWriter::filesInOrder(const QString &folder, const QStringList &except)
{
    QStringList files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink()) {
            continue;
        }
        // (Linked folders are not entered: the iterator does not follow links.)
        const QString relative = root.relativeFilePath(info.filePath());
        if (!except.contains(relative)) {
            files.append(relative);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool ZipFolderWriter::writeFolder(const QString &folder, const QString &zipPath, const QStringList &storedFirst,
                                  QString *error)
{
    if (!QFileInfo(folder).isDir()) {
        setError(error, QStringLiteral("%1 is no folder").arg(folder));
        return false;
    }
    QList<Entry> entries;
    for (const QString &relative : storedFirst) {
        Entry entry;
        entry.relative = relative;
        entry.stored = true;
        entries.append(entry);
    }
    for (const QString &relative : filesInOrder(folder, storedFirst)) {
        Entry entry;
        entry.relative = relative;
        entries.append(entry);
    }

    QFile::remove(zipPath);
    zipFile zip = zipOpen(QFile::encodeName(zipPath).constData(), APPEND_STATUS_CREATE);
    if (!zip) {
        setError(error, QStringLiteral("%1 could not be created").arg(zipPath));
        return false;
    }
    // Files are read and compressed on several threads, a batch at a time (which bounds the memory
    // held), and written in their order.
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    bool ok = true;
    for (qsizetype from = 0; ok && from < entries.size();) {
        qsizetype to = from;
        qint64 bytes = 0;
        while (to < entries.size() && (to == from || (to - from < kBatchFiles && bytes < kBatchBytes))) {
            bytes += QFileInfo(QDir(folder).filePath(entries[to].relative)).size();
            ++to;
        }
        QList<Entry> batch = entries.mid(from, to - from);
        QtConcurrent::blockingMap(&pool, batch, [&folder](Entry &entry) { prepare(entry, folder); });
        for (const Entry &entry : std::as_const(batch)) {
            if (!addEntry(zip, folder, entry, error)) {
                ok = false;
                break;
            }
        }
        from = to;
    }
    if (zipClose(zip, nullptr) != ZIP_OK && ok) {
        setError(error, QStringLiteral("%1 could not be written").arg(zipPath));
        ok = false;
    }
    return ok;
}
