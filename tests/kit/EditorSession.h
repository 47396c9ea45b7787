#pragma once

#include "app/KPLBaseWindowControllerInterface.h"
#include "platform/TextRange.h"
#include "tests/kit/AppDelegateHolder.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class AppDelegate;
class HGMarkdownHighlighter;
class KPLDocument;
class KPLEditorTextGeometry;
class KPLMDTextView;
class QWidget;
class TextAttributes;

// What `vorn-dev edit` and `vorn-dev textview` share: a document opened in a text view that sits
// in a stand-in window, off-screen, whose controller answers `document`. With a library folder,
// the document is an article of that library, made known for this run only. Links are recorded,
// never followed; actions nothing answered are recorded too.
class EditorSession
{
public:
    struct Options {
        QString file;
        QString library;  // empty: no library
        QSize size{800, 600};
        std::optional<TextRange> select;
        bool untitled = false; // no file: an untitled document
    };

    EditorSession();
    ~EditorSession();

    // Reads the common options (--lib DIR, --size WxH, --select LOC[:LEN]) out of `args`; the
    // rest stays. An error message, or empty.
    static QString takeCommonOptions(QStringList &args, Options *options);
    // "LOC" or "LOC:LEN" in UTF-16 units.
    static std::optional<TextRange> parseRange(const QString &text);

    // Opens the file in the view (the application object must exist). A file outside a library
    // may lie in one of the user's external folders. An error, or empty.
    QString open(const Options &options);

    KPLMDTextView *view() const { return m_view; }

    // Sets a highlighter up on the view as an editor pane does, not yet active: the pane's text
    // geometry and font, links, math and media from the settings, and the editor theme as stored
    // (the dark one in dark mode; the bundled fallback when the file is missing) or the file
    // `styleFile`. The theme's errors ("(Line n): ...") go to `themeErrors`. An error message
    // (a style file that cannot be read), or empty.
    QString setUpHighlighter(const QString &styleFile, QStringList *themeErrors);
    HGMarkdownHighlighter *highlighter() const { return m_highlighter.get(); }
    // Runs the event loop until the highlighter has painted its pending parse; false after
    // `seconds` without that.
    bool waitForHighlighter(int seconds = 60);
    // "fg=#RRGGBBAA", "bg=...", "bold", "italic", "underline", "strike", "size=N", "family=F" and
    // "link=VALUE" as present, in this order.
    static QStringList attributeTokens(const TextAttributes &attributes);
    static QString colourText(const QColor &colour);
    KPLDocument *document() const;
    AppDelegate *appDelegate() const;
    // What the link opener would have done ("open URL", "reveal PATH", "ask URL").
    const QStringList &opened() const { return m_opened; }
    // Actions (selectors without their colon) that nothing answered.
    const QStringList &sent() const { return m_sent; }

private:
    struct Controller;
    AppDelegateHolder m_app;
    std::unique_ptr<KPLDocument> m_document;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<Controller> m_controller;
    QPointer<KPLMDTextView> m_view;
    std::unique_ptr<KPLEditorTextGeometry> m_geometry;
    std::unique_ptr<HGMarkdownHighlighter> m_highlighter;
    QStringList m_opened;
    QStringList m_sent;
};
