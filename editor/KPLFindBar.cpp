#include "editor/KPLFindBar.h"

#include "editor/KPLMDTextView.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Matches this many characters before and after the visible text are marked too, so a short
// scroll shows them at once.
constexpr int kMarkMargin = 5000;

} // namespace

KPLFindBar::KPLFindBar(KPLMDTextView *textView, QWidget *parent) : QWidget(parent), m_textView(textView)
{
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(6, 4, 6, 4);
    rows->setSpacing(4);

    auto *findRow = new QHBoxLayout;
    m_find = new QLineEdit(this);
    m_find->setPlaceholderText(KPLLocalizedString(QStringLiteral("Find")));
    auto *previous = new QPushButton(KPLLocalizedTitle(QStringLiteral("Previous")), this);
    auto *next = new QPushButton(KPLLocalizedTitle(QStringLiteral("Next")), this);
    auto *done = new QPushButton(KPLLocalizedTitle(QStringLiteral("Done")), this);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    findRow->addWidget(m_find, 1);
    findRow->addWidget(m_status);
    findRow->addWidget(previous);
    findRow->addWidget(next);
    findRow->addWidget(done);
    rows->addLayout(findRow);

    m_replaceRow = new QWidget(this);
    auto *replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    m_replace = new QLineEdit(m_replaceRow);
    m_replace->setPlaceholderText(KPLLocalizedString(QStringLiteral("Replace")));
    auto *replace = new QPushButton(KPLLocalizedTitle(QStringLiteral("Replace")), m_replaceRow);
    auto *all = new QPushButton(KPLLocalizedTitle(QStringLiteral("Replace All")), m_replaceRow);
    replaceRow->addWidget(m_replace, 1);
    replaceRow->addWidget(replace);
    replaceRow->addWidget(all);
    rows->addWidget(m_replaceRow);

    // Tab goes from the find field to the replace field, then on to the buttons.
    QWidget::setTabOrder(m_find, m_replace);
    QWidget::setTabOrder(m_replace, previous);
    QWidget::setTabOrder(previous, next);
    QWidget::setTabOrder(next, done);
    QWidget::setTabOrder(done, replace);
    QWidget::setTabOrder(replace, all);

    connect(m_find, &QLineEdit::textChanged, this, [this] {
        m_replacedCount = -1;
        refreshMatches();
    });
    connect(m_find, &QLineEdit::textEdited, this, &KPLFindBar::findFromSelectionStart);
    if (m_textView) {
        connect(m_textView, &QTextEdit::textChanged, this, &KPLFindBar::refreshMatches);
        connect(m_textView, &QTextEdit::cursorPositionChanged, this, &KPLFindBar::showStatus);
        connect(m_textView, &QTextEdit::selectionChanged, this, &KPLFindBar::showStatus);
        connect(m_textView->verticalScrollBar(), &QScrollBar::valueChanged, this, &KPLFindBar::markMatches);
    }
    connect(m_find, &QLineEdit::returnPressed, this, [this] { findNext(); });
    connect(next, &QPushButton::clicked, this, [this] { findNext(); });
    connect(previous, &QPushButton::clicked, this, [this] { findPrevious(); });
    connect(done, &QPushButton::clicked, this, &KPLFindBar::closeBar);
    connect(m_replace, &QLineEdit::returnPressed, this, &KPLFindBar::replaceAndFind);
    connect(replace, &QPushButton::clicked, this, &KPLFindBar::replaceAndFind);
    connect(all, &QPushButton::clicked, this, [this] { replaceAll(); });
    hide();
}

void KPLFindBar::showBar(bool withReplace)
{
    m_replaceRow->setVisible(withReplace);
    show();
    m_find->setFocus();
    m_find->selectAll();
    refreshMatches();
}

void KPLFindBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_matches.clear();
    m_matchesRevision = -1;
    m_replacedCount = -1;
    if (m_textView) {
        m_textView->setFindMatches({});
    }
}

void KPLFindBar::refreshMatches()
{
    if (!m_textView || isHidden()) {
        return;
    }
    const QString needle = findString();
    const int revision = m_textView->document()->revision();
    if (revision == m_matchesRevision && needle == m_matchesNeedle) {
        markMatches();
        return;
    }
    if (revision != m_matchesRevision) {
        // The text changed since Replace All (an Undo, typing): what it replaced is history.
        m_replacedCount = -1;
    }
    m_matchesRevision = revision;
    m_matchesNeedle = needle;
    m_matches = matchesIn(m_textView->string(), needle);
    markMatches();
}

void KPLFindBar::markMatches()
{
    if (!m_textView || isHidden()) {
        return;
    }
    const int length = int(m_matchesNeedle.size());
    TextRange visible = m_textView->theVisibleCharRange();
    if (visible.length == 0) {
        visible = {0, 0};
    }
    const int from = visible.location - kMarkMargin;
    const int to = visible.end() + kMarkMargin;
    QList<TextRange> marks;
    for (auto it = std::lower_bound(m_matches.cbegin(), m_matches.cend(), from - length);
         it != m_matches.cend() && *it <= to; ++it) {
        marks.append({*it, length});
    }
    m_textView->setFindMatches(marks);
    showStatus();
}

QString KPLFindBar::statusText() const
{
    if (m_replacedCount >= 0) {
        return KPLLocalizedString(QStringLiteral("Replaced %1")).arg(m_replacedCount);
    }
    if (!m_textView || m_matchesNeedle.isEmpty()) {
        return QString();
    }
    if (m_matches.isEmpty()) {
        return KPLLocalizedString(QStringLiteral("Not found"));
    }
    const TextRange selection = m_textView->selectedRange();
    const auto it = std::lower_bound(m_matches.cbegin(), m_matches.cend(), selection.location);
    if (it != m_matches.cend() && *it == selection.location && selection.length == m_matchesNeedle.size()) {
        return KPLLocalizedString(QStringLiteral("%1 of %2")).arg(int(it - m_matches.cbegin()) + 1).arg(m_matches.size());
    }
    return KPLLocalizedString(QStringLiteral("%1 found")).arg(m_matches.size());
}

void KPLFindBar::showStatus()
{
    if (!isHidden()) {
        m_status->setText(statusText());
    }
}

void KPLFindBar::findFromSelectionStart()
{
    if (!m_textView || findString().isEmpty()) {
        return;
    }
    const TextRange found = findIn(m_textView->string(), findString(), m_textView->selectedRange().location, false);
    if (!found.isNotFound()) {
        m_textView->setSelectedRange(found);
        m_textView->scrollRangeToVisible(found);
    }
    showStatus();
}

void KPLFindBar::closeBar()
{
    hide();
    if (m_textView) {
        m_textView->setFocus();
    }
}

bool KPLFindBar::isReplaceShown() const
{
    return !m_replaceRow->isHidden();
}

QString KPLFindBar::findString() const
{
    return m_find->text();
}

void KPLFindBar::setFindString(const QString &text)
{
    m_find->setText(text);
}

QString KPLFindBar::replaceString() const
{
    return m_replace->text();
}

void KPLFindBar::setReplaceString(const QString &text)
{
    m_replace->setText(text);
}

TextRange KPLFindBar::findIn(const QString &text, const QString &needle, int from, bool backwards)
{
    if (needle.isEmpty() || needle.size() > text.size()) {
        return {TextRange::NotFound, 0};
    }
    const int n = int(needle.size());
    qsizetype at = -1;
    if (!backwards) {
        at = text.indexOf(needle, std::clamp(from, 0, int(text.size())), Qt::CaseInsensitive);
        if (at < 0) {
            at = text.indexOf(needle, 0, Qt::CaseInsensitive);
        }
    } else {
        // A match must end at or before `from`.
        const int lastStart = from - n;
        if (lastStart >= 0) {
            at = text.lastIndexOf(needle, lastStart, Qt::CaseInsensitive);
        }
        if (at < 0) {
            at = text.lastIndexOf(needle, -1, Qt::CaseInsensitive);
        }
    }
    return at < 0 ? TextRange{TextRange::NotFound, 0} : TextRange{int(at), n};
}

QList<int> KPLFindBar::matchesIn(const QString &text, const QString &needle)
{
    QList<int> starts;
    if (needle.isEmpty()) {
        return starts;
    }
    for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive)) {
        starts << int(at);
    }
    return starts;
}

bool KPLFindBar::findNext()
{
    if (!m_textView) {
        return false;
    }
    m_replacedCount = -1;
    const TextRange found = findIn(m_textView->string(), findString(), m_textView->selectedRange().end(), false);
    if (found.isNotFound()) {
        showStatus();
        return false;
    }
    m_textView->setSelectedRange(found);
    m_textView->scrollRangeToVisible(found);
    return true;
}

bool KPLFindBar::findPrevious()
{
    if (!m_textView) {
        return false;
    }
    m_replacedCount = -1;
    const TextRange found = findIn(m_textView->string(), findString(), m_textView->selectedRange().location, true);
    if (found.isNotFound()) {
        showStatus();
        return false;
    }
    m_textView->setSelectedRange(found);
    m_textView->scrollRangeToVisible(found);
    return true;
}

void KPLFindBar::replaceAndFind()
{
    if (!m_textView || findString().isEmpty()) {
        return;
    }
    const TextRange selection = m_textView->selectedRange();
    const QString selected = m_textView->string().mid(selection.location, selection.length);
    if (selection.length > 0 && selected.compare(findString(), Qt::CaseInsensitive) == 0) {
        m_textView->replaceText(replaceString(), selection);
        m_textView->setSelectedRange({selection.location + int(replaceString().size()), 0});
    }
    findNext();
}

int KPLFindBar::replaceAll()
{
    if (!m_textView || findString().isEmpty()) {
        return 0;
    }
    const QString text = m_textView->string();
    const QString needle = findString();
    const QList<int> starts = matchesIn(text, needle);
    if (starts.isEmpty()) {
        m_replacedCount = -1;
        showStatus();
        return 0;
    }
    {
        KPLMDTextView::UndoGroup group(m_textView);
        // From the end, so the earlier positions stay valid.
        for (auto it = starts.crbegin(); it != starts.crend(); ++it) {
            m_textView->replaceText(replaceString(), {*it, int(needle.size())});
        }
    }
    m_replacedCount = int(starts.size());
    refreshMatches();
    showStatus();
    return int(starts.size());
}

void KPLFindBar::undo(QObject *sender)
{
    if (m_textView) {
        m_textView->undo(sender);
    }
}

void KPLFindBar::redo(QObject *sender)
{
    if (m_textView) {
        m_textView->redo(sender);
    }
}

void KPLFindBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeBar();
        return;
    }
    QWidget::keyPressEvent(event);
}
