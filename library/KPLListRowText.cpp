#include "library/KPLListRowText.h"

#include "library/KPLLibraryListDataItem.h"

#include "core/DateExt.h"
#include "librarydb/KPLDBArticle.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <QDateTime>
#include <QDir>

#include <memory>

namespace {

// Every literal, case-insensitive occurrence of `key` in `text`, as [start, end) pairs. A key
// that ICU can't take colours nothing.
QList<std::pair<qsizetype, qsizetype>> occurrences(const QString &text, const QString &key)
{
    QList<std::pair<qsizetype, qsizetype>> found;
    if (key.isEmpty() || text.isEmpty()) {
        return found;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern(reinterpret_cast<const UChar *>(key.utf16()), int32_t(key.size()));
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(pattern, UREGEX_LITERAL | UREGEX_CASE_INSENSITIVE, status));
    if (U_FAILURE(status) || !compiled) {
        return found;
    }
    const icu::UnicodeString subject(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) {
        return found;
    }
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        if (U_FAILURE(status) || end <= start) {
            break;
        }
        found.append({start, end});
    }
    return found;
}

} // namespace

QTextCharFormat KPLListRowText::charFormat(const QFont &base, int pixels, bool bold, const QColor &color)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(color);
    return format;
}

QString KPLListRowText::categoryText(const QStringList &names)
{
    if (names.isEmpty()) {
        return {};
    }
    QString text = QStringLiteral("・");
    for (const QString &name : names) {
        text += name + QStringLiteral(" 、");
    }
    text.chop(1);
    return text;
}

void KPLListRowText::addRun(QString &text, QList<Run> &runs, const QString &piece, Kind kind)
{
    if (piece.isEmpty()) {
        return;
    }
    runs.append(Run{text.size(), piece.size(), kind, false});
    text += piece;
}

void KPLListRowText::applyHighlight(const QString &text, QList<Run> &runs, const QStringList &keys)
{
    if (keys.isEmpty() || text.isEmpty()) {
        return;
    }
    QList<bool> red(text.size(), false);
    bool any = false;
    for (const QString &key : keys) {
        for (const auto &[start, end] : occurrences(text, key)) {
            for (qsizetype i = start; i < end; ++i) {
                red[i] = true;
            }
            any = true;
        }
    }
    if (!any) {
        return;
    }
    QList<Run> split;
    for (const Run &run : runs) {
        qsizetype i = run.start;
        const qsizetype end = run.start + run.length;
        while (i < end) {
            qsizetype j = i + 1;
            while (j < end && red[j] == red[i]) {
                ++j;
            }
            split.append(Run{i, j - i, run.kind, red[i]});
            i = j;
        }
    }
    runs = split;
}

KPLListRowText KPLListRowText::forRow(const KPLListDataItemPtr &item, const Options &options)
{
    KPLListRowText result;
    result.m_displayType = options.displayType;
    KPLLibraryListDataItem *row = item ? item->asLibraryRow() : nullptr;
    if (!row || row->isGroup() || !row->art()) {
        return result;
    }
    if (row->title().isEmpty() && options.libDocsURL.isValid()) {
        const QString name = QStringLiteral("%1.md").arg(row->art()->uuid());
        row->setupTitleAndContentWithFileURL(
            QUrl::fromLocalFile(QDir(options.libDocsURL.toLocalFile()).filePath(name)));
    }
    if (options.displayType != TitleOnly) {
        const QString pattern = options.dateFormat.isEmpty() ? kFallbackDateFormat : options.dateFormat;
        const QDateTime date = QDateTime::fromSecsSinceEpoch(row->art()->dateArt());
        addRun(result.m_dateLine, result.m_dateRuns, DateExt::stringFormDateInLocaleTime(date, pattern) + QStringLiteral("  "),
               Kind::Date);
        addRun(result.m_dateLine, result.m_dateRuns, categoryText(row->cats()), Kind::Cats);
    }
    if (!row->title().isEmpty()) {
        addRun(result.m_body, result.m_bodyRuns, row->title() + QLatin1Char(' '), Kind::Title);
    }
    if (options.displayType != TwoLine && options.displayType != TitleOnly && !row->content().isEmpty()) {
        addRun(result.m_body, result.m_bodyRuns, row->content(), Kind::Summary);
    }
    applyHighlight(result.m_dateLine, result.m_dateRuns, options.highlightKeys);
    applyHighlight(result.m_body, result.m_bodyRuns, options.highlightKeys);
    return result;
}

QList<QTextLayout::FormatRange> KPLListRowText::dateFormats(const Options &options, const QFont &base) const
{
    QList<QTextLayout::FormatRange> formats;
    for (const Run &run : m_dateRuns) {
        formats.append({int(run.start), int(run.length),
                        charFormat(base, kSmallFontPixels, false, run.red ? QColor(Qt::red) : options.dateColor)});
    }
    return formats;
}

QList<QTextLayout::FormatRange> KPLListRowText::bodyFormats(const Options &options, const QFont &base) const
{
    QList<QTextLayout::FormatRange> formats;
    for (const Run &run : m_bodyRuns) {
        const bool title = run.kind == Kind::Title;
        const QColor color = run.red ? QColor(Qt::red) : title ? options.titleColor : options.summaryColor;
        formats.append({int(run.start), int(run.length), charFormat(base, kBodyFontPixels, title, color)});
    }
    return formats;
}
