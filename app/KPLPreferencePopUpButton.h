#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

// A pop-up button as the preference panes use it: items with a title and an integer tag,
// separators, and items that are shown but cannot be chosen (disabled).
//
// Titles are unique: adding a title the list already holds removes the earlier item first, so the
// title moves to the end. Separators are never merged or removed that way.
//
// Selecting from code (`selectItemWithTitle`, `selectItemWithTag`) never counts as the user's
// choice; a title or tag no item carries leaves the button without a selection. `pickItemWithTitle`
// and `pickItemWithTag` choose as the user does: they select the item and emit `activated`, which
// is what bindings and actions listen to. Main thread only.
class KPLPreferencePopUpButton : public QComboBox
{
    Q_OBJECT
public:
    explicit KPLPreferencePopUpButton(QWidget *parent = nullptr);

    // Adds an item at the end (see the class comment on unique titles); returns its index.
    int addItemWithTitle(const QString &title, qint64 tag = 0, bool enabled = true);
    void addSeparator();
    void removeAllItems();

    int numberOfItems() const { return count(); }
    QString titleOfItem(int index) const;
    qint64 tagOfItem(int index) const;
    bool isSeparatorItem(int index) const;
    bool isItemEnabled(int index) const;
    void setItemEnabled(int index, bool enabled);
    // Titles of the items that are not separators, in order.
    QStringList itemTitles() const;

    // Index of the first item (not a separator) with this title or tag; -1 when none.
    int indexOfItemWithTitle(const QString &title) const;
    int indexOfItemWithTag(qint64 tag) const;

    // Selects the item; false (and no selection) when no item carries the title or tag.
    bool selectItemWithTitle(const QString &title);
    bool selectItemWithTag(qint64 tag);

    // The selected item's title and tag; empty and 0 when nothing is selected.
    QString titleOfSelectedItem() const;
    qint64 selectedTag() const;

    // Chooses the item as the user would (select, then emit activated). A missing, disabled or
    // separator item is not chosen: false, and nothing changes.
    bool pickItemWithTitle(const QString &title);
    bool pickItemWithTag(qint64 tag);
    bool pickItemAtIndex(int index);
};
