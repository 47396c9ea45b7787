#include "editor/KPLTextCheckingController.h"

#include "editor/HGMarkdownElementCache.h"
#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLSpellingScanner.h"

#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "platform/NotificationCenter.h"
#include "platform/Settings.h"
#include "platform/SystemBeep.h"
#include "platform/TextDocumentLayout.h"
#include "platform/spelling/SpellChecker.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <climits>

namespace {

// Where the words ignored in a document are kept: on its text, which every view of it shares.
const char *const kIgnoredWordsProperty = "vornIgnoredSpellings";
// Kinds of elements in which nothing is substituted or corrected.
constexpr int kProtectedKinds[] = {pmh_CODE,    pmh_VERBATIM,      pmh_HTML,            pmh_HTML_ENTITY,
                                   pmh_COMMENT, pmh_AUTO_LINK_URL, pmh_AUTO_LINK_EMAIL, pmh_REFERENCE,
                                   pmh_HTMLBLOCK, pmh_LINK,        pmh_IMAGE};
// Edits followed before the kept elements are given up (a parse comes long before).
constexpr size_t kMaxFollowedEdits = 512;
// Lines looked at above the caret for an open code fence.
constexpr int kFenceLookBackLines = 2000;
// Characters of text looked at in one step of Check Document Now.
constexpr int kCheckStep = 32 * 1024;
// Settles scrolling and caret moves before the visible text is checked again.
constexpr int kCheckDelayMilliseconds = 40;

bool isSpaceCharacter(QChar c)
{
    return c.isSpace() || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

bool endsWord(QChar c)
{
    return !(KPLSpellingScanner::isLetter(c) || c.isDigit() || KPLSpellingScanner::isApostrophe(c)
             || c == QLatin1Char('-') || c == QLatin1Char('_'));
}

bool isFenceLine(QStringView line)
{
    int spaces = 0;
    while (spaces < line.size() && spaces < 4 && line.at(spaces) == QLatin1Char(' ')) {
        ++spaces;
    }
    if (spaces > 3) {
        return false;
    }
    const QStringView rest = line.mid(spaces);
    return rest.startsWith(u"```") || rest.startsWith(u"~~~");
}

// How many times `mark` appears in `text` without a backslash before it.
int unescapedCount(QStringView text, QChar mark)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\')) {
            ++i;
        } else if (text.at(i) == mark) {
            ++count;
        }
    }
    return count;
}

} // namespace

KPLTextCheckingController::KPLTextCheckingController(KPLMDTextView *textView, HGMarkdownHighlighter *highlighter,
                                                     QObject *parent)
    : QObject(parent), m_textView(textView), m_highlighter(highlighter)
{
    m_checkTimer = new QTimer(this);
    m_checkTimer->setSingleShot(true);
    m_checkTimer->setInterval(kCheckDelayMilliseconds);
    connect(m_checkTimer, &QTimer::timeout, this, &KPLTextCheckingController::checkVisibleText);

    m_next = textView->delegate();
    textView->setDelegate(this);
    textView->setTextChecking(this);
    textView->installEventFilter(this);
    m_filteredView = textView;
    connect(textView, &KPLMDTextView::didInsertTypedText, this, &KPLTextCheckingController::typed);
    connect(textView, &KPLMDTextView::selectionDidChange, this, &KPLTextCheckingController::selectionChanged);
    connect(textView, &KPLMDTextView::textDidChange, this, [this] {
        if (m_textView && m_textView->selectedRange().length == 0) {
            m_typingAt = m_textView->selectedRange().location;
        }
    });
    connect(textView->verticalScrollBar(), &QScrollBar::valueChanged, this, &KPLTextCheckingController::scheduleCheck);
    if (highlighter) {
        connect(highlighter, &HGMarkdownHighlighter::passPainted, this, [this] {
            takeElements();
            checkVisibleText();
        });
    }
    NotificationCenter::defaultCenter().addObserver(this, MyPreferencesDidChangeNotification,
                                                    [this](const Notification &notification) {
        applySettings(notification.userInfo.value(MyPreferencesChangedPropertyKey).toString());
    });
    followDocument();
}

SpellChecker *KPLTextCheckingController::checker() const
{
    if (!m_checker) {
        m_checker = SpellChecker::shared();
        auto *self = const_cast<KPLTextCheckingController *>(this);
        connect(m_checker, &SpellChecker::wordLearned, self, [self] {
            self->dropMarksSpeltRight();
            self->checkVisibleText();
        });
    }
    return m_checker;
}

KPLTextCheckingController::~KPLTextCheckingController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_textView) {
        if (m_textView->delegate() == this) {
            m_textView->setDelegate(m_next);
        }
        if (m_textView->textChecking() == this) {
            m_textView->setTextChecking(nullptr);
        }
        m_textView->removeEventFilter(this);
    }
    m_filteredView = nullptr;
}

bool KPLTextCheckingController::eventFilter(QObject *watched, QEvent *event)
{
    // A view shown again has laid its text out afresh, without marks.
    // Compared as objects, never through the view pointer's own type.
    if (event->type() == QEvent::Show && watched == m_filteredView) {
        scheduleCheck();
    }
    return QObject::eventFilter(watched, event);
}

void KPLTextCheckingController::applySettings(const QString &key)
{
    if (!m_textView) {
        return;
    }
    MyPreferences *prefs = MyPreferences::sharedInstance();
    if (key == QLatin1String("isContinuousSpellCheckingEnabled")) {
        m_textView->setContinuousSpellCheckingEnabled(prefs->isContinuousSpellCheckingEnabled());
    } else if (key == QLatin1String("isAutomaticSpellingCorrectionEnabled")) {
        m_textView->setAutomaticSpellingCorrectionEnabled(prefs->isAutomaticSpellingCorrectionEnabled());
    } else if (key == QLatin1String("isGrammarCheckingEnabled")) {
        m_textView->setGrammarCheckingEnabled(prefs->isGrammarCheckingEnabled());
    }
}

void KPLTextCheckingController::followDocument()
{
    QTextDocument *document = m_textView ? m_textView->document() : nullptr;
    if (document == m_document) {
        return;
    }
    disconnect(m_documentConnection);
    m_document = document;
    m_elements.reset();
    m_edits.clear();
    if (document) {
        m_documentConnection =
            connect(document, &QTextDocument::contentsChange, this, &KPLTextCheckingController::contentsChange);
    }
}

void KPLTextCheckingController::contentsChange(int from, int removed, int added)
{
    if (!m_elements) {
        return;
    }
    if (m_edits.size() >= kMaxFollowedEdits) {
        m_elements.reset();
        m_edits.clear();
        return;
    }
    m_edits.push_back(Edit{from, removed, added});
}

void KPLTextCheckingController::selectionChanged()
{
    if (!m_textView) {
        return;
    }
    const TextRange selection = m_textView->selectedRange();
    if (selection.length > 0 || selection.location != m_substitutionCaret) {
        m_substitutionRevision = -1;
    }
    if (m_typingAt >= 0 && (selection.length > 0 || selection.location != m_typingAt)) {
        // The caret left the word it was typing: that word is finished.
        m_typingAt = -1;
        scheduleCheck();
    }
}

void KPLTextCheckingController::takeElements()
{
    followDocument();
    if (std::shared_ptr<const HGMarkdownElementCache> elements = elementsNow()) {
        m_elements = std::move(elements);
        m_edits.clear();
    }
}

std::shared_ptr<const HGMarkdownElementCache> KPLTextCheckingController::elementsNow() const
{
    return m_highlighter ? m_highlighter->currentElements() : nullptr;
}

std::shared_ptr<const HGMarkdownElementCache> KPLTextCheckingController::elementsOfWholeText() const
{
    if (std::shared_ptr<const HGMarkdownElementCache> elements = elementsNow()) {
        return elements;
    }
    const int extensions = m_highlighter ? m_highlighter->extensions() : 0;
    return std::make_shared<const HGMarkdownElementCache>(HGMarkdownElementCache::parse(m_textView->string(), extensions));
}

int KPLTextCheckingController::parsedPosition(int position) const
{
    for (auto it = m_edits.rbegin(); it != m_edits.rend(); ++it) {
        if (position >= it->from + it->added) {
            position += it->removed - it->added;
        } else if (position > it->from) {
            position = it->from; // inside text added since: where it went in
        }
    }
    return position;
}

// ---- Spelling ------------------------------------------------------------------------------------------

void KPLTextCheckingController::scheduleCheck()
{
    m_checkTimer->start();
}

QStringList KPLTextCheckingController::ignoredWords() const
{
    const QTextDocument *document = m_textView ? m_textView->document() : nullptr;
    return document ? document->property(kIgnoredWordsProperty).toStringList() : QStringList();
}

bool KPLTextCheckingController::isSpeltRight(const QString &word) const
{
    return ignoredWords().contains(word) || checker()->isCorrect(word);
}

QList<TextRange> KPLTextCheckingController::misspelledRanges() const
{
    QList<TextRange> out;
    TextDocumentLayout *layout = m_textView ? m_textView->textLayout() : nullptr;
    if (layout) {
        for (const QPair<int, int> &r : layout->misspelledRanges()) {
            out.append(TextRange{r.first, r.second - r.first});
        }
    }
    return out;
}

void KPLTextCheckingController::checkVisibleText()
{
    m_checkTimer->stop();
    followDocument();
    TextDocumentLayout *layout = m_textView ? m_textView->textLayout() : nullptr;
    if (!layout) {
        return;
    }
    if (!m_textView->isContinuousSpellCheckingEnabled() || !checker()->isAvailable()) {
        layout->setMisspelledRanges(0, INT_MAX, {});
        return;
    }
    // The elements must describe the text as it is; a change waits for its parse.
    const std::shared_ptr<const HGMarkdownElementCache> elements = elementsNow();
    if (m_highlighter && !elements) {
        return;
    }
    const TextRange visible = m_textView->theVisibleCharRange();
    if (visible.length <= 0) {
        return;
    }
    const KPLSpellingScanner::Scan scan =
        KPLSpellingScanner::scan(m_textView->document(), visible.location, visible.end(), elements.get());
    const TextRange selection = m_textView->selectedRange();
    const int typing = selection.length == 0 && selection.location == m_typingAt ? m_typingAt : -1;
    QList<QPair<int, int>> marks;
    for (const TextRange &word : scan.words) {
        if (typing >= 0 && word.location <= typing && typing <= word.end()) {
            continue; // still being typed
        }
        if (!isSpeltRight(scan.word(word))) {
            marks.append({word.location, word.end()});
        }
    }
    layout->setMisspelledRanges(scan.from, std::max(scan.to, scan.from + 1), marks);
}

void KPLTextCheckingController::dropMarksSpeltRight()
{
    TextDocumentLayout *layout = m_textView ? m_textView->textLayout() : nullptr;
    if (!layout) {
        return;
    }
    const QTextDocument *document = m_textView->document();
    QList<QPair<int, int>> kept;
    for (const QPair<int, int> &r : layout->misspelledRanges()) {
        QTextCursor cursor(const_cast<QTextDocument *>(document));
        cursor.setPosition(r.first);
        cursor.setPosition(r.second, QTextCursor::KeepAnchor);
        if (!isSpeltRight(cursor.selectedText())) {
            kept.append(r);
        }
    }
    layout->setMisspelledRanges(0, INT_MAX, kept);
}

QStringList KPLTextCheckingController::guesses(const QString &word, int limit) const
{
    return checker()->guesses(word, limit);
}

TextRange KPLTextCheckingController::checkSpelling()
{
    if (!m_textView || !checker()->isAvailable()) {
        return TextRange{TextRange::NotFound, 0};
    }
    const QTextDocument *document = m_textView->document();
    const int length = document->characterCount() - 1;
    const std::shared_ptr<const HGMarkdownElementCache> elements = elementsOfWholeText();
    const auto find = [&](int from, int to) -> TextRange {
        for (int at = from; at < to;) {
            const KPLSpellingScanner::Scan scan =
                KPLSpellingScanner::scan(document, at, std::min(to, at + kCheckStep), elements.get());
            for (const TextRange &word : scan.words) {
                if (word.location >= from && word.end() <= to && !isSpeltRight(scan.word(word))) {
                    return word;
                }
            }
            at = std::max(at + 1, scan.to + 1);
        }
        return TextRange{TextRange::NotFound, 0};
    };
    const int start = m_textView->selectedRange().end();
    TextRange found = find(start, length);
    if (found.isNotFound()) {
        found = find(0, std::min(start, length));
    }
    if (found.isNotFound()) {
        SystemBeep::beep();
        return found;
    }
    m_textView->setSelectedRange(found);
    m_textView->scrollRangeToVisible(found);
    m_textView->ensureCursorVisible();
    return found;
}

void KPLTextCheckingController::addSpellingItems(QMenu *menu, QAction *before, int position)
{
    if (!m_textView || !menu || !checker()->isAvailable()) {
        return;
    }
    const std::shared_ptr<const HGMarkdownElementCache> elements = elementsNow();
    const TextRange word = KPLSpellingScanner::wordAt(m_textView->document(), position, elements.get());
    if (word.isNotFound() || (!elements && isInCodeOrMarkup(word.location))) {
        return;
    }
    const QString text = m_textView->string().mid(word.location, word.length);
    if (isSpeltRight(text)) {
        return;
    }
    const QPointer<KPLMDTextView> view(m_textView);
    QList<QAction *> items;
    for (const QString &guess : checker()->guesses(text, 5)) {
        auto *item = new QAction(guess, menu);
        connect(item, &QAction::triggered, this, [view, word, text, guess] {
            // Only while the word is still there.
            if (view && view->string().mid(word.location, word.length) == text) {
                view->replaceCharactersInRange(word, guess);
            }
        });
        items << item;
    }
    if (items.isEmpty()) {
        auto *none = new QAction(KPLLocalizedTitle(QStringLiteral("No Guesses Found")), menu);
        none->setEnabled(false);
        items << none;
    }
    auto *separator = new QAction(menu);
    separator->setSeparator(true);
    items << separator;
    auto *ignore = new QAction(KPLLocalizedTitle(QStringLiteral("Ignore Spelling")), menu);
    connect(ignore, &QAction::triggered, this, [this, text] { ignoreSpelling(text); });
    auto *learn = new QAction(KPLLocalizedTitle(QStringLiteral("Learn Spelling")), menu);
    connect(learn, &QAction::triggered, this, [this, text] { learnSpelling(text); });
    items << ignore << learn;
    if (before) {
        auto *last = new QAction(menu);
        last->setSeparator(true);
        items << last;
    }
    menu->insertActions(before, items);
}

void KPLTextCheckingController::ignoreSpelling(const QString &word)
{
    QTextDocument *document = m_textView ? m_textView->document() : nullptr;
    if (!document || word.isEmpty()) {
        return;
    }
    QStringList words = ignoredWords();
    if (!words.contains(word)) {
        words.append(word);
        document->setProperty(kIgnoredWordsProperty, words);
    }
    dropMarksSpeltRight();
    checkVisibleText();
}

void KPLTextCheckingController::learnSpelling(const QString &word)
{
    checker()->learnWord(word); // every checker hears of it
}

// ---- Substitutions -------------------------------------------------------------------------------------

bool KPLTextCheckingController::isInCodeOrMarkup(int position) const
{
    if (!m_textView) {
        return false;
    }
    if (m_elements) {
        const int parsed = parsedPosition(position);
        for (int kind : kProtectedKinds) {
            // Inside an element: one that starts before the position ends after it.
            if (m_elements->maxEndBefore(kind, m_elements->firstStartingAt(kind, parsed)) > parsed) {
                return true;
            }
        }
    }
    // What was typed since the last parse: the line up to the position.
    const QTextDocument *document = m_textView->document();
    const QTextBlock block = document->findBlock(position);
    if (!block.isValid()) {
        return false;
    }
    const QString line = block.text();
    const QStringView before = QStringView(line).left(std::clamp(position - block.position(), 0, int(line.size())));
    if (isFenceLine(line) || unescapedCount(before, QLatin1Char('`')) % 2 == 1) {
        return true;
    }
    if (m_highlighter && m_highlighter->isEnableLaTeX() && unescapedCount(before, QLatin1Char('$')) % 2 == 1) {
        return true;
    }
    const qsizetype open = before.lastIndexOf(u'<');
    if (open >= 0 && open > before.lastIndexOf(u'>') && open + 1 < before.size()) {
        const QChar next = before.at(open + 1);
        if (next.isLetter() || next == QLatin1Char('/') || next == QLatin1Char('!')) {
            return true; // inside a tag
        }
    }
    const qsizetype target = before.lastIndexOf(u"](");
    if (target >= 0 && target > before.lastIndexOf(u')')) {
        return true; // inside a link's target
    }
    static const QRegularExpression reference(QStringLiteral("^ {0,3}\\[[^\\]]+\\]:"));
    if (reference.match(before.toString()).hasMatch()) {
        return true;
    }
    // An open code fence above.
    int fences = 0;
    int lines = 0;
    for (QTextBlock above = block.previous(); above.isValid(); above = above.previous()) {
        if (++lines > kFenceLookBackLines) {
            return false;
        }
        if (isFenceLine(above.text())) {
            ++fences;
        }
    }
    return fences % 2 == 1;
}

void KPLTextCheckingController::typed(int location, int length)
{
    if (!m_textView || length != 1 || m_textView->isReadOnly()) {
        return;
    }
    followDocument();
    const QTextDocument *document = m_textView->document();
    const QChar c = document->characterAt(location);
    const auto typedAt = [this] { return m_textView->selectedRange().location - 1; };
    if (m_textView->isAutomaticSpellingCorrectionEnabled() && endsWord(c)) {
        correctWordEndingAt(location);
        location = typedAt();
    }
    if (m_textView->isAutomaticQuoteSubstitutionEnabled() && (c == QLatin1Char('"') || c == QLatin1Char('\''))) {
        substituteQuote(location, c);
        return;
    }
    if (m_textView->isAutomaticTextReplacementEnabled() && substituteSymbol(location, c)) {
        location = typedAt();
        if (document->characterAt(location) != c) {
            return; // the typed character went into the symbol
        }
    }
    if (m_textView->isAutomaticDashSubstitutionEnabled() && substituteDash(location, c)) {
        location = typedAt();
    }
    if (m_textView->isAutomaticLinkDetectionEnabled()) {
        substituteLink(location, c);
    }
}

void KPLTextCheckingController::substitute(const TextRange &range, const QString &replacement)
{
    m_correctedWord.clear();
    m_textView->replaceCharactersInRange(range, replacement);
    const TextRange selection = m_textView->selectedRange();
    m_substitutionRevision = m_textView->document()->revision();
    m_substitutionCaret = selection.length == 0 ? selection.location : -1;
}

bool KPLTextCheckingController::revertLastSubstitution()
{
    if (!m_textView || m_substitutionRevision < 0 || m_textView->document()->revision() != m_substitutionRevision) {
        return false;
    }
    const TextRange selection = m_textView->selectedRange();
    if (selection.length > 0 || selection.location != m_substitutionCaret) {
        return false;
    }
    m_substitutionRevision = -1;
    if (!m_correctedWord.isEmpty()) {
        // A correction taken back is not made again.
        m_keptWords.insert(m_correctedWord);
        m_correctedWord.clear();
    }
    m_textView->undo(nullptr);
    return true;
}

bool KPLTextCheckingController::correctWordEndingAt(int position)
{
    if (!checker()->isAvailable()) {
        return false;
    }
    const QTextBlock block = m_textView->document()->findBlock(position);
    if (!block.isValid()) {
        return false;
    }
    const QString line = block.text();
    const QList<TextRange> words = KPLSpellingScanner::words(line, block.position(), block.position(), position, nullptr);
    if (words.isEmpty() || words.last().end() != position || isInCodeOrMarkup(words.last().location)) {
        return false;
    }
    const TextRange word = words.last();
    const QString text = line.mid(word.location - block.position(), word.length);
    if (m_keptWords.contains(text) || isSpeltRight(text)) {
        return false;
    }
    const QStringList guesses = checker()->guesses(text, 1);
    if (guesses.isEmpty()) {
        return false;
    }
    substitute(word, guesses.first());
    m_correctedWord = text;
    return true;
}

bool KPLTextCheckingController::substituteQuote(int location, QChar typed)
{
    if (isInCodeOrMarkup(location)) {
        return false;
    }
    const QTextDocument *document = m_textView->document();
    const QChar before = location > 0 ? document->characterAt(location - 1) : QChar(QLatin1Char('\n'));
    const bool opening = location == 0 || isSpaceCharacter(before) || QStringView(u"([{<\u201C\u2018\u2014\u2013-/").contains(before);
    const bool isDouble = typed == QLatin1Char('"');
    const QChar quote = isDouble ? QChar(opening ? 0x201C : 0x201D) : QChar(opening ? 0x2018 : 0x2019);
    substitute(TextRange{location, 1}, QString(quote));
    return true;
}

bool KPLTextCheckingController::substituteDash(int location, QChar typed)
{
    if (typed == QLatin1Char('-') || typed == QLatin1Char('>')) {
        return false;
    }
    const QTextBlock block = m_textView->document()->findBlock(location);
    const QString line = block.text();
    const int column = location - block.position();
    if (column < 2 || line.mid(column - 2, 2) != QLatin1String("--") || line.contains(QLatin1Char('|'))) {
        return false;
    }
    // Not a rule, a heading underline or a comment's "<!--": text comes before, and no "-", "!" or "<".
    const QStringView lead = QStringView(line).left(column - 2);
    if (lead.trimmed().isEmpty() || QStringView(u"-!<").contains(lead.back())) {
        return false;
    }
    if (isInCodeOrMarkup(location - 2)) {
        return false;
    }
    substitute(TextRange{location - 2, 2}, QString(QChar(0x2014)));
    return true;
}

bool KPLTextCheckingController::substituteSymbol(int location, QChar typed)
{
    const QTextBlock block = m_textView->document()->findBlock(location);
    const QString line = block.text();
    const int column = location - block.position();
    const QStringView upTo = QStringView(line).left(column + 1); // with the typed character
    const auto replaceEnding = [&](int length, const QString &symbol) {
        const int start = block.position() + column + 1 - length;
        if (isInCodeOrMarkup(start)) {
            return false;
        }
        substitute(TextRange{start, length}, symbol);
        return true;
    };
    if (typed == QLatin1Char(')')) {
        static const std::pair<QLatin1StringView, QChar> symbols[] = {
            {QLatin1StringView("(c)"), QChar(0x00A9)},  {QLatin1StringView("(C)"), QChar(0x00A9)},
            {QLatin1StringView("(r)"), QChar(0x00AE)},  {QLatin1StringView("(R)"), QChar(0x00AE)},
            {QLatin1StringView("(tm)"), QChar(0x2122)}, {QLatin1StringView("(TM)"), QChar(0x2122)},
        };
        for (const auto &[pattern, symbol] : symbols) {
            if (upTo.endsWith(pattern)) {
                return replaceEnding(int(pattern.size()), QString(symbol));
            }
        }
        return false;
    }
    if (typed == QLatin1Char('.') && upTo.endsWith(u"...")
        && (upTo.size() == 3 || upTo.at(upTo.size() - 4) != QLatin1Char('.'))) {
        return replaceEnding(3, QString(QChar(0x2026)));
    }
    // A fraction, once something other than its digits follows it.
    if (typed.isLetterOrNumber() || typed == QLatin1Char('/') || column < 3) {
        return false;
    }
    static const std::pair<QLatin1StringView, QChar> fractions[] = {
        {QLatin1StringView("1/2"), QChar(0x00BD)},
        {QLatin1StringView("1/4"), QChar(0x00BC)},
        {QLatin1StringView("3/4"), QChar(0x00BE)},
    };
    const QStringView ending = QStringView(line).mid(column - 3, 3);
    const bool alone = column == 3 || !(line.at(column - 4).isLetterOrNumber() || line.at(column - 4) == QLatin1Char('/')
                                        || line.at(column - 4) == QLatin1Char('.'));
    for (const auto &[pattern, symbol] : fractions) {
        if (alone && ending == pattern) {
            const int start = block.position() + column - 3;
            if (isInCodeOrMarkup(start)) {
                return false;
            }
            substitute(TextRange{start, 3}, QString(symbol));
            return true;
        }
    }
    return false;
}

bool KPLTextCheckingController::substituteLink(int location, QChar typed)
{
    if (typed != QLatin1Char(' ') && typed != QLatin1Char('\t')) {
        return false;
    }
    const QTextBlock block = m_textView->document()->findBlock(location);
    const QString line = block.text();
    const int column = location - block.position();
    int start = column;
    while (start > 0 && !line.at(start - 1).isSpace()) {
        --start;
    }
    int end = column;
    while (end > start && QStringView(u".,;:!?").contains(line.at(end - 1))) {
        --end;
    }
    const QString address = line.mid(start, end - start);
    static const QRegularExpression web(QStringLiteral("^(https?|ftp)://[^\\s<>\"'`]*[A-Za-z0-9]"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = web.match(address);
    if (!match.hasMatch() || match.capturedLength() != address.size()) {
        return false;
    }
    static const QRegularExpression reference(QStringLiteral("^ {0,3}\\[[^\\]]+\\]:\\s*$"));
    if (reference.match(line.left(start)).hasMatch() || isInCodeOrMarkup(block.position() + start)) {
        return false;
    }
    substitute(TextRange{block.position() + start, end - start}, QLatin1Char('<') + address + QLatin1Char('>'));
    return true;
}

// ---- Keys ----------------------------------------------------------------------------------------------

bool KPLTextCheckingController::textViewDoCommandBySelector(KPLMDTextView *textView, const QString &selector)
{
    if (selector == QLatin1String("deleteBackward:") && revertLastSubstitution()) {
        return true;
    }
    if (selector == QLatin1String("insertNewline:") && textView->isAutomaticSpellingCorrectionEnabled()
        && textView->selectedRange().length == 0) {
        correctWordEndingAt(textView->selectedRange().location);
    }
    return m_next && m_next->textViewDoCommandBySelector(textView, selector);
}
