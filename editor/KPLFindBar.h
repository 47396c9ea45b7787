#pragma once

#include "platform/TextRange.h"

#include <QPointer>
#include <QWidget>

class KPLMDTextView;
class QLineEdit;
class QWidget;

// The find bar under an editor's text: a find field, an optional replace row, next and previous,
// replace and replace all. Matching is literal and ignores letter case; searches wrap around the
// end of the text. Escape closes the bar and gives the keyboard back to the text.
class KPLFindBar : public QWidget
{
    Q_OBJECT
public:
    explicit KPLFindBar(KPLMDTextView *textView, QWidget *parent = nullptr);

    // Shows the bar (with the replace row when asked) and focuses the find field.
    void showBar(bool withReplace);
    void closeBar();
    bool isReplaceShown() const;

    QString findString() const;
    void setFindString(const QString &text);
    QString replaceString() const;
    void setReplaceString(const QString &text);

    // Selects the next (previous) match after (before) the selection, wrapping around; false when
    // the text holds none.
    bool findNext();
    bool findPrevious();
    // Replaces the selection when it is a match, then finds the next one.
    void replaceAndFind();
    // Replaces every match as one undo step; the number replaced.
    int replaceAll();

    // The match at or after `from` (before `before` going back), wrapping; NotFound when none.
    static TextRange findIn(const QString &text, const QString &needle, int from, bool backwards);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<KPLMDTextView> m_textView;
    QLineEdit *m_find = nullptr;
    QLineEdit *m_replace = nullptr;
    QWidget *m_replaceRow = nullptr;
};
