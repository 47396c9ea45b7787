#include "tests/editor/EditorTestSupport.h"

#include "core/MyPreferences.h"

#include <QDir>
#include <QFile>

namespace {

struct LinkFixture : ViewFixture {
    RecordingOpener opener;
    QString folder; // the document's folder

    // A document in its own folder, among files links may point at.
    void openInFolder(const QString &text)
    {
        folder = VornTest::homePath() + QStringLiteral("/notes");
        for (const char *file : {"media/a.png", "other.md", "run.desktop", "tool.sh"}) {
            ASSERT_TRUE(VornTest::writeFile(folder + QLatin1Char('/') + QString::fromLatin1(file), "x"));
        }
        ASSERT_TRUE(VornTest::writeFile(VornTest::homePath() + QStringLiteral("/outside.png"), "x"));
        const QString path = folder + QStringLiteral("/note.md");
        ASSERT_TRUE(VornTest::writeFile(path, text.toUtf8()));
        open(QString());
        QString error;
        ASSERT_TRUE(doc->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), &error)) << error.toStdString();
        QApplication::processEvents();
    }
    void link(int at, int length, const QString &value)
    {
        store()->setAttributes(TextAttributes().setLink(value), at, length);
    }
};

TEST_F(LinkFixture, ClickingATaskBoxTicksAndUnticksIt)
{
    openInFolder(QStringLiteral("- [ ] task\n[X] shouting"));
    view->setSelectedRange(TextRange{0, 0});
    link(2, 3, QStringLiteral("[ ]"));
    click(3);
    EXPECT_EQ(text(), QStringLiteral("- [x] task\n[X] shouting"));
    click(3);
    EXPECT_EQ(text(), QStringLiteral("- [ ] task\n[X] shouting"));
    // An upper-case X is no task box.
    link(11, 3, QStringLiteral("[X]"));
    click(12);
    EXPECT_EQ(text(), QStringLiteral("- [ ] task\n[X] shouting"));
    EXPECT_TRUE(opener.done.isEmpty());
    // Clicking a link leaves the caret where it was.
    EXPECT_EQ(view->selectedRange(), (TextRange{0, 0}));
}

TEST_F(LinkFixture, ABoxWhoseLinkIsNotThreeCharactersLongStaysAsItIs)
{
    openInFolder(QStringLiteral("- [ ] task"));
    link(2, 4, QStringLiteral("[ ]"));
    click(3);
    EXPECT_EQ(text(), QStringLiteral("- [ ] task"));
}

TEST_F(LinkFixture, ControlClickOnlyMovesTheCaretWhenLinksAreClickable)
{
    openInFolder(QStringLiteral("see https://example.org/page now"));
    link(4, 24, QStringLiteral("https://example.org/page"));
    MyPreferences::sharedInstance()->setIsMakeLinksClickableInEditor(true);
    click(10, Qt::ControlModifier);
    EXPECT_TRUE(opener.done.isEmpty());
    EXPECT_EQ(view->selectedRange(), (TextRange{10, 0}));

    MyPreferences::sharedInstance()->setIsMakeLinksClickableInEditor(false);
    click(10, Qt::ControlModifier);
    EXPECT_EQ(opener.done, QStringList{QStringLiteral("open https://example.org/page")});
}

TEST_F(LinkFixture, LinksAreFollowedInsideTheDocumentsFolderOnly)
{
    openInFolder(QStringLiteral("0123456789"));
    const QString canonical = QDir(folder).canonicalPath();
    struct Case {
        const char *link;
        QString expected; // empty: nothing happens
    };
    const Case cases[] = {
        {"media/a.png", QStringLiteral("reveal ") + canonical + QStringLiteral("/media/a.png")},
        {"media%2Fa.png", QStringLiteral("reveal ") + canonical + QStringLiteral("/media/a.png")},
        {"run.desktop", QStringLiteral("reveal ") + canonical + QStringLiteral("/run.desktop")},
        {"other.md#part", QStringLiteral("open file://") + canonical + QStringLiteral("/other.md")},
        {"../outside.png", QString()},
        {"cwd-only.png", QString()},
        {"https://example.org/x \"A title\"", QStringLiteral("open https://example.org/x")},
        {"mailto:me@example.org", QStringLiteral("open mailto:me@example.org")},
        {"vornlib://123456", QStringLiteral("app vornlib://123456")},
        {"ftp://example.org/f", QStringLiteral("ask ftp://example.org/f")},
        {"file:///etc/hostname", QString()},
    };
    // A file of that name in the working folder is never what a link means.
    ASSERT_TRUE(VornTest::writeFile(VornTest::homePath() + QStringLiteral("/cwd/cwd-only.png"), "x"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(VornTest::homePath() + QStringLiteral("/cwd"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        opener.done.clear();
        link(2, 3, QString::fromUtf8(c.link));
        click(3);
        EXPECT_EQ(opener.done, c.expected.isEmpty() ? QStringList() : QStringList{c.expected});
    }
    QDir::setCurrent(previous);
    EXPECT_EQ(text(), QStringLiteral("0123456789"));
}

TEST_F(LinkFixture, AnExistingDocumentOpensAsATabOfAnExternalFoldersWindow)
{
    openInFolder(QStringLiteral("0123456789"));
    controller.external = true;
    link(2, 3, QStringLiteral("other.md"));
    click(3);
    EXPECT_TRUE(opener.done.isEmpty());
    EXPECT_EQ(controller.tabs, QStringList{QStringLiteral("0 %1/other.md 0 1").arg(QDir(folder).canonicalPath())});
}

TEST_F(LinkFixture, DraggingFromALinkSelectsText)
{
    openInFolder(QStringLiteral("0123456789 and more"));
    link(2, 5, QStringLiteral("other.md"));
    const QPoint from = characterCentre(3);
    const QPoint to = characterCentre(12);
    QMouseEvent press(QEvent::MouseButtonPress, from, view->viewport()->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent move(QEvent::MouseMove, to, view->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, view->viewport()->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
    EXPECT_TRUE(opener.done.isEmpty());
    EXPECT_GT(view->selectedRange().length, 5);
}

} // namespace
