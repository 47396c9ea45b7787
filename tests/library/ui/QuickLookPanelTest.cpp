#include "library/KPLQuickLookPanel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

void pressKey(QWidget *widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

class FileListSource : public KPLQuickLookPanelDataSource
{
public:
    explicit FileListSource(QStringList paths, int startIndex = -1)
        : paths(std::move(paths)), startIndex(startIndex) {}

    int numberOfPreviewItemsInPreviewPanel(KPLQuickLookPanel *) override { return int(paths.size()); }
    QUrl previewPanelPreviewItemAtIndex(KPLQuickLookPanel *, int index) override
    {
        return QUrl::fromLocalFile(paths.at(index));
    }
    void beginPreviewPanelControl(KPLQuickLookPanel *panel) override
    {
        ++begun;
        if (startIndex >= 0)
            panel->setCurrentPreviewItemIndex(startIndex);
    }
    void endPreviewPanelControl(KPLQuickLookPanel *) override { ++ended; }

    QStringList paths;
    int startIndex;
    int begun = 0;
    int ended = 0;
};

class QuickLookPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(path("photo.png")));
        {
            QPdfWriter writer(path("paper.pdf"));
            QPainter painter(&writer);
            painter.drawText(100, 100, QStringLiteral("page one"));
        }
        write("notes.txt", "plain words\n");
        write("data.bin", QByteArray("\x00\x01\x02\xff\xfe", 5));
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
    }
    void TearDown() override
    {
        KPLQuickLookPanel::sharedPreviewPanel()->close();
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir;
};

TEST_F(QuickLookPanelTest, ShowsEachKindOfFileItsOwnWay)
{
    const struct { const char *name; const char *kind; } cases[] = {
        {"photo.png", "image"}, {"paper.pdf", "pdf"}, {"notes.txt", "text"},
        {"data.bin", "icon"},   {"folder", "icon"},   {"gone.png", "icon"},
    };
    QStringList paths;
    for (const auto &c : cases)
        paths << path(QString::fromLatin1(c.name));
    FileListSource source(paths);
    KPLQuickLookPanel *panel = KPLQuickLookPanel::sharedPreviewPanel();
    panel->showForDataSource(&source);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        panel->setCurrentPreviewItemIndex(i);
        EXPECT_EQ(panel->currentPreviewItemURL().toLocalFile(), paths.at(i));
        EXPECT_EQ(panel->currentPreviewKind(), QString::fromLatin1(cases[i].kind)) << cases[i].name;
    }
}

TEST_F(QuickLookPanelTest, OpensOnTheSourcesChoiceAndArrowKeysStopAtTheEnds)
{
    FileListSource source({path("photo.png"), path("paper.pdf"), path("notes.txt")}, 1);
    KPLQuickLookPanel *panel = KPLQuickLookPanel::sharedPreviewPanel();
    panel->showForDataSource(&source);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(source.begun, 1);
    EXPECT_EQ(panel->numberOfItems(), 3);
    EXPECT_EQ(panel->currentPreviewItemIndex(), 1);

    pressKey(panel, Qt::Key_Right);
    pressKey(panel, Qt::Key_Right);
    EXPECT_EQ(panel->currentPreviewItemIndex(), 2);
    pressKey(panel, Qt::Key_Up);
    pressKey(panel, Qt::Key_Left);
    pressKey(panel, Qt::Key_Left);
    EXPECT_EQ(panel->currentPreviewItemIndex(), 0);

    pressKey(panel, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(source.ended, 1);
    EXPECT_EQ(panel->dataSource(), nullptr);
}

TEST_F(QuickLookPanelTest, ANewSourceEndsTheOldOnesControlAndAGoneSourceClosesThePanel)
{
    FileListSource first({path("photo.png")});
    KPLQuickLookPanel *panel = KPLQuickLookPanel::sharedPreviewPanel();
    panel->showForDataSource(&first);
    {
        FileListSource second({path("notes.txt"), path("paper.pdf")});
        panel->showForDataSource(&second);
        EXPECT_EQ(first.ended, 1);
        EXPECT_EQ(panel->currentPreviewItemIndex(), 0);
        EXPECT_EQ(panel->currentPreviewItemURL().toLocalFile(), path("notes.txt"));
    }
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->dataSource(), nullptr);
    EXPECT_TRUE(panel->currentPreviewItemURL().isEmpty());

    FileListSource empty({});
    panel->showForDataSource(&empty);
    EXPECT_EQ(panel->currentPreviewItemIndex(), -1);
    EXPECT_EQ(panel->currentPreviewKind(), QStringLiteral("icon"));
}

} // namespace
