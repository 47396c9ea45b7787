#pragma once

#include "platform/TextRange.h"

#include <QPointer>
#include <QWidget>

class KPLMDTextView;
class QLabel;
class QLineEdit;
class QWidget;

// The find bar under an editor's text: a find field, an optional replace row, next and previous,
// replace and replace all. Matching is literal and ignores letter case; searches wrap around the
// end of the text. Escape closes the bar and gives the keyboard back to the text.
//
// While the bar shows, every match in sight is marked in the text (the selected one is drawn as
// the selection) and the bar says where the selection stands: "3 of 12", "12 found" when the
// selection is no match, "Not found"; after Replace All it says how many it replaced. Typing in
// the find field selects the first match from where the selection starts. Tab goes from the find
// field to the replace field, then to the buttons.
class KPLFindBar : public QWidget
{
    Q_OBJECT
public:
    explicit KPLFindBar(KPLMDTextView *textView, QWidget *parent = nullptr);

    // Shows the bar (with the replace row when asked) and focuses the find field.
    void showBar(bool withReplace);
    void closeBar();
    bool isReplaceShown() const;

    QLineEdit *findField() const { return m_find; }
    QLineEdit *replaceField() const { return m_replace; }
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

    // Undo and Redo (the menu's and their keys) while a button of the bar has the keyboard: the
    // text's, so Replace All can be taken back at once. The fields keep their own.
    Q_INVOKABLE void undo(QObject *sender);
    Q_INVOKABLE void redo(QObject *sender);

    // The starts of the matches in the text, in order (empty while the bar is hidden).
    QList<int> matchStarts() const { return m_matches; }
    // What the bar says about the matches.
    QString statusText() const;

    // The match at or after `from` (before `before` going back), wrapping; NotFound when none.
    static TextRange findIn(const QString &text, const QString &needle, int from, bool backwards);
    // The starts of the matches of `needle` in `text`, one after the other without overlap.
    static QList<int> matchesIn(const QString &text, const QString &needle);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Finds the matches again (the text or the find string changed) and marks them.
    void refreshMatches();
    // Marks the matches near the visible part of the text and says where the selection stands.
    void markMatches();
    void showStatus();
    void findFromSelectionStart();

    QPointer<KPLMDTextView> m_textView;
    QLineEdit *m_find = nullptr;
    QLineEdit *m_replace = nullptr;
    QWidget *m_replaceRow = nullptr;
    QLabel *m_status = nullptr;
    QList<int> m_matches;
    // The text and the find string the matches were found for.
    int m_matchesRevision = -1;
    QString m_matchesNeedle;
    // Set after Replace All until the next search: "Replaced N".
    int m_replacedCount = -1;
};
