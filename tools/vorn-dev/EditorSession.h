#pragma once

#include "app/KPLDocumentControllerInterface.h"
#include "platform/TextRange.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class AppDelegate;
class KPLDocument;
class KPLMDTextView;
class QWidget;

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
    };

    EditorSession();
    ~EditorSession();

    // Reads the common options (--lib DIR, --size WxH, --select LOC[:LEN]) out of `args`; the
    // rest stays. An error message, or empty.
    static QString takeCommonOptions(QStringList &args, Options *options);
    // "LOC" or "LOC:LEN" in UTF-16 units.
    static std::optional<TextRange> parseRange(const QString &text);

    // Opens the file in the view (the application object must exist). An error, or empty.
    QString open(const Options &options);

    KPLMDTextView *view() const { return m_view; }
    KPLDocument *document() const;
    AppDelegate *appDelegate() const;
    // What the link opener would have done ("open URL", "reveal PATH", "ask URL").
    const QStringList &opened() const { return m_opened; }
    // Actions (selectors without their colon) that nothing answered.
    const QStringList &sent() const { return m_sent; }

private:
    struct Controller;
    std::unique_ptr<AppDelegate> m_app;
    std::unique_ptr<KPLDocument> m_document;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<Controller> m_controller;
    QPointer<KPLMDTextView> m_view;
    QStringList m_opened;
    QStringList m_sent;
};
