#include "library/SearchTextCache.h"

#include "librarydb/LibraryDocumentFile.h"
#include "platform/TextEncoding.h"

#include <QFile>
#include <QStringDecoder>

#include <sys/stat.h>
#include <time.h>

namespace {

// What a kept entry costs beside its text: the key, the hash node and the shared text's block.
constexpr qint64 kEntryOverhead = 160;
// How long ago a file must have changed for its text to be kept.
constexpr qint64 kSettledNs = 2000000000;

} // namespace

SearchTextCache::SearchTextCache(qint64 budgetBytes) : m_budget(budgetBytes) {}

std::optional<QString> SearchTextCache::decode(const std::optional<QByteArray> &bytes)
{
    if (!bytes) {
        return std::nullopt;
    }
    // Most documents are UTF-8 without a byte-order mark: read them at once, as the detection
    // would.
    if (!bytes->startsWith("\xEF\xBB\xBF")) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(*bytes);
        if (!utf8.hasError()) {
            return text;
        }
    }
    TextEncoding::Detection detected = TextEncoding::detect(*bytes);
    if (!detected.lossless) {
        return std::nullopt;
    }
    return std::move(detected.text);
}

std::shared_ptr<const CaselessSearch::Text> SearchTextCache::read(const QString &path)
{
    std::optional<QByteArray> bytes = LibraryDocumentFile::read(path);
    // Most documents are plain ASCII: kept as their bytes, with nothing to decode.
    if (bytes && CaselessSearch::Text::isAscii(*bytes)) {
        return std::make_shared<const CaselessSearch::Text>(*bytes);
    }
    const std::optional<QString> text = decode(bytes);
    if (!text) {
        return nullptr;
    }
    return std::make_shared<const CaselessSearch::Text>(*text);
}

std::shared_ptr<const CaselessSearch::Text> SearchTextCache::text(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        // A link is followed, or refused, as every reader of the library does; anything else
        // fails to read.
        countRead();
        return read(path);
    }
    Identity identity;
    identity.device = quint64(info.st_dev);
    identity.inode = quint64(info.st_ino);
    identity.size = qint64(info.st_size);
    identity.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    identity.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.constFind(path);
        if (it != m_entries.cend() && it->identity == identity) {
            return it->text;
        }
    }
    // Read after the lstat: a change in between shows as a newer identity at the next search.
    countRead();
    std::shared_ptr<const CaselessSearch::Text> text = read(path);
    // A file changed a moment ago may change again within the same tick of the file system's
    // clock, keeping its size and times: it is kept only once its times lie in the past.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const qint64 nowNs = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    if (nowNs - identity.modifiedNs >= kSettledNs) {
        keep(path, identity, text);
    }
    return text;
}

void SearchTextCache::countRead()
{
    std::lock_guard lock(m_mutex);
    ++m_reads;
}

void SearchTextCache::keep(const QString &path, const Identity &identity,
                           const std::shared_ptr<const CaselessSearch::Text> &text)
{
    const qint64 bytes = kEntryOverhead + path.size() * qint64(sizeof(QChar)) + (text ? text->footprint() : 0);
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(path);
    if (it != m_entries.end()) {
        m_kept -= it->bytes;
        m_entries.erase(it);
    }
    if (m_kept + bytes > m_budget) {
        return;
    }
    m_entries.insert(path, Entry{identity, text, bytes});
    m_kept += bytes;
}

qint64 SearchTextCache::keptBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_kept;
}

qint64 SearchTextCache::reads() const
{
    std::lock_guard lock(m_mutex);
    return m_reads;
}
