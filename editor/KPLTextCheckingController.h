#pragma once

#include "editor/KPLMDTextView.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class HGMarkdownElementCache;
class HGMarkdownHighlighter;
class QAction;
class QMenu;
class QTextDocument;
class QTimer;
class SpellChecker;

// Checks what is written in one Markdown text view, as the view's switches say:
// - spelling while typing: the misspelt prose words of the visible text get a red wavy line, a
//   display mark of the view's layout (never in the text, no undo step, no change notice), checked
//   again after every highlighting pass, scroll and learned word; the word being typed waits until
//   it is finished;
// - automatic correction: a misspelt word becomes its first guess when the word ends (unless a
//   correction of that word was taken back before);
// - substitutions while typing: curly quotes, "--" as an em dash, typed web addresses as
//   automatic links, "(c)", "(r)", "(tm)", "..." and "1/2", "1/4", "3/4" as their symbols.
// Code, math, HTML tags, link targets and addresses are never checked or changed; the
// highlighter's elements say where they are. Every correction and substitution is one undo step,
// and a Backspace right after it takes it back.
//
// It also answers the view's spelling commands (Check Document Now, the context menu's guesses,
// Ignore Spelling for this document, Learn Spelling into the user's word list) and follows the
// three spelling settings live. It sits in front of the view's key delegate and hands every key
// on to it.
class KPLTextCheckingController : public QObject, public KPLMDTextViewDelegate
{
    Q_OBJECT
public:
    KPLTextCheckingController(KPLMDTextView *textView, HGMarkdownHighlighter *highlighter, QObject *parent = nullptr);
    ~KPLTextCheckingController() override;

    // ---- Spelling ----
    // Marks the misspelt words of the visible text (once the highlighter has parsed the text as
    // it is), or takes every mark away while checking is off.
    void checkVisibleText();
    // Selects the next misspelt word after the selection (from the top after the last one) and
    // answers it; {NotFound, 0} with a beep when there is none.
    TextRange checkSpelling();
    // Up to `limit` corrections of `word`.
    QStringList guesses(const QString &word, int limit = 5) const;
    KPLMDTextView *textView() const { return m_textView; }
    // When the word at `position` is misspelt: up to five guesses (or "No Guesses Found"),
    // "Ignore Spelling" and "Learn Spelling" and a separator, before `before` (at the end when
    // null). Nothing otherwise.
    void addSpellingItems(QMenu *menu, QAction *before, int position);
    // No longer marks `word` in this document.
    void ignoreSpelling(const QString &word);
    // Adds `word` to the user's word list: no editor marks it any more.
    void learnSpelling(const QString &word);
    // The words ignored in this view's document.
    QStringList ignoredWords() const;
    // The ranges marked misspelt in the view.
    QList<TextRange> misspelledRanges() const;
    // Whether the spelling of `word` is right for this document (learned, ignored or known).
    bool isSpeltRight(const QString &word) const;

    // ---- Substitutions ----
    // Whether a character typed at `position` is in code, math, an HTML tag, a link or a
    // reference definition, where nothing is substituted or corrected.
    bool isInCodeOrMarkup(int position) const;

    // ---- Keys ----
    KPLMDTextViewDelegate *nextDelegate() const { return m_next; }
    void setNextDelegate(KPLMDTextViewDelegate *delegate) { m_next = delegate; }
    bool textViewDoCommandBySelector(KPLMDTextView *textView, const QString &selector) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Edit {
        int from;
        int removed;
        int added;
    };

    void scheduleCheck();
    // Follows the text the view edits (a view may be given another one).
    void followDocument();
    void applySettings(const QString &key);
    void contentsChange(int from, int removed, int added);
    void selectionChanged();
    void takeElements();
    // A position of the current text in the text the kept elements were parsed from.
    int parsedPosition(int position) const;
    std::shared_ptr<const HGMarkdownElementCache> elementsNow() const;
    // The elements of the whole text as it is: the highlighter's, else parsed now.
    std::shared_ptr<const HGMarkdownElementCache> elementsOfWholeText() const;
    void dropMarksSpeltRight();

    void typed(int location, int length);
    bool correctWordEndingAt(int position);
    bool substituteQuote(int location, QChar typed);
    bool substituteDash(int location, QChar typed);
    bool substituteSymbol(int location, QChar typed);
    bool substituteLink(int location, QChar typed);
    void substitute(const TextRange &range, const QString &replacement);
    bool revertLastSubstitution();

    QPointer<KPLMDTextView> m_textView;
    // The view whose events this filters (the view removes the filter when it is deleted).
    QObject *m_filteredView = nullptr;
    QPointer<HGMarkdownHighlighter> m_highlighter;
    // The shared checker, taken on first use: opening the dictionaries waits until text is checked,
    // so a window shows before they load.
    SpellChecker *checker() const;
    mutable SpellChecker *m_checker = nullptr;
    KPLMDTextViewDelegate *m_next = nullptr;
    QTimer *m_checkTimer = nullptr;
    // The caret after the latest edit, while it stays there: the word before it is being typed.
    int m_typingAt = -1;
    QPointer<QTextDocument> m_document;
    QMetaObject::Connection m_documentConnection;
    // The elements of the last parse that matched the text, and the edits made since.
    std::shared_ptr<const HGMarkdownElementCache> m_elements;
    std::vector<Edit> m_edits;
    // The latest substitution, while nothing else happened after it, and the word it corrected.
    int m_substitutionRevision = -1;
    int m_substitutionCaret = -1;
    QString m_correctedWord;
    // Words whose correction was taken back: they are not corrected again.
    QSet<QString> m_keptWords;
};
