/*
 * Checks how exported pages turn image files into base64 data URLs and which sources they leave as
 * written. The page tests write files under the test home folder, point the fake document at a
 * folder, build a page and search its HTML for the rewritten or the original source. To go inline,
 * an image must have the bytes of a known image type, lie within the document's permitted root and
 * keep to the size cap. A refusal shows as an unchanged source, not as an error.
 */
#include "tests/render/FakePageDocument.h"
#include "tests/support/TestSupport.h"

#include "core/MyPreferences.h"
#include "render/KPLDocumentPageBuilder.h"
#include "render/KPLPageImageInliner.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The lengths are given because the data holds zero bytes: without the 16, the array would end
// after the eight-byte PNG signature.
const QByteArray kPng("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
const QByteArray kGif("GIF89a\x01\x00\x01\x00", 10);
const QByteArray kJpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
const QByteArray kWebp("RIFF\x10\x00\x00\x00WEBPVP8 ", 16);
// The XML declaration and the comment before the root element check that type detection looks past
// both.
const QByteArray kSvg("<?xml version=\"1.0\"?>\n<!-- drawn -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>");

class PageBuilderImageInliningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = VornTest::homePath();
        MyPreferences::sharedInstance()->setPreviewCSSName(QStringLiteral("vorn-default"));
    }

    // An export page of a plain document in `folder`.
    QString exportOf(const QString &markdown, const QString &folder)
    {
        // The file must be set before the snapshot is taken, since the builder sees the document
        // only through the snapshot. The three flags are show-code, Evernote and preview; with all
        // of them false the page is an export.
        doc.file = QUrl::fromLocalFile(folder + QStringLiteral("/note.md"));
        return KPLDocumentPageBuilder::makeHTML(doc.snapshot(), markdown, QString(), nullptr, false, false, false);
    }

    QString home;
    FakePageDocument doc;
};

TEST_F(PageBuilderImageInliningTest, MediaTypeComesFromTheBytes)
{
    struct Case {
        QByteArray bytes;
        QString type;
    };
    // A byte order mark and spaces may precede the svg element, but a longer element name or an
    // svg nested in html gets no type. Unknown and empty data give an empty type.
    const Case cases[] = {
        {kPng, QStringLiteral("data:image/png")},
        {kGif, QStringLiteral("data:image/gif")},
        {kJpeg, QStringLiteral("data:image/jpeg")},
        {kWebp, QStringLiteral("data:image/webp")},
        {kSvg, QStringLiteral("data:image/svg+xml")},
        {QByteArray("\xEF\xBB\xBF  <svg width=\"1\"/>"), QStringLiteral("data:image/svg+xml")},
        {QByteArray("secret: hunter2\n"), QString()},
        {QByteArray("<svgx>"), QString()},
        {QByteArray("<html><svg></svg></html>"), QString()},
        {QByteArray(), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KPLPageImageInliner::dataURLMediaTypeForBytes(c.bytes), c.type) << c.bytes.toStdString();
    }
}

TEST_F(PageBuilderImageInliningTest, LocalImagesBecomeDataURLsTypedByTheirBytes)
{
    const QString folder = home + QStringLiteral("/notes");
    VornTest::writeFile(folder + QStringLiteral("/img/a.png"), kPng);
    VornTest::writeFile(folder + QStringLiteral("/img/photo.jpg"), kPng); // a PNG under a JPEG name
    VornTest::writeFile(folder + QStringLiteral("/img/d.svg"), kSvg);
    VornTest::writeFile(folder + QStringLiteral("/img/e.webp"), kWebp);
    VornTest::writeFile(folder + QStringLiteral("/img/my pic.gif"), kGif);
    // The escaped space in the GIF's name has to be decoded before the file is found; the last
    // name has a malformed escape.
    const QString page = exportOf(QStringLiteral("![a](img/a.png) [link](img/a.png) ![p](img/photo.jpg) ![d](img/d.svg) "
                                                 "![e](img/e.webp) ![g](img/my%20pic.gif) ![r](https://example.com/r.png) "
                                                 "![m](img/missing.png) ![bad](img/bad%zz.png)"),
                                  folder);
    // Sixteen bytes encode to 24 base64 characters, under the 64 of one line, so the expected text
    // has no line break. It starts at the equals sign to serve for both src and href.
    const QString pngData = QStringLiteral("=\"data:image/png;base64,") + QString::fromLatin1(kPng.toBase64()) + QStringLiteral("\"");
    EXPECT_TRUE(page.contains(QStringLiteral("src") + pngData)) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("href") + pngData)); // the same name anywhere in the body
    // The three are the image and the link to a.png, and photo.jpg, which is typed as PNG from its
    // contents.
    EXPECT_EQ(page.count(QStringLiteral("data:image/png;base64,")), 3);
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"data:image/svg+xml;base64,")));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"data:image/webp;base64,")));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"data:image/gif;base64,")));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"https://example.com/r.png\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"img/missing.png\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"img/bad%zz.png\"")));
    // Previews keep their sources: the web view loads them.
    EXPECT_TRUE(KPLDocumentPageBuilder::makeHTML(doc.snapshot(), QStringLiteral("![a](img/a.png)"), QString(), nullptr, false,
                                                 false, true)
                    .contains(QStringLiteral("src=\"img/a.png\"")));
}

TEST_F(PageBuilderImageInliningTest, LongImagesAreWrittenInLinesOf64)
{
    const QString folder = home + QStringLiteral("/notes");
    // The signature in front keeps the data recognisable as a PNG. The 316 bytes encode to 424
    // characters: six full lines of 64 and one of 40.
    QByteArray big = kPng;
    big.append(QByteArray(300, 'x'));
    VornTest::writeFile(folder + QStringLiteral("/big.png"), big);
    const QString page = exportOf(QStringLiteral("![a](big.png)"), folder);
    // The 7 is the length of the searched text. When it is missing, indexOf gives -1 and start
    // becomes 6, which the next assertion catches.
    const qsizetype start = page.indexOf(QStringLiteral("base64,")) + 7;
    ASSERT_GT(start, 7);
    EXPECT_EQ(page.mid(start + 64, 2), QStringLiteral("\r\n"));
}

TEST_F(PageBuilderImageInliningTest, NothingFromOutsideTheDocumentRootOrThatIsNotAnImage)
{
    const QString folder = home + QStringLiteral("/a/b/notes");
    VornTest::writeFile(home + QStringLiteral("/a/secret.txt"), "password=hunter2\n");
    VornTest::writeFile(home + QStringLiteral("/a/outside.png"), kPng);
    VornTest::writeFile(folder + QStringLiteral("/notes.png"), "not an image, whatever the name says");
    VornTest::writeFile(folder + QStringLiteral("/ok.png"), kPng);
    // The link has a name inside the folder but a target outside it, so judging by the name alone
    // would let the PNG in.
    QFile::link(home + QStringLiteral("/a/outside.png"), folder + QStringLiteral("/link.png"));
    const QString page = exportOf(QStringLiteral("![s](../../secret.txt) ![o](../outside.png) ![t](notes.png) "
                                                 "![l](link.png) ![abs](") + home + QStringLiteral("/a/outside.png) ![k](ok.png)"),
                                  folder);
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"../../secret.txt\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"../outside.png\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"notes.png\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"link.png\"")));
    // The absolute path has no source check of its own, so this count is what shows it was
    // refused.
    EXPECT_EQ(page.count(QStringLiteral("base64,")), 1); // ok.png only
    // Twelve base64 characters encode the first nine bytes, which stay the same whatever follows
    // them; the file's trailing newline would change the end of the full encoding.
    EXPECT_FALSE(page.contains(QString::fromLatin1(QByteArray("password=hunter2").toBase64().left(12))));
}

TEST_F(PageBuilderImageInliningTest, ExternalFolderImagesMayClimbUpToTheFolderRoot)
{
    const QString root = home + QStringLiteral("/external");
    VornTest::writeFile(root + QStringLiteral("/images/x.png"), kPng);
    VornTest::writeFile(home + QStringLiteral("/elsewhere.png"), kPng);
    doc.isExternal = true;
    doc.externalFolder = QUrl::fromLocalFile(root);
    // The media folder is notes, yet the limit is the external folder above it: one step up stays
    // within the root, two steps reach the home folder.
    doc.media = QUrl::fromLocalFile(root + QStringLiteral("/notes"));
    doc.mediaType = 10;
    const QString page = exportOf(QStringLiteral("![x](../images/x.png) ![e](../../elsewhere.png)"), root + QStringLiteral("/notes"));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"data:image/png;base64,")));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"../../elsewhere.png\"")));

    // Images named from the folder root resolve against it.
    doc.media = QUrl::fromLocalFile(root);
    // With type 11 and the root as media folder, the leading slash means the folder root, not the
    // root of the file system.
    doc.mediaType = 11;
    EXPECT_TRUE(exportOf(QStringLiteral("![x](/images/x.png)"), root + QStringLiteral("/notes"))
                    .contains(QStringLiteral("src=\"data:image/png;base64,")));
}

TEST_F(PageBuilderImageInliningTest, LibraryDocumentsInlineFromTheDocsFolder)
{
    const QString docs = home + QStringLiteral("/Lib/docs");
    VornTest::writeFile(docs + QStringLiteral("/media/123456/a.png"), kPng);
    // A valid PNG one level above the docs folder, so its place is the only reason to refuse it.
    VornTest::writeFile(home + QStringLiteral("/Lib/mainlib.png"), kPng);
    doc.isLibrary = true;
    doc.docsFolder = QUrl::fromLocalFile(docs);
    doc.media = QUrl::fromLocalFile(docs);
    const QString page = exportOf(QStringLiteral("![a](media/123456/a.png) ![b](../mainlib.png)"), docs);
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"data:image/png;base64,")));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"../mainlib.png\"")));
}

TEST_F(PageBuilderImageInliningTest, ImagesOverTheSizeCapStayAsWritten)
{
    const QString folder = home + QStringLiteral("/notes");
    const QString path = folder + QStringLiteral("/huge.png");
    VornTest::writeFile(path, kPng);
    QFile file(path);
    // Growing the file keeps its PNG signature, so only the size, one byte past the cap, can keep
    // it out.
    ASSERT_TRUE(file.resize(KPLPageImageInliner::kMaxImageBytes + 1)); // sparse, no real bytes written
    EXPECT_TRUE(exportOf(QStringLiteral("![h](huge.png)"), folder).contains(QStringLiteral("src=\"huge.png\"")));
}

} // namespace
