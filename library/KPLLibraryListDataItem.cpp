#include "library/KPLLibraryListDataItem.h"

#include "core/LocalizedStrings.h"
#include "core/StringExt.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibraryDocumentFile.h"

#include <QFileInfo>

namespace {

constexpr int kHeadMaxLines = 14;
constexpr qsizetype kHeadMaxLength = 250;

bool isParagraphEnd(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2029;
}

} // namespace

KPLLibraryListDataItemPtr KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(
    const std::shared_ptr<const KPLDBArticle> &art, const QHash<qint64, KPLDBLinkNames> &dicCats,
    const QHash<qint64, KPLDBLinkNames> &dicTags)
{
    auto row = std::make_shared<KPLLibraryListDataItem>();
    row->setArt(art);
    const qint64 id = art ? art->uuid() : 0;
    const auto cats = dicCats.constFind(id);
    if (cats != dicCats.cend()) {
        row->m_cats = cats->names;
        row->m_catsIIDS = cats->uuids;
    }
    const auto tags = dicTags.constFind(id);
    if (tags != dicTags.cend()) {
        row->m_tags = tags->names;
        row->m_tagsIIDS = tags->uuids;
    }
    return row;
}

KPLLibraryListDataItemPtr KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(
    const std::shared_ptr<const KPLDBArticle> &art, KPLDBManager &dbManager)
{
    return LibraryListDataItemWithDBArticle(art, dbManager.dicArticleCatsMaps(), dbManager.dicArticleTagsMaps());
}

void KPLLibraryListDataItem::setArt(const std::shared_ptr<const KPLDBArticle> &art)
{
    if (!art) {
        return;
    }
    m_art = art;
    m_addDate.reset();
    m_modifDate.reset();
    m_sort.reset();
}

QDateTime KPLLibraryListDataItem::addDate() const
{
    if (!m_addDate && m_art) {
        m_addDate = QDateTime::fromSecsSinceEpoch(m_art->dateArt(), Qt::UTC);
    }
    return m_addDate.value_or(QDateTime());
}

QDateTime KPLLibraryListDataItem::modifDate() const
{
    if (!m_modifDate && m_art) {
        m_modifDate = QDateTime::fromSecsSinceEpoch(m_art->dateModif(), Qt::UTC);
    }
    return m_modifDate.value_or(QDateTime());
}

qint64 KPLLibraryListDataItem::sort() const
{
    if (!m_sort && m_art) {
        m_sort = m_art->sort();
    }
    return m_sort.value_or(0);
}

void KPLLibraryListDataItem::setupTitleAndContentWithFileURL(const QUrl &fileURL)
{
    if (fileURL.isEmpty() || !fileURL.isLocalFile()) {
        return;
    }
    const QString path = fileURL.toLocalFile();
    if (!QFileInfo(path).isFile()) {
        return;
    }
    // The row says why it shows nothing of a file outside the library.
    if (LibraryDocumentFile::isRefused(path)) {
        setTitle(QStringLiteral(""));
        m_content = KPLLocalizedString(QStringLiteral("Not read: %1")).arg(LibraryDocumentFile::refusalReason());
        return;
    }
    const std::optional<QString> head = StringExt::readFileContentWithPath(path, kHeadMaxLines, kHeadMaxLength);
    if (!head) {
        return;
    }
    const QString &text = *head;
    qsizetype end = 0;
    while (end < text.size() && !isParagraphEnd(text.at(end))) {
        ++end;
    }
    setTitle(StringExt::documentTitleRemoveMark(text.left(end)));
    if (m_content.isNull()) {
        // The summary starts right after the first line's terminator (for CR LF that is the LF,
        // which becomes a blank like every LF).
        const qsizetype p = end + 1;
        QString summary = p < text.size() ? text.mid(p) : QStringLiteral("");
        summary.replace(QLatin1Char('\n'), QLatin1Char(' '));
        m_content = summary;
    }
}

qint64 KPLLibraryListDataItem::articleId() const
{
    return m_art ? m_art->uuid() : 0;
}

bool KPLLibraryListDataItem::isEqual(const KPLListDataItem *other) const
{
    if (other == this) {
        return true;
    }
    const KPLLibraryListDataItem *row = other ? other->asLibraryRow() : nullptr;
    return row && row->articleId() == articleId();
}

KPLLibraryListDataItemPtr KPLLibraryListDataItem::fromRow(const KPLListDataItemPtr &row)
{
    KPLLibraryListDataItem *library = row ? row->asLibraryRow() : nullptr;
    return library ? KPLLibraryListDataItemPtr(row, library) : nullptr;
}

bool KPLLibraryListDataItem::isEqualToWidget(const KPLLibraryListDataItem *other) const
{
    return other && other->articleId() == articleId();
}

KPLListDataItemPtr KPLLibraryListDataItem::copy() const
{
    auto row = std::make_shared<KPLLibraryListDataItem>();
    row->setArt(m_art);
    row->m_cats = m_cats;
    row->m_catsIIDS = m_catsIIDS;
    row->m_tags = m_tags;
    row->m_tagsIIDS = m_tagsIIDS;
    row->setTitle(title());
    row->m_content = m_content;
    return row;
}

void KPLLibraryListDataItem::setupTitleAndContentWithEditorText(const QString &text)
{
    QString head = text.left(150);
    // Never keep half of a character cut at the limit.
    if (head.size() == 150 && head.back().isHighSurrogate())
        head.chop(1);
    const qsizetype lf = head.indexOf(QLatin1Char('\n'));
    if (lf < 0) {
        setTitle(StringExt::documentTitleRemoveMark(head));
        m_content = QStringLiteral("");
        return;
    }
    setTitle(StringExt::documentTitleRemoveMark(head.left(lf)));
    m_content = head.mid(lf + 1).replace(QLatin1Char('\n'), QLatin1Char(' '));
}
