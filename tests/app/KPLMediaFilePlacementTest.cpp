// Storing new media files: safe names from addresses, image kinds from bytes, and placement that
// reuses identical files, numbers different ones and never leaves its folder or replaces a file.
#include <gtest/gtest.h>

#include "app/KPLMediaFilePlacement.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, 'p');
const QByteArray kOtherPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, 'q');

TEST(KPLMediaFilePlacement, SafeFileBaseNameKeepsOnlyAPlainNameFromTheLastSegment)
{
    const struct {
        const char *url;
        const char *name;
    } cases[] = {
        {"http://h/p/pic.png", "pic"},
        {"http://h/p/..%2F..%2Fx.png", "x"},
        {"http://h/a%5C..%5Cevil.gif", "evil"},
        {"http://h/p/my%20photo(1).jpeg?x=1#f", "myphoto1"},
        {"http://h/p/.hidden.png", "hidden"},
        {"http://h/p/..png", ""},
        {"http://h/p/", ""},
        {"http://h/p/archive.tar.gz", "archive.tar"},
        {"http://h/p/caf%C3%A9.png", "caf\xc3\xa9"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KPLMediaFilePlacement::safeFileBaseName(QUrl(QString::fromUtf8(c.url))), QString::fromUtf8(c.name))
            << c.url;
    }
    const QString longName = KPLMediaFilePlacement::safeFileBaseName(QUrl(QStringLiteral("http://h/") +
                                                                          QString(300, QLatin1Char('a')) +
                                                                          QStringLiteral(".png")));
    EXPECT_EQ(longName.size(), KPLMediaFilePlacement::kMaxBaseNameLength);
}

TEST(KPLMediaFilePlacement, ImageExtensionComesFromTheBytes)
{
    const struct {
        QByteArray bytes;
        const char *extension;
    } cases[] = {
        {kPng, "png"},
        {QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(20, 'j'), "jpg"},
        {QByteArray("GIF89a") + QByteArray(20, 'g'), "gif"},
        {QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), "webp"},
        {QByteArray("BM") + QByteArray(40, '\0'), "bmp"},
        {QByteArray("<?xml version=\"1.0\"?>\n<!-- c -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), "svg"},
        {QByteArray("<html><body>not found</body></html>"), ""},
        {QByteArray("plain text"), ""},
        {QByteArray(), ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KPLMediaFilePlacement::imageExtensionForData(c.bytes), QLatin1String(c.extension))
            << c.bytes.left(12).toHex().toStdString();
    }
}

TEST(KPLMediaFilePlacement, SameBytesAreReusedOtherBytesGetTheNextFreeNumber)
{
    QTemporaryDir root;
    const QString media = root.path() + QStringLiteral("/media/42");

    const auto first = KPLMediaFilePlacement::placeData(kPng, QStringLiteral("pic.png"), media, root.path());
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(first.fileName, QStringLiteral("pic.png"));
    EXPECT_FALSE(first.reused);

    const auto again = KPLMediaFilePlacement::placeData(kPng, QStringLiteral("pic.png"), media, root.path());
    EXPECT_TRUE(again.ok && again.reused);
    EXPECT_EQ(again.fileName, QStringLiteral("pic.png"));

    const auto other = KPLMediaFilePlacement::placeData(kOtherPng, QStringLiteral("pic.png"), media, root.path());
    EXPECT_TRUE(other.ok && !other.reused);
    EXPECT_EQ(other.fileName, QStringLiteral("pic-1.png"));
    EXPECT_EQ(VornTest::readFile(media + QStringLiteral("/pic.png")), kPng); // nothing replaced

    const auto otherAgain = KPLMediaFilePlacement::placeData(kOtherPng, QStringLiteral("pic.png"), media, root.path());
    EXPECT_TRUE(otherAgain.reused);
    EXPECT_EQ(otherAgain.fileName, QStringLiteral("pic-1.png"));

    // Only the stored files are left: no temporary files behind.
    EXPECT_EQ(QDir(media).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(KPLMediaFilePlacement, RefusesNamesAndFoldersThatLeaveTheRoot)
{
    QTemporaryDir root;
    QTemporaryDir elsewhere;
    const QString docs = root.path() + QStringLiteral("/docs");
    ASSERT_TRUE(QDir().mkpath(docs));
    ASSERT_TRUE(QFile::link(elsewhere.path(), docs + QStringLiteral("/media")));

    for (const char *name : {"../x.png", "a/b.png", ".png", ""}) {
        EXPECT_FALSE(KPLMediaFilePlacement::placeData(kPng, QLatin1String(name), docs + QStringLiteral("/m"), docs).ok)
            << name;
    }
    EXPECT_FALSE(KPLMediaFilePlacement::placeData(kPng, QStringLiteral("x.png"), docs + QStringLiteral("/../out"), docs).ok);
    // A link inside the root that leads out of it.
    const auto linked = KPLMediaFilePlacement::placeData(kPng, QStringLiteral("x.png"), docs + QStringLiteral("/media/1"), docs);
    EXPECT_FALSE(linked.ok);
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST(KPLMediaFilePlacement, DocumentsStoreTheirMediaByTheirKindAndFolderType)
{
    using Facts = KPLMediaFilePlacement::DocumentFacts;
    const struct {
        const char *name;
        Facts facts;
        const char *mediaFolder; // "" when the document can't store media
        const char *root;
        const char *link; // of "x.png"
    } cases[] = {
        {"library article", Facts{true, 123456, "/lib/docs", false, 0, {}, {}, {}}, "/lib/docs/media/123456", "/lib/docs",
         "media/123456/x.png"},
        {"library without id", Facts{true, 0, "/lib/docs", false, 0, {}, {}, {}}, "", "", ""},
        {"external beside the document", Facts{false, 0, {}, true, 10, "media", "/ext/a/b", "/ext"}, "/ext/a/b/media",
         "/ext", "media/x.png"},
        {"external at the top", Facts{false, 0, {}, true, 11, "media", "/ext/a/b", "/ext"}, "/ext/media", "/ext",
         "/media/x.png"},
        {"external at the top, no folder name", Facts{false, 0, {}, true, 11, "", "/ext/a", "/ext"}, "/ext", "/ext",
         "/x.png"},
        {"external beside, no folder name", Facts{false, 0, {}, true, 10, "", "/ext/a", "/ext"}, "/ext/a", "/ext", "x.png"},
        {"external of another type", Facts{false, 0, {}, true, 0, "media", "/ext/a", "/ext"}, "", "", ""},
        {"any other document", Facts{}, "", "", ""},
    };
    for (const auto &c : cases) {
        const KPLMediaFilePlacement::Location location = KPLMediaFilePlacement::locationFor(c.facts);
        EXPECT_EQ(location.canStore(), *c.mediaFolder != 0) << c.name;
        EXPECT_EQ(location.mediaFolderPath(), QLatin1String(c.mediaFolder)) << c.name;
        EXPECT_EQ(location.root, QLatin1String(c.root)) << c.name;
        if (location.canStore()) {
            EXPECT_EQ(location.relativePath(QStringLiteral("x.png")), QLatin1String(c.link)) << c.name;
        }
    }
}

TEST(KPLMediaFilePlacement, LinkTargetsArePercentEncodedKeepingSlashes)
{
    const struct {
        const char *path;
        const char *target;
    } cases[] = {
        {"media/5/Screen Shot_w640.png", "media/5/Screen%20Shot_w640.png"},
        {"/media/report-1--1.pdf", "/media/report-1--1.pdf"},
        {"media/\xc3\xa9t\xc3\xa9 #1?.png", "media/%C3%A9t%C3%A9%20%231%3F.png"},
        {"a(b)[c].png", "a%28b%29%5Bc%5D.png"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KPLMediaFilePlacement::linkTarget(QString::fromUtf8(c.path)), QLatin1String(c.target)) << c.path;
    }
}

TEST(KPLMediaFilePlacement, CopiedFilesAreReusedOrNumberedAndUnreadableOnesFail)
{
    QTemporaryDir root;
    const QString media = root.path() + QStringLiteral("/media");
    const QString source = root.path() + QStringLiteral("/in/shot.png");
    ASSERT_TRUE(VornTest::writeFile(source, kPng));

    const auto first = KPLMediaFilePlacement::placeFile(source, QStringLiteral("shot.png"), media, root.path());
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_FALSE(first.reused);
    const auto again = KPLMediaFilePlacement::placeFile(source, QStringLiteral("shot.png"), media, root.path());
    EXPECT_TRUE(again.ok && again.reused);
    EXPECT_EQ(again.fileName, QStringLiteral("shot.png"));

    ASSERT_TRUE(VornTest::writeFile(source, kOtherPng));
    const auto other = KPLMediaFilePlacement::placeFile(source, QStringLiteral("shot.png"), media, root.path());
    EXPECT_TRUE(other.ok && !other.reused);
    EXPECT_EQ(other.fileName, QStringLiteral("shot-1.png"));
    EXPECT_EQ(VornTest::readFile(media + QStringLiteral("/shot.png")), kPng);
    EXPECT_EQ(VornTest::readFile(media + QStringLiteral("/shot-1.png")), kOtherPng);

    const auto missing = KPLMediaFilePlacement::placeFile(root.path() + QStringLiteral("/in/gone.png"),
                                                          QStringLiteral("gone.png"), media, root.path());
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(media + QStringLiteral("/gone.png")));
    EXPECT_EQ(QDir(media).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(KPLMediaFilePlacement, StoredFilesGetTheModeOfAnyNewFile)
{
    QTemporaryDir root;
    const QString source = root.path() + QStringLiteral("/in/shot.png");
    ASSERT_TRUE(VornTest::writeFile(source, kPng));
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        const mode_t before = ::umask(mask);
        const QString media = root.path() + QStringLiteral("/media/%1").arg(mask);
        const auto data = KPLMediaFilePlacement::placeData(kPng, QStringLiteral("pic.png"), media, root.path());
        const auto copy = KPLMediaFilePlacement::placeFile(source, QStringLiteral("shot.png"), media, root.path());
        ::umask(before);
        for (const auto &placed : {data, copy}) {
            ASSERT_TRUE(placed.ok) << placed.error.toStdString();
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(placed.filePath).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << placed.filePath.toStdString();
        }
    }
}

} // namespace
