#pragma once

#include "platform/TextRange.h"

#include <QPointer>
#include <QWidget>

class KPLTextCheckingController;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Show Spelling and Grammar": a small window that walks the misspelt words of the editor last
// used. It shows the word found (selected in the text) and its guesses; Change puts the word in
// the field in its place (one undo step), Find Next goes on, Ignore passes over the word in this
// document and Learn adds it to the user's word list, each then finding the next word.
class KPLSpellingPanel : public QWidget
{
    Q_OBJECT
public:
    explicit KPLSpellingPanel(QWidget *parent = nullptr);

    // The program's panel, made on first use.
    static KPLSpellingPanel *shared();

    // Shows the panel on the editor of `checking` as the active window (it takes the keys) and
    // finds its next misspelt word.
    void showFor(KPLTextCheckingController *checking);
    KPLTextCheckingController *target() const { return m_target; }

    // The word found (empty when there is none), the field and the guesses shown.
    QString misspelledWord() const { return m_word; }
    QLineEdit *wordField() const { return m_field; }
    QListWidget *guessList() const { return m_guesses; }

    void findNext();
    void change();
    void ignore();
    void learn();

private:
    void followFocus(QWidget *now);
    void showWord(const TextRange &found);

    QPointer<KPLTextCheckingController> m_target;
    QString m_word;
    TextRange m_range{TextRange::NotFound, 0};
    QLabel *m_status = nullptr;
    QLineEdit *m_field = nullptr;
    QListWidget *m_guesses = nullptr;
    QPushButton *m_change = nullptr;
    QPushButton *m_ignore = nullptr;
    QPushButton *m_learn = nullptr;
};
