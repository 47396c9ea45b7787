#pragma once

#include "library/KPLListDataItem.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QUrl>

// The text of one document-list row: a date line (date and category names) and a paragraph of
// title and summary, with the runs that say which part each character belongs to and the search
// words coloured red. Built each time a row is painted; reads the row's file only when the row has
// no title yet.
class KPLListRowText
{
public:
    // The list's display styles: date line, title and summary (0); date line and title (1);
    // the title only (2). Other values behave as 0.
    enum DisplayType { Default = 0, TwoLine = 1, TitleOnly = 2 };
    enum class Kind { Date, Cats, Title, Summary };

    static inline const QString kFallbackDateFormat = QStringLiteral("M/d/yyyy H:m aa");

    struct Options {
        int displayType = Default;
        // The date pattern (ICU); empty for the fallback pattern.
        QString dateFormat;
        // The library's docs folder; a row without a title reads "<id>.md" there.
        QUrl libDocsURL;
        QStringList highlightKeys;
        QColor dateColor = QColor::fromRgbF(0.48f, 0.48f, 0.48f);
        QColor titleColor = Qt::black;
        QColor summaryColor = QColor::fromRgbF(0.41f, 0.41f, 0.41f);
    };

    struct Run {
        qsizetype start = 0;
        qsizetype length = 0;
        Kind kind = Kind::Date;
        bool red = false;
    };

    // The text of a document row (a row with an article); an empty text for anything else.
    static KPLListRowText forRow(const KPLListDataItemPtr &row, const Options &options);

    // The date line ("" in the title-only style, else the date, two blanks and the category text),
    // and the paragraph of title and summary ("" when the row has neither).
    const QString &dateLine() const { return m_dateLine; }
    const QString &body() const { return m_body; }
    // Runs over dateLine() and then over body() (starts count from the start of each text), in
    // order, split where the colour changes; runs never cover the line feed between the two.
    const QList<Run> &dateRuns() const { return m_dateRuns; }
    const QList<Run> &bodyRuns() const { return m_bodyRuns; }
    int displayType() const { return m_displayType; }

    // The category text of a row: "・" and each name followed by " 、", the last character cut,
    // so that it ends with a blank; "" without names.
    static QString categoryText(const QStringList &names);

    // Formats for painting, from the runs.
    QList<QTextLayout::FormatRange> dateFormats(const Options &options, const QFont &base) const;
    QList<QTextLayout::FormatRange> bodyFormats(const Options &options, const QFont &base) const;

    // Fonts of the row text, sizes in pixels: the small system size for the date line and group
    // rows, 13 for titles and summaries.
    static constexpr int kSmallFontPixels = 11;
    static constexpr int kBodyFontPixels = 13;
    // The format of a run: `base` at `pixels`, bold or not, in `color`.
    static QTextCharFormat charFormat(const QFont &base, int pixels, bool bold, const QColor &color);

private:
    static void addRun(QString &text, QList<Run> &runs, const QString &piece, Kind kind);
    static void applyHighlight(const QString &text, QList<Run> &runs, const QStringList &keys);

    QString m_dateLine;
    QString m_body;
    QList<Run> m_dateRuns;
    QList<Run> m_bodyRuns;
    int m_displayType = Default;
};
