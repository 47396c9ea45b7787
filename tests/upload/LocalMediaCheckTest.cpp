#include "tests/support/TestSupport.h"

#include "upload/KPLLocalMediaCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QByteArray kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

} // namespace

TEST(LocalMediaCheck, OnlyFilesInsideTheRootsLeaveAndImagesMustBeImages)
{
    const QString home = VornTest::homePath();
    const QString root = home + QStringLiteral("/lib/docs");
    ASSERT_TRUE(VornTest::writeFile(root + QStringLiteral("/media/1/pic.png"), kPng));
    ASSERT_TRUE(VornTest::writeFile(root + QStringLiteral("/media/1/notes.txt"), "text"));
    ASSERT_TRUE(VornTest::writeFile(home + QStringLiteral("/lib/mainlib.db"), kPng)); // image bytes, outside docs
    ASSERT_TRUE(VornTest::writeFile(home + QStringLiteral("/secret.png"), kPng));
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/secret.png"), root + QStringLiteral("/media/1/link.png")));
    ASSERT_TRUE(VornTest::writeFile(home + QStringLiteral("/extra/inline.png"), kPng));

    const QStringList roots{root};
    const struct {
        QString path;
        bool mustBeImage;
        bool allowed;
    } cases[] = {
        {root + QStringLiteral("/media/1/pic.png"), true, true},
        {root + QStringLiteral("/media/1/../1/pic.png"), true, true},      // ".." that stays inside
        {root + QStringLiteral("/media/1/notes.txt"), true, false},        // not an image
        {root + QStringLiteral("/media/1/notes.txt"), false, true},        // an attachment may be any file
        {root + QStringLiteral("/../mainlib.db"), false, false},           // climbs out
        {root + QStringLiteral("/media/1/link.png"), true, false},         // a link to a file outside
        {home + QStringLiteral("/secret.png"), true, false},
        {root + QStringLiteral("/media/1"), false, false},                 // a folder
        {root + QStringLiteral("/media/1/missing.png"), true, false},
        {QString(), true, false},
    };
    for (const auto &c : cases) {
        const QString allowed = KPLLocalMediaCheck::allowedFile(c.path, roots, c.mustBeImage);
        EXPECT_EQ(!allowed.isEmpty(), c.allowed) << c.path.toStdString();
        if (c.allowed) {
            EXPECT_EQ(allowed, QFileInfo(c.path).canonicalFilePath());
        }
    }
    // An extra root the caller passes admits its files too; a missing root admits nothing.
    EXPECT_TRUE(KPLLocalMediaCheck::allowedFile(home + QStringLiteral("/extra/inline.png"), roots, true).isEmpty());
    EXPECT_FALSE(KPLLocalMediaCheck::allowedFile(home + QStringLiteral("/extra/inline.png"),
                                                 {root, home + QStringLiteral("/extra")}, true).isEmpty());
    EXPECT_TRUE(KPLLocalMediaCheck::allowedFile(root + QStringLiteral("/media/1/pic.png"),
                                                {home + QStringLiteral("/nowhere")}, true).isEmpty());
}
