/*
 * Checks the section that lists a document's media folder: the listing itself, thumbnails, copied
 * paths and links, and moving files to the trash. Each test works on real files in docs/media
 * under a library folder in the test home; list() reads that folder and waits for the thumbnails
 * before a test looks at the rows. Height changes and highlight requests are caught as
 * notifications, and alerts go to a recording presenter. Several tests place a symbolic link to a
 * folder or file outside the library, to show that such entries are listed but not read, copied or
 * trashed.
 */
#include "app/SharedServices.h"
#include "library/KPLDocumentInfoViewController.h"
#include "library/KPLDocumentMediaInfoViewController.h"
#include "library/KPLLibraryMediaItem.h"

#include "editor/KPLEditorViewController.h"
#include "tests/support/TestSupport.h"
#include "tests/kit/AppDelegateHolder.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <unistd.h>

namespace {

constexpr qint64 kMediaDoc = 17000000000001;

using Alerts = RecordingAlertPresenter;

// Collects the notifications of one name for as long as it lives, so a count covers only what is
// posted after its construction. The callback holds this object's address, which is why the
// destructor has to remove the observer.
struct MediaPosted : QObject {
    QList<Notification> seen;
    MediaPosted(const QString &name, const QObject *object)
    {
        NotificationCenter::defaultCenter().addObserver(this, name, object,
                                                        [this](const Notification &n) { seen << n; });
    }
    ~MediaPosted() override { NotificationCenter::defaultCenter().removeObserver(this); }
};

// A JPEG of the given size whose orientation tag says "turn 90 degrees clockwise" (6).
QByteArray jpegWithOrientation6(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    // The explicit lengths keep the zero bytes, at which a plain C string would end.
    const QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray("MM\0*\0\0\0\x08", 8) + QByteArray("\0\x01", 2)
                            + QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12) + QByteArray(4, '\0');
    QByteArray segment("\xFF\xE1", 2);
    // The length field counts its own two bytes too and is written high byte first: 32 bytes of
    // data give 34, stored as 0 and 34.
    const int length = int(exif.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(exif);
    // The segment goes directly after the two bytes that start every JPEG; the rest of the picture
    // follows unchanged.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Runs the event loop until the condition holds, which lets queued results arrive. The condition
// is tested first, so one that already holds returns at once; after 20 seconds the answer is
// false. Each round waits at most 20 milliseconds, so a condition that changes without an event is
// noticed too.
bool waitUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(std::chrono::seconds{20});
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

class MediaSection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lib = VornTest::homePath() + QStringLiteral("/media-lib");
        media = lib + QStringLiteral("/docs/media/%1").arg(kMediaDoc);
        ASSERT_TRUE(QDir().mkpath(media));
        app.make();
        alerts = std::make_shared<Alerts>();
        // The application is made first because the presenter is set on its services. The fixture
        // keeps a share of the presenter, so tests can read what was reported.
        app.owners().services->setAlertPresenter(alerts);
    }
    void TearDown() override
    {
        QDir(lib).removeRecursively();
        QDir(VornTest::homePath() + QStringLiteral("/outside")).removeRecursively();
    }
    void write(const QString &name, const QByteArray &bytes)
    {
        ASSERT_TRUE(VornTest::writeFile(media + QLatin1Char('/') + name, bytes));
    }
    // Lists the folder and waits for its thumbnails.
    void list(KPLDocumentMediaInfoViewController &section)
    {
        section.setupDataWithLibURL(QUrl::fromLocalFile(lib), kMediaDoc);
        // The rows exist once the setup call returns, but their thumbnails may still be pending. A
        // failed ASSERT here leaves only this helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return section.pendingThumbnails() == 0; }));
    }
    const KPLLibraryMediaItem *find(const KPLDocumentMediaInfoViewController &section, const QString &name)
    {
        for (const KPLLibraryMediaItem &item : section.mediaFileListsArray()) {
            if (item.fileName == name) {
                return &item;
            }
        }
        return nullptr;
    }
    // Rows follow the file number, which a test can't foresee, so a row is looked up by name
    // before it is used. The answer is -1 for a name that isn't listed.
    int rowOf(const KPLDocumentMediaInfoViewController &section, const QString &name)
    {
        const auto &items = section.mediaFileListsArray();
        for (int row = 0; row < items.size(); ++row) {
            if (items[row].fileName == name) {
                return row;
            }
        }
        return -1;
    }

    QString lib;
    QString media;
    AppDelegateHolder app;
    std::shared_ptr<Alerts> alerts;
};

TEST_F(MediaSection, ListsEveryEntryByFileNumberAndAsksForItsHeight)
{
    KPLDocumentMediaInfoViewController section;
    // The next id has no folder on disk, so the list is empty and only the base height of 30 is
    // left.
    section.setupDataWithLibURL(QUrl::fromLocalFile(lib), kMediaDoc + 1);
    EXPECT_TRUE(section.mediaFileListsArray().isEmpty()) << "no media folder";
    EXPECT_EQ(section.viewContentHeight(), 30);

    write(QStringLiteral("b.png"), pngBytes(4, 4));
    write(QStringLiteral(".hidden"), "x");
    ASSERT_TRUE(QDir().mkpath(media + QStringLiteral("/sub")));
    // Registered after the first setup call, so the single notification expected below belongs to
    // the listing of three entries alone.
    MediaPosted heights(kKPLLibraryInfoPanelHeightDidChangedNotification, &section);
    list(section);
    EXPECT_EQ(heights.seen.size(), 1);
    ASSERT_EQ(section.mediaFileListsArray().size(), 3);
    // Hidden files and folders take a row like any other: 3 * 70 + 30 = 240.
    EXPECT_EQ(section.viewContentHeight(), 240);
    quint64 previous = 0;
    for (const KPLLibraryMediaItem &item : section.mediaFileListsArray()) {
        ASSERT_TRUE(item.systemFileNumber.has_value());
        // Strictly rising numbers also rule out an entry that is listed twice.
        EXPECT_LT(previous, *item.systemFileNumber) << "listed by file number";
        previous = *item.systemFileNumber;
    }
    EXPECT_TRUE(find(section, QStringLiteral("b.png"))->isPicture);
    EXPECT_FALSE(find(section, QStringLiteral("b.png"))->displayImage.isNull());
    EXPECT_EQ(*find(section, QStringLiteral(".hidden"))->fileSize, 1);
    EXPECT_FALSE(find(section, QStringLiteral(".hidden"))->isPicture);
    EXPECT_TRUE(find(section, QStringLiteral("sub"))->displayImage.isNull()) << "a folder shows its icon";
    EXPECT_EQ(find(section, QStringLiteral("b.png"))->description(),
              QStringLiteral("{fileName:b.png,realPath:%1/b.png}").arg(media));
}

TEST_F(MediaSection, ThumbnailsStandUprightAndOnlyFilesOfTheFolderAreRead)
{
    const QString outside = VornTest::homePath() + QStringLiteral("/outside");
    ASSERT_TRUE(VornTest::writeFile(outside + QStringLiteral("/secret.png"), pngBytes(30, 30)));
    write(QStringLiteral("turned.jpg"), jpegWithOrientation6(200, 100));
    write(QStringLiteral("small.png"), pngBytes(40, 20));
    write(QStringLiteral("broken.png"), "not a picture");
    // The link leads to a valid 30 by 30 picture, so a thumbnail of that size would show that the
    // link had been followed.
    ASSERT_EQ(::symlink(QFile::encodeName(outside + QStringLiteral("/secret.png")).constData(),
                        QFile::encodeName(media + QStringLiteral("/link.png")).constData()),
              0);
    KPLDocumentMediaInfoViewController section;
    list(section);
    const struct {
        const char *name;
        QSize thumb; // invalid: the file icon
    } cases[] = {
        {"turned.jpg", QSize(45, 90)},
        {"small.png", QSize(40, 20)},
        {"broken.png", QSize()},
        {"link.png", QSize()},
    };
    for (const auto &c : cases) {
        const KPLLibraryMediaItem *item = find(section, QString::fromLatin1(c.name));
        ASSERT_TRUE(item) << c.name;
        EXPECT_TRUE(item->isPicture) << c.name;
        // A null QImage reports a size of 0 by 0 while a default QSize is -1 by -1, so the icon
        // case is mapped by hand.
        EXPECT_EQ(item->displayImage.isNull() ? QSize() : item->displayImage.size(), c.thumb) << c.name;
    }
    EXPECT_FALSE(find(section, QStringLiteral("link.png"))->isReadable);
}

TEST_F(MediaSection, CopiedPathsAndLinksSurviveAnyName)
{
    const struct {
        const char *name;
        bool picture;
        const char *path;
        const char *markdown;
    } cases[] = {
        {"my photo.png", true, "media/7/my photo.png", "![my photo](media/7/my%20photo.png)"},
        {"notes", false, "media/7/notes", "[notes](media/7/notes)"},
        {"report.v2.pdf", false, "media/7/report.v2.pdf", "[report.v2](media/7/report.v2.pdf)"},
        {"a(b)]\\[c.png", true, "media/7/a(b)]\\[c.png", "![a(b)\\]\\\\\\[c](media/7/a%28b%29%5D%5C%5Bc.png)"},
        {"caf\xc3\xa9.jpg", true, "media/7/caf\xc3\xa9.jpg", "![caf\xc3\xa9](media/7/caf%C3%A9.jpg)"},
        {"%41b.png", true, "media/7/Ab.png", "![%41b](media/7/%2541b.png)"},
        {"50%.png", true, "media/7/50%.png", "![50%](media/7/50%25.png)"},
    };
    // In the Markdown form the label loses only the last extension and gets backslashes before
    // brackets and backslashes, while the target is percent-encoded as UTF-8. A picture has the
    // leading exclamation mark, so report.v2.pdf becomes a plain link labelled report.v2.
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(KPLDocumentMediaInfoViewController::pathCopyText(7, name), QString::fromUtf8(c.path)) << c.name;
        EXPECT_EQ(KPLDocumentMediaInfoViewController::markdownCopyText(7, name, c.picture), QString::fromUtf8(c.markdown))
            << c.name;
    }

    write(QStringLiteral("my photo.png"), pngBytes(4, 4));
    KPLDocumentMediaInfoViewController section;
    list(section);
    ASSERT_TRUE(section.mediaPathMarkdownCopy(0));
    // Both copy calls write to the one clipboard, so each result is read before the next call
    // replaces it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("![my photo](media/%1/my%20photo.png)").arg(kMediaDoc));
    ASSERT_TRUE(section.mediaPathCopy(0));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("media/%1/my photo.png").arg(kMediaDoc));
}

TEST_F(MediaSection, TrashTakesTheRowOnlyWhenTheFileLeft)
{
    write(QStringLiteral("a.txt"), "a");
    write(QStringLiteral("b.txt"), "b");
    KPLDocumentMediaInfoViewController section;
    list(section);
    MediaPosted highlight(kKPLHighlightDocumentNowNotification, nullptr);
    MediaPosted heights(kKPLLibraryInfoPanelHeightDidChangedNotification, &section);
    ASSERT_TRUE(section.mediaPathDelete(rowOf(section, QStringLiteral("a.txt"))));
    // One row is left: 70 + 30 = 100.
    EXPECT_EQ(section.viewContentHeight(), 100);
    EXPECT_FALSE(QFileInfo::exists(media + QStringLiteral("/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(VornTest::homePath() + QStringLiteral("/.local/share/Trash/files/a.txt")));
    EXPECT_EQ(heights.seen.size(), 1);
    ASSERT_EQ(highlight.seen.size(), 1);
    EXPECT_EQ(highlight.seen[0].userInfo.value(QStringLiteral("url")).toUrl(),
              QUrl::fromLocalFile(lib + QStringLiteral("/docs/%1.md").arg(kMediaDoc)));

    // A trash that can't be made: the file and its row stay, and the user learns why.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const QString data = VornTest::homePath() + QStringLiteral("/no-trash");
    // A plain file stands where the Trash folder would go, so no folder can be created there and
    // the move has to fail.
    ASSERT_TRUE(VornTest::writeFile(data + QStringLiteral("/Trash"), "a file"));
    qputenv("XDG_DATA_HOME", data.toUtf8());
    EXPECT_FALSE(section.mediaPathDelete(rowOf(section, QStringLiteral("b.txt"))));
    // Put back before the fatal assertion further down, so that a failure there can't leave later
    // tests with the altered trash location.
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_EQ(section.viewContentHeight(), 100);
    EXPECT_TRUE(QFileInfo::exists(media + QStringLiteral("/b.txt")));
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_TRUE(alerts->texts(QStringLiteral(" | "))[0].startsWith(QStringLiteral("Error: | b.txt"))) << alerts->texts(QStringLiteral(" | "))[0].toStdString();
    // Still the one from the first deletion: a failed one asks for no highlight.
    EXPECT_EQ(highlight.seen.size(), 1);
}

TEST_F(MediaSection, AMediaFolderLinkedOutOfTheLibraryIsListedButNeverActedOn)
{
    const QString outside = VornTest::homePath() + QStringLiteral("/outside");
    ASSERT_TRUE(VornTest::writeFile(outside + QStringLiteral("/photo.png"), pngBytes(8, 8)));
    // The real folder has to go first, since symlink() fails when its target name already exists.
    QDir(media).removeRecursively();
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(media).constData()), 0);
    KPLDocumentMediaInfoViewController section;
    list(section);
    ASSERT_EQ(section.mediaFileListsArray().size(), 1);
    EXPECT_TRUE(section.mediaFileListsArray()[0].displayImage.isNull());
    // Row 0 exists, so a refusal here comes from where the folder leads and not from a bad row
    // number.
    EXPECT_FALSE(section.mediaPathCopy(0));
    EXPECT_FALSE(section.mediaPathDelete(0));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/photo.png")));
}

} // namespace
