#include "library/KPLExternalListDataItem.h"
#include "library/KPLLibraryListDataItem.h"

#include "tests/support/TestSupport.h"
#include "librarydb/KPLDBArticle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

std::shared_ptr<const KPLDBArticle> article(qint64 uuid, qint64 dateArt = 0, qint64 dateModif = 0, qint64 sort = 0)
{
    auto art = std::make_shared<KPLDBArticle>();
    art->setUuid(uuid);
    art->setDateArt(dateArt);
    art->setDateModif(dateModif);
    art->setSort(sort);
    return art;
}

} // namespace

TEST(LibraryListDataItem, TitleAndSummaryComeFromTheHeadOfTheFile)
{
    QTemporaryDir tmp;
    const QByteArray longDoc = [] {
        QByteArray doc = "# Long\n";
        for (int i = 1; i <= 20; ++i) {
            doc += "line " + QByteArray::number(i) + " " + QByteArray(30, 'x') + "\n";
        }
        return doc;
    }();
    const struct {
        const char *name;
        QByteArray file;
        QString title;
        QString summary;
    } cases[] = {
        {"single line", "## Word\n", "Word", ""},
        {"no line end", "#Word", "Word", ""},
        {"empty first line", "\nbody one\nbody two", "", "body one body two"},
        {"only number signs", "###\nx", "", "x"},
        {"two blanks after the mark keep one", "#  Word\n", " Word", ""},
        {"no mark", "Plain title\nnext", "Plain title", "next"},
        {"CR LF keeps the CRs", "# T\r\nA\r\nB", "T", " A\r B"},
        {"a line that is not text is left out", "# T\n\xff\xfe bad\nok\n", "T", "ok "},
        {"long documents stop after the line that passes 250 characters", longDoc, "Long",
         [] {
             QString s;
             for (int i = 1; i <= 7; ++i) {
                 s += QStringLiteral("line %1 %2 ").arg(i).arg(QString(30, QLatin1Char('x')));
             }
             return s;
         }()},
    };
    for (const auto &c : cases) {
        const QString path = tmp.filePath(QStringLiteral("doc.md"));
        ASSERT_TRUE(VornTest::writeFile(path, c.file));
        KPLLibraryListDataItem row;
        row.setupTitleAndContentWithFileURL(QUrl::fromLocalFile(path));
        EXPECT_EQ(row.title(), c.title) << c.name;
        EXPECT_EQ(row.content(), c.summary) << c.name;
    }
}

TEST(LibraryListDataItem, ARowKeepsTheSummaryOfItsFirstReadingAndIgnoresMissingFiles)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("doc.md"));
    ASSERT_TRUE(VornTest::writeFile(path, "\nfirst summary"));
    KPLLibraryListDataItem row;
    row.setupTitleAndContentWithFileURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(VornTest::writeFile(path, "# New title\nsecond summary"));
    row.setupTitleAndContentWithFileURL(QUrl::fromLocalFile(path));
    EXPECT_EQ(row.title(), "New title");
    EXPECT_EQ(row.content(), "first summary");

    KPLLibraryListDataItem emptyFirst;
    ASSERT_TRUE(VornTest::writeFile(path, "only a title\n"));
    emptyFirst.setupTitleAndContentWithFileURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(VornTest::writeFile(path, "title\nnow a summary"));
    emptyFirst.setupTitleAndContentWithFileURL(QUrl::fromLocalFile(path));
    EXPECT_EQ(emptyFirst.content(), "") << "an empty summary read once is kept";

    row.setupTitleAndContentWithFileURL(QUrl::fromLocalFile(tmp.filePath(QStringLiteral("missing.md"))));
    row.setupTitleAndContentWithFileURL(QUrl());
    EXPECT_EQ(row.title(), "New title");
}

TEST(LibraryListDataItem, ARowOfALinkOutOfTheLibraryShowsNothingOfItsFileAndSaysWhy)
{
    QTemporaryDir tmp;
    const QString secret = tmp.filePath(QStringLiteral("secret.txt"));
    ASSERT_TRUE(VornTest::writeFile(secret, "# Secret title\nsecret content\n"));
    const QString docs = tmp.filePath(QStringLiteral("Library/docs"));
    ASSERT_TRUE(QDir().mkpath(docs));
    ASSERT_TRUE(QFile::link(QStringLiteral("../../secret.txt"), docs + QStringLiteral("/1.md")));
    KPLLibraryListDataItem row;
    row.setupTitleAndContentWithFileURL(QUrl::fromLocalFile(docs + QStringLiteral("/1.md")));
    EXPECT_EQ(row.title(), QString());
    EXPECT_EQ(row.content(), QStringLiteral("Not read: it is a link to a file outside the library"));
}

TEST(LibraryListDataItem, RowsFromTheMapsCarryParallelCategoryAndTagLists)
{
    QHash<qint64, KPLDBLinkNames> cats{{10001, {{2001, 2002}, {"Work", "Home"}}}};
    QHash<qint64, KPLDBLinkNames> tags{{10001, {{7}, {"urgent"}}}};
    const auto row = KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(article(10001), cats, tags);
    EXPECT_EQ(row->cats(), QStringList({"Work", "Home"}));
    EXPECT_EQ(row->catsIIDS(), QList<qint64>({2001, 2002}));
    EXPECT_EQ(row->tags(), QStringList({"urgent"}));
    EXPECT_EQ(row->tagsIIDS(), QList<qint64>({7}));

    const auto bare = KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(article(10002), cats, tags);
    EXPECT_TRUE(bare->cats().isEmpty() && bare->catsIIDS().isEmpty() && bare->tags().isEmpty() && bare->tagsIIDS().isEmpty());
    EXPECT_EQ(bare->libName(), "");
    EXPECT_FALSE(bare->libName().isNull());
}

TEST(LibraryListDataItem, DatesAndSortComeFromTheArticleOnceAndAnArticleCanNotBeTakenAway)
{
    KPLLibraryListDataItem row;
    EXPECT_FALSE(row.addDate().isValid());
    EXPECT_EQ(row.sort(), 0);
    row.setArt(article(10001, 1000000, 2000000, 42));
    EXPECT_EQ(row.addDate().toSecsSinceEpoch(), 1000000);
    EXPECT_EQ(row.modifDate().toSecsSinceEpoch(), 2000000);
    EXPECT_EQ(row.sort(), 42);
    row.setArt(nullptr);
    ASSERT_TRUE(row.art());
    EXPECT_EQ(row.art()->uuid(), 10001);
    row.setArt(article(10001, 5, 6, 7)); // a new article clears what was worked out
    EXPECT_EQ(row.addDate().toSecsSinceEpoch(), 5);
    EXPECT_EQ(row.sort(), 7);
}

TEST(LibraryListDataItem, RowsAreEqualByArticleIdAndCopiesCarryTheArticleFields)
{
    KPLLibraryListDataItem groupA;
    groupA.setIsGroup(true);
    KPLLibraryListDataItem groupB;
    KPLLibraryListDataItem doc;
    doc.setArt(article(10001));
    KPLLibraryListDataItem sameDoc;
    sameDoc.setArt(article(10001));
    KPLExternalListDataItem file;
    EXPECT_TRUE(groupA.isEqual(&groupB)) << "rows without an article all count as id 0";
    EXPECT_FALSE(groupA.isEqual(&doc));
    EXPECT_TRUE(doc.isEqual(&sameDoc));
    EXPECT_FALSE(doc.isEqual(&file));
    EXPECT_FALSE(doc.isEqual(nullptr));

    doc.setTitle("T");
    doc.setContent("C");
    doc.setCats({"Work"});
    doc.setCatsIIDS({2001});
    doc.setLibName("other");
    doc.setGroupCatUUID(2001);
    doc.setIsGroup(true);
    doc.setUrl(QUrl::fromLocalFile("/x.md"));
    const auto copy = std::dynamic_pointer_cast<KPLLibraryListDataItem>(doc.copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->art(), doc.art());
    EXPECT_EQ(copy->title(), "T");
    EXPECT_EQ(copy->content(), "C");
    EXPECT_EQ(copy->cats(), QStringList{"Work"});
    EXPECT_EQ(copy->catsIIDS(), QList<qint64>{2001});
    EXPECT_EQ(copy->libName(), "");
    EXPECT_EQ(copy->groupCatUUID(), 0);
    EXPECT_FALSE(copy->isGroup());
    EXPECT_TRUE(copy->url().isEmpty());
}

TEST(ExternalListDataItem, TheExcerptIsTheFirstLinesAsOneLine)
{
    QTemporaryDir tmp;
    const QByteArray tenLines = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
    const struct {
        const char *name;
        QByteArray file;
        QString excerpt;
    } cases[] = {
        {"one long line stays whole", QByteArray(300, 'a'), QString(300, QLatin1Char('a'))},
        {"five of ten short lines", tenLines, "1 2 3 4 5 "},
        {"a line that is not text is skipped but counts", "a\n\xff\xfe\nb\nc\nd\ne\n", "a b c d "},
        {"stops once past 200 characters", QByteArray(150, 'x') + "\n" + QByteArray(100, 'y') + "\nlast\n",
         QString(150, QLatin1Char('x')) + " " + QString(100, QLatin1Char('y')) + " "},
        {"empty file", "", ""},
    };
    for (const auto &c : cases) {
        const QString path = tmp.filePath(QStringLiteral("f.md"));
        ASSERT_TRUE(VornTest::writeFile(path, c.file));
        const KPLExternalListDataItem row(path);
        EXPECT_EQ(row.content(), c.excerpt) << c.name;
        EXPECT_EQ(row.fileSize(), c.file.size()) << c.name;
        EXPECT_EQ(row.fileName(), "f.md");
        EXPECT_TRUE(row.modificationDate().isValid());
        EXPECT_TRUE(row.creationDate().isValid());
    }
}

TEST(ExternalListDataItem, AMissingFileHasANameOnlyAndRowsAreEqualByPath)
{
    const KPLExternalListDataItem missing(QStringLiteral("/nowhere/at/all.md"));
    EXPECT_EQ(missing.fileName(), "all.md");
    EXPECT_FALSE(missing.creationDate().isValid());
    EXPECT_FALSE(missing.modificationDate().isValid());
    EXPECT_EQ(missing.fileSize(), -1);
    EXPECT_TRUE(missing.content().isEmpty());

    const KPLExternalListDataItem same(QStringLiteral("/nowhere/at/all.md"));
    const KPLExternalListDataItem other(QStringLiteral("/nowhere/else.md"));
    KPLLibraryListDataItem libraryRow;
    EXPECT_TRUE(missing.isEqual(&same));
    EXPECT_FALSE(missing.isEqual(&other));
    EXPECT_FALSE(missing.isEqual(&libraryRow));
    const auto copy = missing.copy();
    EXPECT_TRUE(missing.isEqual(copy.get()));
}

TEST(LibraryListDataItem, TheEditedTextRetitlesTheRowFromItsHead)
{
    const QString longBody = QString(200, QLatin1Char('x'));
    const struct {
        QString text;
        QString title;
        QString summary;
    } cases[] = {
        {"## Intro\nbody", "Intro", "body"},
        {"# Only a title", "Only a title", ""},
        {"Plain\nline one\nline two", "Plain", "line one line two"},
        {"", "", ""},
        {"\nstarts empty", "", "starts empty"},
        // Only the first 150 characters count.
        {"T\n" + longBody, "T", QString(148, QLatin1Char('x'))},
        {longBody, QString(150, QLatin1Char('x')), ""},
        // A character cut in half at the limit is left out.
        {QString(149, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80"), QString(149, QLatin1Char('a')), ""},
    };
    for (const auto &c : cases) {
        KPLLibraryListDataItem row;
        row.setContent("old summary");
        row.setupTitleAndContentWithEditorText(c.text);
        EXPECT_EQ(row.title(), c.title) << c.text.toStdString();
        EXPECT_EQ(row.content(), c.summary) << c.text.toStdString();
    }
}

TEST(LibraryListDataItem, AListEntryYieldsTheLibraryRowItHoldsSharingItsOwnership)
{
    auto doc = std::make_shared<KPLLibraryListDataItem>();
    doc->setArt(article(10001));
    const KPLListDataItemPtr entry = doc;
    const KPLListDataItemPtr file = std::make_shared<KPLExternalListDataItem>();

    const KPLLibraryListDataItemPtr row = KPLLibraryListDataItem::fromRow(entry);
    ASSERT_EQ(row.get(), doc.get());
    EXPECT_EQ(doc.use_count(), 3) << "the row shares the entry's ownership";
    EXPECT_EQ(entry->articleId(), 10001);
    EXPECT_EQ(KPLLibraryListDataItem::fromRow(file), nullptr);
    EXPECT_EQ(KPLLibraryListDataItem::fromRow(nullptr), nullptr);
    EXPECT_EQ(file->articleId(), 0);
}
