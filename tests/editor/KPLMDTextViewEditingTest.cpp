#include "tests/editor/EditorTestSupport.h"

#include "core/MyPreferences.h"

#include <QAction>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

namespace {

struct ChangeCounter : QObject {
    int changes = 0;
    explicit ChangeCounter(KPLMDTextView *view)
    {
        connect(view, &KPLMDTextView::textDidChange, this, [this] { ++changes; });
    }
};

TEST_F(ViewFixture, InsertionsAreOneUndoStepEachAndSignalTheChange)
{
    open(QStringLiteral("hello world"));
    ChangeCounter counter(view);

    view->setSelectedRange(TextRange{0, 5});
    view->insertText(QStringLiteral("goodbye"));
    EXPECT_EQ(text(), QStringLiteral("goodbye world"));
    EXPECT_EQ(view->textDidChangeOldSelectedRange(), (TextRange{0, 5}));
    EXPECT_EQ(counter.changes, 1);

    view->setSelectedRange(TextRange{0, 0});
    view->replaceText(QStringLiteral("earth"), TextRange{8, 5});
    EXPECT_EQ(text(), QStringLiteral("goodbye earth"));
    EXPECT_EQ(counter.changes, 2);
    view->replaceText(QStringLiteral("E"), TextRange{8, 1}); // same length, still a change
    EXPECT_EQ(counter.changes, 3);

    // Each was one step.
    view->undo(nullptr);
    EXPECT_EQ(text(), QStringLiteral("goodbye earth"));
    view->undo(nullptr);
    EXPECT_EQ(text(), QStringLiteral("goodbye world"));
    view->undo(nullptr);
    EXPECT_EQ(text(), QStringLiteral("hello world"));
    EXPECT_EQ(counter.changes, 6);

    // Edits that do not come through the view signal nothing.
    QTextCursor(doc->textStorage()).insertText(QStringLiteral(">"));
    EXPECT_EQ(counter.changes, 6);
}

TEST_F(ViewFixture, AppendingGoesToTheEndAndNothingAppendsNothing)
{
    open(QStringLiteral("abc"));
    ChangeCounter counter(view);
    const int steps = doc->textStorage()->availableUndoSteps();
    view->setSelectedRange(TextRange{1, 1});

    view->kpl_insertText(QString());
    EXPECT_EQ(text(), QStringLiteral("abc"));
    EXPECT_EQ(doc->textStorage()->availableUndoSteps(), steps);
    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(view->textDidChangeOldSelectedRange(), (TextRange{1, 1}));

    view->kpl_insertText(QStringLiteral("Z\nline"));
    EXPECT_EQ(text(), QStringLiteral("abcZ\nline"));
    EXPECT_EQ(counter.changes, 1);
    view->undo(nullptr);
    EXPECT_EQ(text(), QStringLiteral("abc"));
}

TEST_F(ViewFixture, AReadOnlyViewRefusesReplacements)
{
    open(QStringLiteral("fixed"));
    view->setReadOnly(true);
    view->replaceText(QStringLiteral("x"), TextRange{0, 1});
    view->kpl_insertText(QStringLiteral("x"));
    EXPECT_EQ(text(), QStringLiteral("fixed"));
}

TEST_F(ViewFixture, TypedKeysInsertAndUndoAsQtMergesThem)
{
    open(QString());
    for (const char *key : {"a", "b", "c"}) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(key));
        QApplication::sendEvent(view, &press);
    }
    EXPECT_EQ(text(), QStringLiteral("abc"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(view, &enter);
    EXPECT_EQ(doc->textStorage()->blockCount(), 2);
    view->undo(nullptr);
    view->undo(nullptr);
    EXPECT_EQ(text(), QString());
}

TEST_F(ViewFixture, InputMethodTextIsDrawnAtTheCaretAndItsCommitIsOneInsertion)
{
    open(QStringLiteral("ab"));
    ChangeCounter counter(view);
    store()->setAttributes(TextAttributes().setBold(true), 0, 2);
    QApplication::processEvents();
    view->setSelectedRange(TextRange{1, 0});
    const int steps = doc->textStorage()->availableUndoSteps();
    const QRect caretBefore = view->cursorRect();
    const QImage before = render();

    QTextCharFormat underline;
    underline.setFontUnderline(true);
    QInputMethodEvent preedit(QStringLiteral("xyz"),
                              {QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, 3, underline),
                               QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 3, 1, QVariant())});
    QApplication::sendEvent(view, &preedit);
    view->viewport()->repaint();

    const QTextLayout *layout = doc->textStorage()->firstBlock().layout();
    EXPECT_EQ(layout->preeditAreaText(), QStringLiteral("xyz"));
    EXPECT_EQ(layout->preeditAreaPosition(), 1);
    // The input method's underline sits over the composed text, the display attributes around it.
    bool underlined = false;
    bool boldAfter = false;
    for (const QTextLayout::FormatRange &range : layout->formats()) {
        underlined |= range.start == 1 && range.length == 3 && range.format.fontUnderline();
        boldAfter |= range.start == 4 && range.format.fontWeight() == QFont::Bold;
    }
    EXPECT_TRUE(underlined);
    EXPECT_TRUE(boldAfter);
    EXPECT_GT(view->cursorRect().x(), caretBefore.x() + 10); // the caret sits after the composed text
    EXPECT_NE(render(), before);
    EXPECT_EQ(text(), QStringLiteral("ab")); // composing is not editing
    EXPECT_EQ(doc->textStorage()->availableUndoSteps(), steps);
    EXPECT_EQ(counter.changes, 0);

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("xyz"));
    QApplication::sendEvent(view, &commit);
    EXPECT_EQ(text(), QStringLiteral("axyzb"));
    EXPECT_TRUE(layout->preeditAreaText().isEmpty());
    EXPECT_EQ(counter.changes, 1);
    EXPECT_EQ(view->selectedRange(), (TextRange{4, 0}));
    view->undo(nullptr);
    EXPECT_EQ(text(), QStringLiteral("ab"));
}

TEST_F(ViewFixture, CopyWritesPlainTextWithoutAttachmentCharacters)
{
    open(QStringLiteral("a") + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral("b\nc"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    view->setSelectedRange(TextRange{1, 0});
    view->copy(nullptr);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before")); // nothing selected

    view->setSelectedRange(TextRange{0, 5});
    view->copy(nullptr);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("ab\nc"));
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/plain")});
}

TEST_F(ViewFixture, ShiftTabUnindentsWhateverElseIsHeld)
{
    // Eight presses, each taking one tab off.
    open(QString(8, QLatin1Char('\t')) + QStringLiteral("item"));
    view->setSelectedRange(TextRange{9, 0});
    int tabs = 8;
    for (Qt::KeyboardModifiers extra : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier),
                                        Qt::KeyboardModifiers(Qt::AltModifier),
                                        Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)}) {
        for (int key : {int(Qt::Key_Backtab), int(Qt::Key_Tab)}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::ShiftModifier | extra);
            QApplication::sendEvent(view, &press);
            EXPECT_EQ(text(), QString(--tabs, QLatin1Char('\t')) + QStringLiteral("item"))
                << "key " << key << " modifiers " << int(extra);
        }
    }
}

TEST_F(ViewFixture, EveryFocusGainSignalsBecameFirstResponder)
{
    open(QStringLiteral("x"));
    QWidget other(window.get());
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    int posts = 0;
    QObject observer;
    QObject::connect(view, &KPLMDTextView::becameFirstResponder, &observer, [&] { ++posts; });
    for (int i = 0; i < 2; ++i) {
        other.setFocus();
        QApplication::processEvents();
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        QApplication::sendEvent(view, &in);
    }
    EXPECT_EQ(posts, 2);
}

TEST_F(ViewFixture, TheAssignedDocumentWinsOverTheWindowControllers)
{
    open(QStringLiteral("x"));
    EXPECT_EQ(view->theDoc(), doc.get());
    KPLDocument assigned;
    view->setAssignDocument(&assigned);
    EXPECT_EQ(view->theDoc(), &assigned);
    view->setAssignDocument(nullptr);
    KPLBaseWindowControllerInterface::setControllerForWindow(window.get(), nullptr);
    EXPECT_EQ(view->theDoc(), nullptr);
}

TEST_F(ViewFixture, MenuItemsAreEnabledByWhatTheClipboardHolds)
{
    open(QStringLiteral("x"));
    auto action = [](const char *selector) {
        auto *a = new QAction;
        a->setProperty("selector", QString::fromLatin1(selector));
        return std::unique_ptr<QAction>(a);
    };
    struct Case {
        const char *clipboard;
        const char *selector;
        bool enabled;
    };
    const Case cases[] = {
        {"url", "paste:", true},          {"url", "pasteToPainText:", false}, {"text", "pasteToPainText:", true},
        {"image", "pasteToPNG:", true},   {"text", "pasteToPNG:", false},     {"image", "paste:", true},
        {"text", "changeLayoutOrientation:", false}, {"text", "insertHR:", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QString::fromLatin1(c.clipboard), QString::fromLatin1(c.selector))
                         .toStdString());
        auto *data = new QMimeData;
        if (QByteArray(c.clipboard) == "url") {
            data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))});
        } else if (QByteArray(c.clipboard) == "text") {
            data->setText(QStringLiteral("t"));
        } else {
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(Qt::red);
            data->setImageData(image);
        }
        QGuiApplication::clipboard()->setMimeData(data);
        EXPECT_EQ(view->validateUserInterfaceItem(action(c.selector).get()), c.enabled);
    }
}

TEST_F(ViewFixture, SpellingTogglesStoreTheNewStateInTheSettings)
{
    open(QStringLiteral("x"));
    MyPreferences *prefs = MyPreferences::sharedInstance();
    view->setContinuousSpellCheckingEnabled(true);
    view->toggleContinuousSpellChecking(nullptr);
    EXPECT_FALSE(view->isContinuousSpellCheckingEnabled());
    EXPECT_FALSE(prefs->isContinuousSpellCheckingEnabled());
    view->toggleGrammarChecking(nullptr);
    EXPECT_TRUE(prefs->isGrammarCheckingEnabled());
    view->toggleAutomaticSpellingCorrection(nullptr);
    EXPECT_TRUE(prefs->isAutomaticSpellingCorrectionEnabled());
    EXPECT_TRUE(view->isAutomaticSpellingCorrectionEnabled());
}

TEST_F(ViewFixture, ASecondViewTakesTheTextOverAndTheFirstTakesItBackWhenShown)
{
    open(QStringLiteral("shared text"));
    KPLMDTextView second;
    second.setTextStorage(doc->textStorage());
    EXPECT_EQ(view->textLayout(), nullptr);
    EXPECT_NE(second.textLayout(), nullptr);
    view->hide();
    view->show();
    EXPECT_NE(view->textLayout(), nullptr);
    EXPECT_EQ(second.textLayout(), nullptr);
    view->insertText(QStringLiteral("!"));
    EXPECT_EQ(second.string(), view->string());
}

// The text is read once per change and handed out again until the next one: every way of changing
// it must show in the next read, also when the length stays the same.
TEST_F(ViewFixture, TheTextReadsBackEveryChangeHoweverItWasMade)
{
    open(QStringLiteral("alpha beta"));
    QTextDocument *storage = doc->textStorage();
    const auto replace = [storage](int from, int to, const QString &with) {
        QTextCursor cursor(storage);
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.insertText(with);
    };
    EXPECT_EQ(text(), QStringLiteral("alpha beta"));

    replace(0, 1, QStringLiteral("A")); // same length, outside the view
    EXPECT_EQ(text(), QStringLiteral("Alpha beta"));
    {
        QTextCursor block(storage);
        block.beginEditBlock();
        replace(6, 7, QStringLiteral("B"));
        replace(7, 8, QStringLiteral("E"));
        block.endEditBlock();
    }
    EXPECT_EQ(text(), QStringLiteral("Alpha BEta"));
    storage->undo();
    EXPECT_EQ(text(), QStringLiteral("Alpha beta"));
    storage->redo();
    EXPECT_EQ(text(), QStringLiteral("Alpha BEta"));

    // Inside one undo group of the view, a read between two edits of the same length.
    {
        KPLMDTextView::UndoGroup group(view);
        view->replaceCharactersInRange(TextRange{0, 1}, QStringLiteral("a"));
        EXPECT_EQ(text(), QStringLiteral("alpha BEta"));
        view->replaceCharactersInRange(TextRange{1, 1}, QStringLiteral("L"));
        EXPECT_EQ(text(), QStringLiteral("aLpha BEta"));
    }
    EXPECT_EQ(text(), QStringLiteral("aLpha BEta"));

    storage->setUndoRedoEnabled(false);
    replace(9, 10, QStringLiteral("A"));
    EXPECT_EQ(text(), QStringLiteral("aLpha BEtA"));
    storage->setPlainText(QStringLiteral("other text"));
    EXPECT_EQ(text(), QStringLiteral("other text"));
    // Separators read as line ends, wherever they stand in a long text.
    const QString run = QString(70, QLatin1Char('a'));
    storage->setPlainText(run + QStringLiteral(" ") + run + QStringLiteral(" b"));
    replace(70, 71, QString(QChar::LineSeparator));
    replace(141, 142, QString(QChar::LineSeparator));
    EXPECT_EQ(text(), run + QStringLiteral("\n") + run + QStringLiteral("\nb"));
    storage->setPlainText(QStringLiteral("other text"));
    replace(5, 6, QString(QChar::LineSeparator));
    EXPECT_EQ(text(), QStringLiteral("other\ntext"));

    // Another text of the same length and revision.
    QTextDocument twin;
    twin.setPlainText(QStringLiteral("twins\nbody"));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    while (twin.revision() < storage->revision()) {
        QTextCursor cursor(&twin);
        cursor.setPosition(1, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(bold); // a new revision, the same characters
    }
    ASSERT_EQ(twin.revision(), storage->revision());
    ASSERT_EQ(twin.characterCount(), storage->characterCount());
    view->setTextStorage(&twin);
    EXPECT_EQ(text(), QStringLiteral("twins\nbody"));
    view->setTextStorage(storage);
    EXPECT_EQ(text(), QStringLiteral("other\ntext"));
}

} // namespace

namespace {

TEST_F(ViewFixture, DisplayAttributesLeaveTheDocumentUnedited)
{
    open(QStringLiteral("# Title\nbody text"));
    ChangeCounter counter(view);
    ASSERT_FALSE(doc->isDocumentEdited());
    const bool undo = doc->textStorage()->isUndoAvailable();
    store()->beginEditing();
    store()->setAttributes(TextAttributes().setBold(true).setFontSize(24), 0, 7);
    store()->setAttributes(TextAttributes().setForeground(Qt::blue).setLink(QStringLiteral("x")), 8, 4);
    store()->endEditing();
    QApplication::processEvents();
    view->viewport()->repaint();
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(doc->textStorage()->isUndoAvailable(), undo);
    EXPECT_EQ(counter.changes, 0);
    // The next edit is the document's first change, and one undo takes it back.
    view->setSelectedRange(TextRange{16, 0});
    view->insertText(QStringLiteral("!"));
    EXPECT_TRUE(doc->isDocumentEdited());
    view->undo(nullptr);
    EXPECT_EQ(text(), QStringLiteral("# Title\nbody text"));
    EXPECT_TRUE(store()->attributesAt(3).bold());
}

} // namespace
