#include "platform/UrlOpener.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

struct OpenerFixture : ::testing::Test {
    QString root;
    void SetUp() override
    {
        root = VornTest::homePath() + QStringLiteral("/docs");
        for (const char *name : {"a.png", "notes/b.md", "launch.desktop", "script.sh", "data.bin"}) {
            ASSERT_TRUE(VornTest::writeFile(root + QLatin1Char('/') + QString::fromLatin1(name), "plain"));
        }
        ASSERT_TRUE(VornTest::writeFile(root + QStringLiteral("/program"), "\x7f" "ELF\x02\x01\x01"));
        QFile::setPermissions(root + QStringLiteral("/program"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(VornTest::writeFile(VornTest::homePath() + QStringLiteral("/secret.txt"), "x"));
        ASSERT_TRUE(QFile::link(VornTest::homePath() + QStringLiteral("/secret.txt"), root + QStringLiteral("/escape.txt")));
        root = QDir(root).canonicalPath();
    }
    QString describe(const QString &link) { return UrlOpener::decideLink(link, root).description(); }
};

TEST_F(OpenerFixture, EachKindOfLinkHasItsRule)
{
    struct Case {
        const char *link;
        QString expected;
    };
    const Case cases[] = {
        {"https://example.org/a?b=c", QStringLiteral("open https://example.org/a?b=c")},
        {"HTTP://example.org", QStringLiteral("open http://example.org")},
        {"mailto:someone@example.org", QStringLiteral("open mailto:someone@example.org")},
        {"vornlib://123456", QStringLiteral("open vornlib://123456")},
        {"a.png", QStringLiteral("open file://%1/a.png")},
        {"notes/b.md#heading", QStringLiteral("open file://%1/notes/b.md")},
        {"notes/../a.png", QStringLiteral("open file://%1/a.png")},
        {"launch.desktop", QStringLiteral("reveal %1/launch.desktop")},
        {"script.sh", QStringLiteral("reveal %1/script.sh")},
        {"program", QStringLiteral("reveal %1/program")},
        {"notes", QStringLiteral("open file://%1/notes")},
        {"missing.png", QString()},
        {"../secret.txt", QString()},
        {"escape.txt", QString()}, // a link inside that leads outside
        {"#top", QString()},
        {"ssh://host/path", QStringLiteral("ask ssh://host/path")},
        {"javascript:alert(1)", QStringLiteral("ask javascript:alert(1)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        const QString expected = c.expected.contains(QLatin1String("%1")) ? c.expected.arg(root) : c.expected;
        EXPECT_EQ(describe(QString::fromLatin1(c.link)), expected);
    }
}

TEST_F(OpenerFixture, FileAddressesFollowTheSameRulesAsRelativePaths)
{
    EXPECT_EQ(UrlOpener::decide(QUrl::fromLocalFile(root + QStringLiteral("/a.png")), root).description(),
              QStringLiteral("open file://%1/a.png").arg(root));
    EXPECT_EQ(UrlOpener::decide(QUrl::fromLocalFile(root + QStringLiteral("/script.sh")), root).action,
              UrlOpener::Action::Reveal);
    EXPECT_EQ(UrlOpener::decide(QUrl::fromLocalFile(VornTest::homePath() + QStringLiteral("/secret.txt")), root).action,
              UrlOpener::Action::None);
    EXPECT_EQ(UrlOpener::decide(QUrl(QStringLiteral("file://server/share/a.png")), root).action,
              UrlOpener::Action::None);
    // Without a document folder, no local file is followed and relative links mean nothing.
    EXPECT_EQ(UrlOpener::decide(QUrl::fromLocalFile(root + QStringLiteral("/a.png")), QString()).action,
              UrlOpener::Action::None);
    EXPECT_EQ(UrlOpener::decideLink(QStringLiteral("a.png"), QString()).action, UrlOpener::Action::None);
    EXPECT_EQ(UrlOpener::decideLink(QStringLiteral("a.png"), QStringLiteral("docs")).action, UrlOpener::Action::None);
}

TEST_F(OpenerFixture, TheBackendCarriesDecisionsOutAndAsksBeforeUnknownSchemes)
{
    QStringList done;
    bool agree = false;
    UrlOpener::Backend b;
    b.openExternally = [&](const QUrl &url) {
        done << QStringLiteral("open ") + url.toString();
        return true;
    };
    b.reveal = [&](const QString &path) {
        done << QStringLiteral("reveal ") + path;
        return true;
    };
    b.handToApplication = [&](const QString &link) {
        done << QStringLiteral("app ") + link;
        return true;
    };
    b.ask = [&](const QUrl &url, QWidget *) {
        done << QStringLiteral("ask ") + url.toString();
        return agree;
    };
    UrlOpener::setBackend(b);
    EXPECT_FALSE(UrlOpener::perform(UrlOpener::decideLink(QStringLiteral("ftp://example.org/f"), root)));
    agree = true;
    EXPECT_TRUE(UrlOpener::perform(UrlOpener::decideLink(QStringLiteral("ftp://example.org/f"), root)));
    EXPECT_TRUE(UrlOpener::perform(UrlOpener::decideLink(QStringLiteral("vornlib://123456"), root)));
    EXPECT_TRUE(UrlOpener::perform(UrlOpener::decideLink(QStringLiteral("script.sh"), root)));
    EXPECT_FALSE(UrlOpener::perform(UrlOpener::decideLink(QStringLiteral("../secret.txt"), root)));
    UrlOpener::resetBackend();
    EXPECT_EQ(done, (QStringList{QStringLiteral("ask ftp://example.org/f"), QStringLiteral("ask ftp://example.org/f"),
                                 QStringLiteral("open ftp://example.org/f"), QStringLiteral("app vornlib://123456"),
                                 QStringLiteral("reveal ") + root + QStringLiteral("/script.sh")}));
}

} // namespace
