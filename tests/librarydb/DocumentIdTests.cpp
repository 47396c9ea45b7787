#include "librarydb/DocumentId.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <mutex>
#include <thread>
#include <vector>

TEST(DocumentIds, AreTheCeilingOfTenThousandthsOfASecond)
{
    EXPECT_EQ(DocumentId::fromSeconds(1700000000.00001), 17000000000001);
    EXPECT_EQ(DocumentId::fromSeconds(1700000000.0), 17000000000000);
    EXPECT_EQ(DocumentId::fromSeconds(1700000000.00011), 17000000000002);
}

TEST(DocumentIds, NeverRepeatEvenAcrossThreads)
{
    std::mutex lock;
    std::vector<qint64> all;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            std::vector<qint64> mine;
            for (int i = 0; i < 2000; ++i) {
                mine.push_back(DocumentId::mint());
            }
            for (size_t i = 1; i < mine.size(); ++i) {
                EXPECT_GT(mine[i], mine[i - 1]);
            }
            std::lock_guard<std::mutex> g(lock);
            all.insert(all.end(), mine.begin(), mine.end());
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    QSet<qint64> unique(all.begin(), all.end());
    EXPECT_EQ(size_t(unique.size()), all.size());
    const qint64 now = DocumentId::fromSeconds(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    EXPECT_LE(*std::max_element(all.begin(), all.end()), now + 20000);
}

TEST(DocumentIds, SkipIdsWhoseDocumentFileExists)
{
    QTemporaryDir lib;
    ASSERT_TRUE(QDir(lib.path()).mkpath(QStringLiteral("docs")));
    const qint64 first = DocumentId::mint(lib.path());
    // Occupy the next few ids, as files from another program run might.
    for (qint64 id = first + 1; id < first + 200000; ++id) {
        if (id % 1000 == 0 || id < first + 50) {
            QFile f(lib.filePath(QStringLiteral("docs/%1.md").arg(id)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    const qint64 next = DocumentId::mint(lib.path());
    EXPECT_GT(next, first);
    EXPECT_FALSE(QFile::exists(lib.filePath(QStringLiteral("docs/%1.md").arg(next))));
}
