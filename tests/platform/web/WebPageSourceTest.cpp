// Which files a page may load, how media are told from other files, and where the security policy
// goes: plain checks without a web engine.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "tests/platform/web/WebTestHelpers.h"
#include "platform/web/WebMediaSniffer.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageSource.h"

#include <QDir>
#include <QFile>

namespace {

class WebPageSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = VornTest::homePath() + QStringLiteral("/roots");
        VornTest::writeFile(base + "/assets/prism/prism.js", "var Prism = {};");
        VornTest::writeFile(base + "/docs/media/1/pic.png", WebTest::pngBytes(2, 2));
        VornTest::writeFile(base + "/docs/notes.md", "# secret");
        VornTest::writeFile(base + "/docs2/pic.png", WebTest::pngBytes(2, 2));
        VornTest::writeFile(base + "/secret.txt", "secret");
        QFile::link(base + "/secret.txt", base + "/docs/media/link.png");
        QFile::link(base + "/docs2/pic.png", base + "/docs/media/outside.png");
        source.baseFolder = base + "/docs";
        source.resourceRoots = {base + "/assets"};
        source.documentRoot = base + "/docs";
    }

    QString base;
    WebPageSource source;
};

TEST_F(WebPageSourceTest, GrantsFilesByTheirCanonicalPlaceAmongTheRoots)
{
    using G = WebPageSource::Grant;
    const struct {
        const char *path;
        G grant;
    } cases[] = {
        {"/assets/prism/prism.js", G::AnyFile},
        {"/docs/media/1/pic.png", G::MediaOnly},
        {"/docs/notes.md", G::MediaOnly},                // media-only: the bytes decide later
        {"/docs/media/1/../../notes.md", G::MediaOnly},  // ".." is fine while it stays inside
        {"/docs/../secret.txt", G::Refused},
        {"/docs2/pic.png", G::Refused},                  // a sibling sharing the root's name prefix
        {"/docs/media/link.png", G::Refused},            // a link leading out of the roots
        {"/docs/media/outside.png", G::Refused},
        {"/docs/media", G::Refused},                     // folders are never served
        {"/docs/missing.png", G::Refused},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(source.resolve(base + QString::fromUtf8(c.path)).grant, c.grant) << c.path;
    }
    EXPECT_EQ(source.resolve(QStringLiteral("docs/notes.md")).grant, G::Refused); // relative paths
    EXPECT_EQ(source.resolve(base + "/docs/media/1/../1/pic.png").canonicalPath,
              QFileInfo(base + "/docs/media/1/pic.png").canonicalFilePath());
}

TEST(WebMediaSnifferTest, TellsImagesAndMediaFromOtherFilesByTheirBytes)
{
    const struct {
        QByteArray head;
        bool media;
    } cases[] = {
        {WebTest::pngBytes(1, 1), true},
        {QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), true},
        {"GIF89a\x01\x00", true},
        {QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), true},
        {"<?xml version=\"1.0\"?>\n<!-- drawn -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true},
        {QByteArray("\x00\x00\x00\x18" "ftypmp42", 12), true},
        {QByteArray("\x1A\x45\xDF\xA3\x01", 5), true},
        {QByteArray("OggS\x00\x02", 6), true},
        {QByteArray("ID3\x03\x00\x00", 6), true},
        {QByteArray("BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00", 18), true},
        {"# Notes\nplain text", false},
        {"<!DOCTYPE html><html><svg></svg></html>", false},
        {"BMW drivers are welcome here", false},
        {"ID3 tags explained", false},
        {QByteArray("\xFF\xFEh\x00i\x00", 6), false},  // UTF-16 text
        {"{\"svg\": true}", false},
        {"<svgfoo/>", false},
        {"", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WebMediaSniffer::isImageOrMedia(c.head), c.media) << c.head.left(24).toStdString();
    }
}

TEST(WebMediaSnifferTest, ImagesOnlyLeaveOutAudioVideoAndText)
{
    const struct {
        QByteArray head;
        bool image;
    } cases[] = {
        {WebTest::pngBytes(1, 1), true},
        {QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), true},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true},
        {QByteArray("\x00\x00\x00\x1C" "ftypavif", 12), true},
        {QByteArray("\x00\x00\x00\x18" "ftypheic", 12), true},
        {QByteArray("\x00\x00\x00\x18" "ftypmp42", 12), false},
        {QByteArray("RIFF\x10\x00\x00\x00WAVEfmt ", 16), false},
        {QByteArray("OggS\x00\x02", 6), false},
        {"# Notes\nplain text", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WebMediaSniffer::isImage(c.head), c.image) << c.head.left(24).toStdString();
    }
}

TEST(WebPagePolicyTest, PutsTheSecurityPolicyFirstInTheHead)
{
    const QString meta = QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"%1\">")
                             .arg(WebPage::contentSecurityPolicy());
    const struct {
        const char *html;
        const char *expected; // @ marks where the policy goes
    } cases[] = {
        {"<!DOCTYPE html><html>\n<head>\n<meta charset=\"utf-8\"><title>t</title></head><body><header>x</header></body></html>",
         "<!DOCTYPE html><html>\n<head>@\n<meta charset=\"utf-8\"><title>t</title></head><body><header>x</header></body></html>"},
        {"<HTML><HEAD lang=\"en\"><TITLE></TITLE></HEAD></HTML>", "<HTML><HEAD lang=\"en\">@<TITLE></TITLE></HEAD></HTML>"},
        {"<html><body><header>x</header><p>&lt;head&gt;</p></body></html>", "<html>@<body><header>x</header><p>&lt;head&gt;</p></body></html>"},
        {"<!doctype html><p>text</p>", "<!doctype html>@<p>text</p>"},
        {"<p>fragment</p>", "@<p>fragment</p>"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WebPage::withContentSecurityPolicy(QString::fromUtf8(c.html)),
                  QString::fromUtf8(c.expected).replace(QLatin1Char('@'), meta))
            << c.html;
    }
    const QString policy = WebPage::contentSecurityPolicy();
    EXPECT_TRUE(policy.contains(QLatin1String("connect-src 'self';")));
    EXPECT_TRUE(policy.contains(QLatin1String("script-src 'self' 'unsafe-inline' 'unsafe-eval';")));
}

} // namespace
