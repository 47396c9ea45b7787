#include "editor/KPLSpellingPanel.h"

#include "editor/KPLMDTextView.h"
#include "editor/KPLTextCheckingController.h"

#include "app/KPLWindowCloseKeys.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

KPLSpellingPanel::KPLSpellingPanel(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setWindowTitle(KPLLocalizedString(QStringLiteral("Spelling")));
    auto *box = new QGridLayout(this);
    m_status = new QLabel(this);
    m_field = new QLineEdit(this);
    m_guesses = new QListWidget(this);
    m_change = new QPushButton(KPLLocalizedTitle(QStringLiteral("Change")), this);
    auto *next = new QPushButton(KPLLocalizedTitle(QStringLiteral("Find Next")), this);
    m_ignore = new QPushButton(KPLLocalizedTitle(QStringLiteral("Ignore")), this);
    m_learn = new QPushButton(KPLLocalizedTitle(QStringLiteral("Learn")), this);
    box->addWidget(m_status, 0, 0, 1, 2);
    box->addWidget(m_field, 1, 0);
    box->addWidget(m_change, 1, 1);
    box->addWidget(m_guesses, 2, 0, 4, 1);
    box->addWidget(next, 2, 1);
    box->addWidget(m_ignore, 3, 1);
    box->addWidget(m_learn, 4, 1);
    box->setRowStretch(5, 1);
    connect(m_change, &QPushButton::clicked, this, &KPLSpellingPanel::change);
    connect(next, &QPushButton::clicked, this, &KPLSpellingPanel::findNext);
    connect(m_ignore, &QPushButton::clicked, this, &KPLSpellingPanel::ignore);
    connect(m_learn, &QPushButton::clicked, this, &KPLSpellingPanel::learn);
    connect(m_guesses, &QListWidget::currentTextChanged, m_field, [this](const QString &guess) {
        if (!guess.isEmpty()) {
            m_field->setText(guess);
        }
    });
    connect(m_guesses, &QListWidget::itemDoubleClicked, this, &KPLSpellingPanel::change);
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { followFocus(now); });
    }
    showWord(TextRange{TextRange::NotFound, 0});
    KPLWindowCloseKeys::install(this);
}

KPLSpellingPanel *KPLSpellingPanel::shared()
{
    static QPointer<KPLSpellingPanel> panel;
    if (!panel) {
        panel = new KPLSpellingPanel();
        panel->setAttribute(Qt::WA_QuitOnClose, false);
    }
    return panel;
}

void KPLSpellingPanel::followFocus(QWidget *now)
{
    // The panel works on the editor used last.
    if (auto *view = qobject_cast<KPLMDTextView *>(now)) {
        if (KPLTextCheckingController *checking = view->textChecking()) {
            m_target = checking;
        }
    }
}

void KPLSpellingPanel::showFor(KPLTextCheckingController *checking)
{
    m_target = checking;
    if (!isVisible()) {
        // Over the middle of the editor's window, where the eyes are, not where the screen starts.
        QWidget *editor = checking && checking->textView() ? checking->textView()->window() : nullptr;
        if (editor && editor->isVisible()) {
            adjustSize();
            move(editor->frameGeometry().center() - QPoint(width() / 2, height() / 2));
        }
    }
    QWidget::show();
    raise();
    // Opened to be worked in: its keys (Escape, Ctrl+W, the word typed) go to it, not to the editor
    // behind it.
    activateWindow();
    findNext();
}

void KPLSpellingPanel::showWord(const TextRange &found)
{
    KPLMDTextView *view = m_target ? m_target->textView() : nullptr;
    m_range = found;
    m_word = view && !found.isNotFound() ? view->string().mid(found.location, found.length) : QString();
    m_guesses->clear();
    if (m_word.isEmpty()) {
        m_status->setText(KPLLocalizedString(QStringLiteral("No misspelt words found.")));
        m_field->clear();
    } else {
        m_status->setText(m_word);
        m_guesses->addItems(m_target->guesses(m_word, 10));
        m_field->setText(m_guesses->count() ? m_guesses->item(0)->text() : m_word);
    }
    m_change->setEnabled(!m_word.isEmpty());
    m_ignore->setEnabled(!m_word.isEmpty());
    m_learn->setEnabled(!m_word.isEmpty());
}

void KPLSpellingPanel::findNext()
{
    showWord(m_target ? m_target->checkSpelling() : TextRange{TextRange::NotFound, 0});
}

void KPLSpellingPanel::change()
{
    KPLMDTextView *view = m_target ? m_target->textView() : nullptr;
    const QString replacement = m_field->text();
    // Only while the word found is still there.
    if (view && !m_word.isEmpty() && !replacement.isEmpty()
        && view->string().mid(m_range.location, m_range.length) == m_word) {
        view->replaceCharactersInRange(m_range, replacement);
        view->setSelectedRange(TextRange{m_range.location + int(replacement.size()), 0});
    }
    findNext();
}

void KPLSpellingPanel::ignore()
{
    if (m_target && !m_word.isEmpty()) {
        m_target->ignoreSpelling(m_word);
    }
    findNext();
}

void KPLSpellingPanel::learn()
{
    if (m_target && !m_word.isEmpty()) {
        m_target->learnSpelling(m_word);
    }
    findNext();
}
