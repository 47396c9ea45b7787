#include "library/KPLListModel.h"
#include "library/KPLListRowText.h"
#include "library/KPLLibraryListDataItem.h"

#include "tests/support/TestSupport.h"
#include "librarydb/KPLDBArticle.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <QTemporaryDir>

namespace {

using Kind = KPLListRowText::Kind;

void useUtcAndEnglish()
{
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
}

std::shared_ptr<KPLLibraryListDataItem> docRow(qint64 uuid, const QString &title, const QString &summary,
                                               const QStringList &cats = {})
{
    auto art = std::make_shared<KPLDBArticle>();
    art->setUuid(uuid);
    art->setDateArt(1709211909); // 2024-02-29 13:05:09 UTC
    auto row = std::make_shared<KPLLibraryListDataItem>();
    row->setArt(art);
    row->setTitle(title);
    row->setContent(summary);
    row->setCats(cats);
    return row;
}

// "kind:text" per run, red runs as "red:text".
QStringList describe(const QString &text, const QList<KPLListRowText::Run> &runs)
{
    QStringList out;
    for (const auto &run : runs) {
        const char *kind = run.red                   ? "red"
                           : run.kind == Kind::Date  ? "date"
                           : run.kind == Kind::Cats  ? "cats"
                           : run.kind == Kind::Title ? "title"
                                                     : "summary";
        out << QString::fromLatin1(kind) + ":" + text.mid(run.start, run.length);
    }
    return out;
}

QStringList describe(const KPLListRowText &t)
{
    return describe(t.dateLine(), t.dateRuns()) + describe(t.body(), t.bodyRuns());
}

} // namespace

TEST(ListRowText, EachStyleShowsItsPartsOfTheRow)
{
    useUtcAndEnglish();
    const auto row = docRow(10001, "Title", "the summary", {"A", "B"});
    const struct {
        int style;
        QString dateFormat;
        QStringList runs;
    } cases[] = {
        {0, "", {"date:2/29/2024 1:05 PM  ", "cats:・A 、B ", "title:Title ", "summary:the summary"}},
        {0, "yyyy-MM-dd", {"date:2024-02-29  ", "cats:・A 、B ", "title:Title ", "summary:the summary"}},
        {1, "", {"date:2/29/2024 1:05 PM  ", "cats:・A 、B ", "title:Title "}},
        {2, "", {"title:Title "}},
        {7, "", {"date:2/29/2024 1:05 PM  ", "cats:・A 、B ", "title:Title ", "summary:the summary"}},
    };
    for (const auto &c : cases) {
        KPLListRowText::Options options;
        options.displayType = c.style;
        options.dateFormat = c.dateFormat;
        EXPECT_EQ(describe(KPLListRowText::forRow(row, options)), c.runs) << c.style;
    }
    KPLListRowText::Options options;
    EXPECT_EQ(describe(KPLListRowText::forRow(docRow(10002, "", "", {}), options)),
              QStringList{"date:2/29/2024 1:05 PM  "})
        << "no categories, no title: only the date";
    EXPECT_EQ(KPLListRowText::categoryText({"Work"}), "・Work ");
    EXPECT_EQ(KPLListRowText::categoryText({}), "");

    auto group = std::make_shared<KPLLibraryListDataItem>();
    group->setIsGroup(true);
    group->setTitle("Sub");
    const KPLListRowText none = KPLListRowText::forRow(group, options);
    EXPECT_TRUE(none.dateLine().isEmpty() && none.body().isEmpty());
}

TEST(ListRowText, SearchWordsAreColouredLiterallyWithoutRegardToCase)
{
    useUtcAndEnglish();
    const struct {
        QStringList keys;
        QString title;
        QStringList runs;
    } cases[] = {
        {{"a.b"}, "a.b axb", {"red:a.b", "title: axb "}},
        {{"A+"}, "xa+ a", {"title:x", "red:a+", "title: a "}},
        {{"*"}, "2*3", {"title:2", "red:*", "title:3 "}},
        {{"plan", "B"}, "Plan B", {"red:Plan", "title: ", "red:B", "title: "}},
        {{"["}, "[x", {"red:[", "title:x "}},
        {{""}, "Plan", {"title:Plan "}},
    };
    for (const auto &c : cases) {
        KPLListRowText::Options options;
        options.displayType = KPLListRowText::TitleOnly;
        options.highlightKeys = c.keys;
        EXPECT_EQ(describe(KPLListRowText::forRow(docRow(10001, c.title, ""), options)), c.runs) << c.title.toStdString();
    }
    KPLListRowText::Options options;
    options.highlightKeys = {"2024"};
    EXPECT_EQ(describe(KPLListRowText::forRow(docRow(10001, "T", ""), options)).mid(0, 3),
              QStringList({"date:2/29/", "red:2024", "date: 1:05 PM  "}))
        << "the date line is searched too";
}

TEST(ListRowText, ARowWithoutATitleReadsItsFileAndKeepsItsFirstSummary)
{
    QTemporaryDir docs;
    ASSERT_TRUE(VornTest::writeFile(docs.filePath("10001.md"), "# Read title\nread summary"));
    auto row = docRow(10001, "", "");
    row->setContent(QString()); // nothing read yet
    KPLListRowText::Options options;
    options.libDocsURL = QUrl::fromLocalFile(docs.path());
    const KPLListRowText text = KPLListRowText::forRow(row, options);
    EXPECT_EQ(row->title(), "Read title");
    EXPECT_EQ(text.body(), "Read title read summary");

    ASSERT_TRUE(VornTest::writeFile(docs.filePath("10001.md"), "# Changed\nchanged summary"));
    KPLListRowText::forRow(row, options);
    EXPECT_EQ(row->title(), "Read title") << "a row with a title reads no file";
}

TEST(ListModel, RowHeightsFollowTheStyleAndGroupRowsCanNotBeSelected)
{
    KPLListModel model;
    auto group = std::make_shared<KPLLibraryListDataItem>();
    group->setIsGroup(true);
    model.listContent() << group << docRow(10001, "T", "");
    model.reloadData();
    ASSERT_EQ(model.rowCount(), 2);
    const struct {
        int style;
        int height;
    } cases[] = {{0, 80}, {1, 46}, {2, 32}, {9, 80}};
    for (const auto &c : cases) {
        model.setDisplayType(c.style);
        EXPECT_EQ(model.data(model.index(1), Qt::SizeHintRole).toSize().height(), c.height) << c.style;
        EXPECT_EQ(model.data(model.index(0), Qt::SizeHintRole).toSize().height(), 20) << c.style;
    }
    EXPECT_FALSE(model.flags(model.index(0)) & Qt::ItemIsSelectable);
    EXPECT_TRUE(model.flags(model.index(1)) & Qt::ItemIsSelectable);
    EXPECT_FALSE(model.isDocumentRow(0));
    EXPECT_TRUE(model.isDocumentRow(1));
    EXPECT_FALSE(model.isDocumentRow(2));
}
