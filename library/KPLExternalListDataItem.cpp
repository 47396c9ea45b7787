/*
 * Fills a list row from a file on disk: the constructor sets the path and calls updateData(),
 * which takes the dates and size and then a short excerpt. Rows are compared by the text of their
 * paths alone, so two with different excerpts can be equal.
 */
#include "library/KPLExternalListDataItem.h"

#include "core/FileHandleExt.h"
#include "platform/DirectoryWalk.h"

#include <QFile>
#include <QStringDecoder>

namespace {

constexpr int kExcerptMaxLines = 5;
constexpr qsizetype kExcerptMaxLength = 200;

// The line as UTF-8 (which covers ASCII); nothing when it is not valid.
std::optional<QString> decodeLine(const QByteArray &line)
{
    // Stateless makes a sequence cut off at the end of the line an error instead of keeping it for
    // a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(line);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

KPLExternalListDataItem::KPLExternalListDataItem(const QString &realPath)
{
    setRealPath(realPath);
    updateData();
}

void KPLExternalListDataItem::setRealPath(const QString &realPath)
{
    m_realPath = realPath;
    const qsizetype slash = realPath.lastIndexOf(QLatin1Char('/'));
    m_fileName = slash >= 0 ? realPath.mid(slash + 1) : realPath;
}

void KPLExternalListDataItem::updateData()
{
    const DirectoryWalk::Entry attributes = DirectoryWalk::attributes(m_realPath);
    if (m_realPath.isEmpty() || !attributes.exists) {
        // Leaves the fields as they were, so a new row keeps its size of -1.
        return;
    }
    m_modificationDate = QDateTime::fromMSecsSinceEpoch(attributes.modificationTimeMs, Qt::UTC);
    // A negative birth time counts as unknown, and the modification date takes its place.
    m_creationDate = attributes.birthTimeMs >= 0 ? QDateTime::fromMSecsSinceEpoch(attributes.birthTimeMs, Qt::UTC)
                                                 : m_modificationDate;
    m_fileSize = attributes.size;

    QFile file(m_realPath);
    if (attributes.isDirectory || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    QString excerpt;
    // The length is tested before a line is read and lines are never cut: two lines of 120
    // characters are both kept, and only then does the loop stop.
    for (int lines = 0; lines < kExcerptMaxLines && excerpt.size() <= kExcerptMaxLength; ++lines) {
        const QByteArray line = FileHandleExt::readLineWithDelimiter(file, QStringLiteral("\n"));
        if (line.isEmpty()) {
            break;
        }
        // A line that is not text is left out but still counts.
        if (const std::optional<QString> text = decodeLine(line)) {
            excerpt += *text;
        }
    }
    excerpt.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_content = excerpt;
}

bool KPLExternalListDataItem::isEqual(const KPLListDataItem *other) const
{
    if (other == this) {
        return true;
    }
    const KPLExternalListDataItem *row = other ? other->asExternalRow() : nullptr;
    return row && row->m_realPath == m_realPath;
}

bool KPLExternalListDataItem::isEqualToWidget(const KPLExternalListDataItem *other) const
{
    return other && other->m_realPath == m_realPath;
}

KPLListDataItemPtr KPLExternalListDataItem::copy() const
{
    // Carries over the dates, size and excerpt without reading the file again.
    return KPLListDataItemPtr(new KPLExternalListDataItem(*this));
}
