#include "librarydb/DocumentId.h"

#include <QDateTime>
#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <mutex>

namespace DocumentId {

qint64 fromSeconds(double secondsSince1970)
{
    return qint64(std::ceil(secondsSince1970 * 10000.0));
}

qint64 mint(const QString &libraryFolder)
{
    static std::mutex lock;
    static qint64 last = 0;

    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double seconds = std::chrono::duration<double>(now).count();
    const QString docs = libraryFolder.isEmpty() ? QString() : libraryFolder + QStringLiteral("/docs/");

    std::lock_guard<std::mutex> guard(lock);
    qint64 id = std::max(fromSeconds(seconds), last + 1);
    while (!docs.isEmpty() && QFileInfo::exists(docs + QString::number(id) + QStringLiteral(".md"))) {
        ++id;
    }
    last = id;
    return id;
}

} // namespace DocumentId
