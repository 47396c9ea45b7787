#pragma once

#include <QListView>
#include <QString>

// Keys of the document list, posted on the default centre with the list view as object and no
// user info.
inline const QString kKPLTableViewTabKeyDownNotification = QStringLiteral("kKPLTableViewTabKeyDownNotification");
inline const QString kKPLTableViewLeftKeyDownNotification = QStringLiteral("kKPLTableViewLeftKeyDownNotification");
inline const QString kKPLTableViewRightKeyDownNotification = QStringLiteral("kKPLTableViewRightKeyDownNotification");
inline const QString kKPLTableViewUpKeyDownNotification = QStringLiteral("kKPLTableViewUpKeyDownNotification");
inline const QString kKPLTableViewDownKeyDownNotification = QStringLiteral("kKPLTableViewDownKeyDownNotification");
inline const QString kKPLTableViewEnterKeyDownNotification = QStringLiteral("kKPLTableViewEnterKeyDownNotification");
inline const QString kKPLTableViewDeleteKeyDidPressNotification =
    QStringLiteral("kKPLTableViewDeleteKeyDidPressNotification");

// The list of a pane (the document list, the quick search panel): a one-column item view that
// turns its keys into notifications, so the window moves the focus between panes and the pane
// runs its commands.
//
// - Ctrl (exactly, keypad flag aside) with Delete or Backspace while a row is selected: the delete
//   notification, nothing else.
// - Tab and Shift+Tab: the Tab notification; the focus stays (the window moves it).
// - Left, Right, Return: their notification, nothing else.
// - Up, Down: their notification first, then the selection moves to the next row that can be
//   selected (group rows are passed over; with none left it stays).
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

protected:
    bool event(QEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
};
