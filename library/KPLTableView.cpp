#include "library/KPLTableView.h"

#include <QItemSelectionModel>
#include <QKeyEvent>

KPLTableView::KPLTableView(QWidget *parent) : QListView(parent)
{
    setTabKeyNavigation(false);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

bool KPLTableView::hasSelectedRow() const
{
    return selectionModel() && selectionModel()->hasSelection();
}

bool KPLTableView::event(QEvent *event)
{
    // Tab would otherwise move the focus to the next widget before the view sees it.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QListView::event(event);
}

void KPLTableView::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        && hasSelectedRow()) {
        emit deleteKeyDidPress();
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier)) {
            emit backtabKeyDown();
        } else {
            emit tabKeyDown();
        }
        event->accept();
        return;
    case Qt::Key_Left:
        emit leftKeyDown();
        event->accept();
        return;
    case Qt::Key_Right:
        emit rightKeyDown();
        event->accept();
        return;
    case Qt::Key_Up:
        emit upKeyDown();
        break;
    case Qt::Key_Down:
        emit downKeyDown();
        break;
    case Qt::Key_Return:
        if (!(event->modifiers() & Qt::KeypadModifier)) {
            emit enterKeyDown();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

QModelIndex KPLTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if ((cursorAction != MoveUp && cursorAction != MoveDown) || !model()) {
        return QListView::moveCursor(cursorAction, modifiers);
    }
    const QModelIndex current = currentIndex();
    const int step = cursorAction == MoveUp ? -1 : 1;
    const int rows = model()->rowCount(rootIndex());
    int row = current.isValid() ? current.row() + step : (step > 0 ? 0 : rows - 1);
    for (; row >= 0 && row < rows; row += step) {
        const QModelIndex candidate = model()->index(row, modelColumn(), rootIndex());
        if (!isRowHidden(row) && (model()->flags(candidate) & Qt::ItemIsSelectable)) {
            return candidate;
        }
    }
    return current;
}

void KPLTableView::startDrag(Qt::DropActions supportedActions)
{
    QListView::startDrag(supportedActions);
    emit dragDidEnd();
}
