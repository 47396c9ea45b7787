#pragma once

#include "app/AppDelegatePointer.h"
#include "editor/KPLEditorTextSupport.h"
#include "editor/KPLQuickNoteLibrary.h"
#include "app/KPLDocument.h"

#include <QDateTime>
#include <QFont>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class AppDelegate;
class HGMarkdownHighlighter;
class KPLDocument;
class KPLEditorTextGeometry;
class KPLMDTextView;
class QMimeData;
class QPushButton;

// The quick note: a small Markdown editor on the current note of the quick-note library, with a
// button that files the note into the main library and one that brings the main windows forward.
// Shift+Return and Ctrl+Return file the note too; Tab, Return and Backspace act as in the editor
// pane. After its period (`dailyQuickNoteNewNoteType`) a note takes a fresh id, so the next filing
// starts a new article. One lives for the whole run, in the status item's popover.
class KPLQuickNoteViewController : public QWidget
{
    Q_OBJECT
public:
    // `clock`: the time the note's rules run on (the system clock when empty); a tool or test
    // gives its own.
    explicit KPLQuickNoteViewController(QWidget *parent = nullptr, std::function<QDateTime()> clock = {});
    ~KPLQuickNoteViewController() override;

    // The application delegate the maker handed over (the one of the run when none was).
    AppDelegate *appDelegate() const;
    // Hands it on to the note's text view.
    void setAppDelegate(AppDelegate *app);
    // The owners of appDelegate(); empty without one.
    AppOwners owners() const { return AppOwners::of(appDelegate()); }

    // Puts what was dropped on the popover at the end of the note.
    void performDragWithDraggingInfo(const QMimeData *data);
    // The popover was shown / closed: focus and caret, and saving the note.
    void viewDidAppear();
    void viewDidDisappear();

    KPLMDTextView *textView() const { return m_textView; }
    KPLDocument *doc() const { return m_doc; }
    QPushButton *saveQuickNoteButton() const { return m_saveQuickNoteButton; }
    QPushButton *showAllWinButton() const { return m_showAllWinButton; }
    // <quick-note library>/docs.
    QString quickNoteDocsFolder() const;

    QDateTime now() const;
    // A new note id: the application delegate's (or, with a clock of its own, the clock's),
    // never one whose note file or main-library article file exists.
    qint64 newNoteId();

    // Opens the current note (creating an empty one when the folder holds none) and binds it to
    // the editor; false when it could not be opened (the editor then stays empty).
    bool createDailyDocument();
    bool checkIsNewNoteWithArtIID(qint64 id) const;
    // An empty note whose id is due takes a fresh id (its file is renamed).
    void setupDocCanBeRename();
    // Moves the note to a fresh id's file.
    bool renameNoteToFreshId();

    // The file button: closes the popover and files the note shortly after (an invalid main
    // library opens the library settings and says so instead).
    Q_INVOKABLE void saveTheQuickNoteAction(QObject *sender);
    // Files the note now. Success empties it (and gives a due note a fresh id); a failure keeps
    // its text and images and shows "Error:".
    KPLQuickNoteLibrary::Result saveTheNoteToLib();
    Q_INVOKABLE void showAllWindowAction(QObject *sender);

    void parseAllTextHihlightNow();
    void checkIsShowMathChartPreview();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppDelegatePointer m_app;
    void setupUI();
    void bindDocument(KPLDocument *document);
    // The open documents let the note's document go: its text is saved and the note opened again.
    void noteDocumentReleased(KPLDocument *document);
    void setupHighlighterStyle(const QString &name = QString());
    void clearTextViewHighlighterStyle();
    void setupViewBackgroundColor();
    void preferencesChangeNotification();
    void moveCaretToEndLater(int milliseconds);
    void showFilingError(const QString &message);

    KPLMDTextView *m_textView = nullptr; // a child, deleted first
    QPushButton *m_saveQuickNoteButton = nullptr;
    QPushButton *m_showAllWinButton = nullptr;
    HGMarkdownHighlighter *m_highlighter = nullptr;
    KPLEditorTextGeometry *m_geometry = nullptr;
    std::unique_ptr<KPLEditorTextSupport> m_textSupport;
    QPointer<KPLDocument> m_doc;
    QMetaObject::Connection m_docReleased;
    std::unique_ptr<KPLDocument> m_ownDoc; // without a document controller
    std::function<QDateTime()> m_clock;
    bool m_isFirstFocusEditor = false;

    KPLEditorTextSupport::Settings m_prfs;
};
