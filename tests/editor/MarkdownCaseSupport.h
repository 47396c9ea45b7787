#pragma once

#include "tests/editor/EditorTestSupport.h"

#include "editor/KPLMDTextViewKeyHook.h"
#include "core/MyPreferences.h"
#include "platform/ActionDispatcher.h"

#include <QKeyEvent>
#include <QTextDocument>

#include <initializer_list>
#include <ostream>

// Cases are written as marked text: "|" is the caret, "«" and "»" enclose the selection.
struct MarkedText {
    QString text;
    TextRange selection;

    static MarkedText parse(const QString &marked)
    {
        MarkedText out;
        int start = -1;
        int end = -1;
        for (QChar c : marked) {
            if (c == QLatin1Char('|')) {
                start = end = int(out.text.size());
            } else if (c == QChar(0x00AB)) {
                start = int(out.text.size());
            } else if (c == QChar(0x00BB)) {
                end = int(out.text.size());
            } else {
                out.text += c;
            }
        }
        if (start < 0) {
            start = end = int(out.text.size());
        }
        out.selection = TextRange{start, end - start};
        return out;
    }

    static QString mark(const QString &text, const TextRange &selection)
    {
        QString out = text;
        if (selection.length == 0) {
            out.insert(selection.location, QLatin1Char('|'));
        } else {
            out.insert(selection.end(), QChar(0x00BB));
            out.insert(selection.location, QChar(0x00AB));
        }
        return out;
    }
};

// One command or key on marked text, and the marked text it must give.
struct MarkdownCase {
    const char *before;
    const char *action; // a selector ("toggleStrong:") or a key ("key:Return", "key:Tab", ...)
    const char *after;
};

inline std::ostream &operator<<(std::ostream &os, const MarkdownCase &c)
{
    return os << c.action << " on \"" << c.before << "\"";
}

// A text view with the editor's key handling on a document, driven by actions and keys.
struct MarkdownViewFixture : ViewFixture {
    KPLMDTextViewKeyHook keyHook;
    bool spacesWere = false;

    void SetUp() override { spacesWere = MyPreferences::sharedInstance()->isSpaceInsteadTabs(); }
    void TearDown() override
    {
        MyPreferences::sharedInstance()->setIsSpaceInsteadTabs(spacesWere);
        ViewFixture::TearDown();
    }

    void openMarked(const QString &marked)
    {
        const MarkedText m = MarkedText::parse(marked);
        open(m.text);
        view->setDelegate(&keyHook);
        view->setSelectedRange(m.selection);
    }
    QString marked() { return MarkedText::mark(view->string(), view->selectedRange()); }

    void sendKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QString text;
        if (key == Qt::Key_Return) {
            text = QStringLiteral("\r");
        } else if (key == Qt::Key_Tab) {
            text = QStringLiteral("\t");
        } else if (key == Qt::Key_Backspace) {
            text = QStringLiteral("\b");
        }
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(view, &press);
    }

    void perform(const QString &action)
    {
        if (action == QLatin1String("key:Return")) {
            sendKey(Qt::Key_Return);
        } else if (action == QLatin1String("key:Tab")) {
            sendKey(Qt::Key_Tab);
        } else if (action == QLatin1String("key:Backtab")) {
            sendKey(Qt::Key_Backtab, Qt::ShiftModifier);
        } else if (action == QLatin1String("key:Backspace")) {
            sendKey(Qt::Key_Backspace);
        } else {
            ASSERT_TRUE(ActionDispatcher::sendAction(action, nullptr, view)) << action.toStdString();
        }
    }

    // Runs the case, then checks that one undo brings back the text and the selection and one
    // redo the result.
    void runCase(const MarkdownCase &c)
    {
        const QString before = QString::fromUtf8(c.before);
        const QString after = QString::fromUtf8(c.after);
        openMarked(before);
        perform(QString::fromUtf8(c.action));
        EXPECT_EQ(marked(), after);
        if (MarkedText::parse(before).text == MarkedText::parse(after).text) {
            EXPECT_FALSE(doc->textStorage()->isUndoAvailable()) << "a command that changes nothing leaves no step";
            return;
        }
        view->undo(nullptr);
        EXPECT_EQ(marked(), before) << "undo";
        EXPECT_FALSE(doc->textStorage()->isUndoAvailable()) << "one step";
        view->redo(nullptr);
        EXPECT_EQ(marked(), after) << "redo";
    }
};

// Runs each case of a table on the fixture, naming the case in a failure.
inline void runTable(MarkdownViewFixture &fixture, std::initializer_list<MarkdownCase> cases)
{
    for (const MarkdownCase &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        fixture.runCase(c);
    }
}
