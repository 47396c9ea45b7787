#include "tests/publish/base/PublishBaseTestSupport.h"

#include "render/KPLMarkdownToHTMLInfo.h"
#include "render/MarkdownWrap.h"

#include <QTextCursor>

TEST_F(PublishBaseTest, TitlesComeFromTheFirstLineOfLibraryDocumentsAndFromFileNamesElsewhere)
{
    const struct {
        bool library;
        const char *file;
        QByteArray text;
        const char *title;
        const char *markdown;
    } cases[] = {
        {true, nullptr, "## A Title\nBody text\n", "A Title", "\nBody text\n"},
        {true, nullptr, "# Only line", "Only line", ""},
        {true, nullptr, "#NoSpace\n", "NoSpace", "\n"},
        {true, nullptr, "# Release Notes #\nBody\n", "Release Notes", "\nBody\n"},
        {true, nullptr, "# Learn C#\n", "Learn C#", "\n"},
        {false, "/ext/notes/my.trip.md", "# Heading\nText", "my.trip", "# Heading\nText"},
        {false, "/elsewhere/plain.markdown", "Text", "plain", "Text"},
    };
    for (const auto &c : cases) {
        auto doc = c.library ? libraryDocument(c.text) : open(home + QLatin1String(c.file), c.text);
        sheet.setDoc(doc.get());
        QString title = QStringLiteral("kept");
        const QString html = sheet.getThePublishHTMLString(KPLPublishHTMLKindPlain, &title, nullptr);
        EXPECT_EQ(title, QString::fromUtf8(c.title)) << c.text.constData();
        EXPECT_EQ(sheet.markdownStringForPublish(), QString::fromUtf8(c.markdown)) << c.text.constData();
        EXPECT_FALSE(html.contains(QStringLiteral("A Title"))) << "the title is not in the body";
        sheet.setDoc(nullptr);
    }
}

// Inline pictures put an attachment character after their link in the editor's text; the post
// is made of the document's text without them, as saving writes it.
TEST_F(PublishBaseTest, PostsLeaveOutTheEditorsAttachmentCharacters)
{
    auto doc = libraryDocument("# T\n\n![](media/p.png)\n");
    QTextCursor cursor(doc->textStorage());
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::PreviousCharacter);
    cursor.insertText(QString(QChar(QChar::ObjectReplacementCharacter)));
    ASSERT_TRUE(doc->textStorageString().contains(QChar(QChar::ObjectReplacementCharacter)));
    sheet.setDoc(doc.get());
    for (const quint64 kind : {KPLPublishHTMLKindPlain, KPLPublishHTMLKindLatex, KPLPublishHTMLKindEvernote}) {
        KPLMarkdownToHTMLInfo info;
        const QString html = sheet.getThePublishHTMLString(kind, nullptr, &info);
        EXPECT_FALSE(html.contains(QChar(QChar::ObjectReplacementCharacter))) << kind;
        EXPECT_EQ(sheet.markdownStringForPublish(), QStringLiteral("\n\n![](media/p.png)\n"));
        EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"media/p.png\" alt=\"\""))) << html.toStdString();
    }
    sheet.setDoc(nullptr);
}

// A post's link to a heading by its number ("#toc_2", as the preview names headings) reaches on the
// blog the heading it reaches in the preview, whatever form the title takes and whether or not
// the [TOC] setting is on; a file opened on its own keeps its first line in the post.
TEST_F(PublishBaseTest, HeadingLinksByNumberReachTheHeadingThePreviewNames)
{
    const struct {
        bool library;
        QByteArray title;
        const char *two; // the preview's name of the heading "Two"
    } cases[] = {
        {true, "# Trip\n", "toc_2"},
        {true, "Trip\n====\n", "toc_2"},
        {true, "Trip, told plainly\n", "toc_1"},
        {false, "# Trip\n", "toc_2"},
    };
    const QByteArray body = "\n## One\n\nText.\n\n## Two\n\nBack to [two](#";
    for (const bool tocSetting : {true, false}) {
        MyPreferences::sharedInstance()->setIsRenderTOC(tocSetting);
        for (const auto &c : cases) {
            const QByteArray text = c.title + body + c.two + ").\n";
            // The preview's own rendering of the whole document.
            ASSERT_TRUE(MarkdownWrap::markdownToHtml(QString::fromUtf8(text), false, MarkdownRenderTypeDefault, nullptr)
                            .contains(QStringLiteral("id=\"%1\">Two<").arg(QLatin1String(c.two))))
                << c.title.constData();
            auto doc = c.library ? libraryDocument(text) : open(ext + QStringLiteral("/trip.md"), text);
            sheet.setDoc(doc.get());
            for (const quint64 kind : {KPLPublishHTMLKindPlain, KPLPublishHTMLKindLatex}) {
                KPLMarkdownToHTMLInfo info;
                const QString html = sheet.getThePublishHTMLString(kind, nullptr, &info);
                EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\">Two<").arg(QLatin1String(c.two))))
                    << c.title.constData() << " kind " << kind << " TOC " << tocSetting << ": " << html.toStdString();
                EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"#%1\">two</a>").arg(QLatin1String(c.two))));
            }
            sheet.setDoc(nullptr);
        }
    }
    MyPreferences::sharedInstance()->setIsRenderTOC(true);
}

TEST_F(PublishBaseTest, TheMoreMarkerIsWrittenTheWayBlogsReadItInAnyLetterCase)
{
    auto doc = libraryDocument("# T\n\nIntro\n\n<!-- MORE -->\n\nRest <!-- More -->\n");
    sheet.setDoc(doc.get());
    for (const quint64 kind : {KPLPublishHTMLKindPlain, KPLPublishHTMLKindLatex}) {
        KPLMarkdownToHTMLInfo info;
        const QString html = sheet.getThePublishHTMLString(kind, nullptr, &info);
        EXPECT_EQ(html.count(QStringLiteral("<!--more-->")), 2) << html.toStdString();
        EXPECT_FALSE(html.contains(QStringLiteral("<!-- MORE -->"), Qt::CaseInsensitive));
    }
}

TEST_F(PublishBaseTest, EvernoteBodiesLoseTheCharactersXmlCannotCarry)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("a\u200Bb\u0001c"), QStringLiteral("abc")},
        {QStringLiteral("tab\there\nline\r\nvt\u000Bff\u000C"), QStringLiteral("tab\there\nline\r\nvt\u000Bff\u000C")},
        {QStringLiteral("bom\uFEFFsoft\u00ADhyphen\u007F"), QStringLiteral("bomsofthyphen")},
        {QString::fromUcs4(U"tag\U000E0041 emoji \U0001F600"), QString::fromUcs4(U"tag emoji \U0001F600")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KPLBasePublishingWindowController::stringByRemoveMutableStringNotXMLCharaterSet(c.in), c.out);
    }
    auto doc = libraryDocument(QStringLiteral("# T\nzero\u200Bwidth\u0001\n").toUtf8());
    sheet.setDoc(doc.get());
    KPLMarkdownToHTMLInfo info;
    sheet.getThePublishHTMLString(KPLPublishHTMLKindEvernote, nullptr, &info);
    EXPECT_EQ(sheet.markdownStringForPublish(), QStringLiteral("\nzerowidth\n"));
}

TEST_F(PublishBaseTest, OnlyImagesOfTheDocumentsOwnRootAreListed)
{
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const QString media = docs + QStringLiteral("/media/%1").arg(kDoc);
    ASSERT_TRUE(VornTest::writeFile(media + QStringLiteral("/a b.png"), png));
    ASSERT_TRUE(VornTest::writeFile(media + QStringLiteral("/notes.png"), "plain text, not an image"));
    ASSERT_TRUE(VornTest::writeFile(media + QStringLiteral("/report.pdf"), "%PDF-1.4"));
    ASSERT_TRUE(VornTest::writeFile(home + QStringLiteral("/secret.png"), png));
    ASSERT_TRUE(VornTest::writeFile(home + QStringLiteral("/cache/inline.png"), png));
    auto doc = libraryDocument(QStringLiteral(
        "## T\n\n![ok](media/%1/a%20b.png) ![up](../../secret.png) ![abs](%2/secret.png) "
        "![web](https://example.com/x.png) ![gone](media/%1/none.png) ![text](media/%1/notes.png)\n\n"
        "[report](media/%1/report.pdf) [escape](../../secret.png) [site](http://example.com/a.pdf)\n")
                                   .arg(kDoc)
                                   .arg(home)
                                   .toUtf8());
    sheet.setDoc(doc.get());
    QString title;
    const QString html = sheet.getThePublishHTMLString(KPLPublishHTMLKindPlain, &title, nullptr);
    EXPECT_EQ(title, QStringLiteral("T"));

    QList<QVariantMap> records = sheet.allMediasWithHtml(html, false);
    ASSERT_EQ(records.size(), 1) << html.toStdString();
    EXPECT_EQ(records[0][QStringLiteral("path")].toString(), QFileInfo(media + QStringLiteral("/a b.png")).canonicalFilePath());
    EXPECT_EQ(records[0][QStringLiteral("filename")].toString(), QStringLiteral("media/%1/a b.png").arg(kDoc));
    EXPECT_EQ(records[0][QStringLiteral("filenameEncoded")].toString(), QStringLiteral("media/%1/a%20b.png").arg(kDoc));
    EXPECT_TRUE(records[0][QStringLiteral("html")].toString().startsWith(QStringLiteral("<img ")));

    records = sheet.allMediasWithHtml(html, true);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[1][QStringLiteral("linkText")].toString(), QStringLiteral("report"));
    EXPECT_TRUE(records[1][QStringLiteral("path")].toString().endsWith(QStringLiteral("/report.pdf")));

    // A folder the caller names (a cache of inline images) is admitted too.
    const QString inlined = QStringLiteral("<img src=\"%1/cache/inline.png\">").arg(home);
    EXPECT_TRUE(sheet.allMediasWithHtml(inlined, false).isEmpty());
    EXPECT_EQ(sheet.allMediasWithHtml(inlined, false, {home + QStringLiteral("/cache")}).size(), 1);
}
