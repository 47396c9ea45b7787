#pragma once

#include <QListView>

// The list of a pane (the document list, the quick search panel): a one-column item view that
// turns its keys into signals, so the window moves the focus between panes and the pane runs its
// commands.
//
// - Ctrl (exactly, keypad flag aside) with Delete or Backspace while a row is selected:
//   `deleteKeyDidPress`, nothing else.
// - Tab: `tabKeyDown`, Shift+Tab: `backtabKeyDown`; the focus stays (the window moves it).
// - Left, Right, Return: their signal, nothing else.
// - Up, Down: their signal first, then the selection moves to the next row that can be selected
//   (group rows are passed over; with none left it stays).
// - Any other key: the usual handling.
class KPLTableView : public QListView
{
    Q_OBJECT
public:
    explicit KPLTableView(QWidget *parent = nullptr);

    // True when a row is selected.
    bool hasSelectedRow() const;

signals:
    // A drag that started in the view has ended (dropped anywhere or cancelled).
    void dragDidEnd();
    // The keys above.
    void tabKeyDown();
    void backtabKeyDown();
    void leftKeyDown();
    void rightKeyDown();
    void upKeyDown();
    void downKeyDown();
    void enterKeyDown();
    void deleteKeyDidPress();

protected:
    bool event(QEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
};
