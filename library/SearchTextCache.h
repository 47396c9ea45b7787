#pragma once

#include "core/CaselessSearch.h"

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

// The library documents' texts as the search reads them (decoded and folded), kept while the user
// searches: a key typed after another searches the kept texts instead of reading and folding every
// file again. A kept text is handed out only while its file is the one it was read from (same
// file, size, modification and change times, taken with one lstat); any change reads it again,
// and a file written in the last two seconds is not kept yet (the file system's clock ticks
// coarsely: two writes within one tick can leave the same size and times).
// A document file that is a link is read each time, through the library's refusal of links out of
// it. Texts are kept up to a budget of memory; past it they are read each time. Any thread.
class SearchTextCache
{
public:
    static constexpr qint64 kDefaultBudgetBytes = 128LL * 1024 * 1024;

    explicit SearchTextCache(qint64 budgetBytes = kDefaultBudgetBytes);

    // The folded text of the library document file `path` as the file holds it now; null when it
    // is refused, can't be read or is not text in an encoding that reads it exactly.
    std::shared_ptr<const CaselessSearch::Text> text(const QString &path);

    // What the kept texts hold in memory, and how many files were read (for tests and benchmarks).
    qint64 keptBytes() const;
    qint64 reads() const;

    // The file's bytes as text in their detected encoding; nothing when no encoding reads them
    // exactly.
    static std::optional<QString> decode(const std::optional<QByteArray> &bytes);

private:
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        bool operator==(const Identity &o) const
        {
            return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs
                && changedNs == o.changedNs;
        }
    };
    struct Entry {
        Identity identity;
        std::shared_ptr<const CaselessSearch::Text> text;
        qint64 bytes = 0;
    };

    static std::shared_ptr<const CaselessSearch::Text> read(const QString &path);
    void countRead();
    void keep(const QString &path, const Identity &identity, const std::shared_ptr<const CaselessSearch::Text> &text);

    const qint64 m_budget;
    mutable std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
    qint64 m_kept = 0;
    qint64 m_reads = 0;
};
