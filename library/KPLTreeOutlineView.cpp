#include "library/KPLTreeOutlineView.h"

#include "external/core/KPLExternalCategoryItem.h"
#include "core/ImageExt.h"
#include "librarydb/KPLBaseTreeItem.h"

#include <QHash>
#include <QKeyEvent>
#include <QPainter>

namespace {

// Arrow images, loaded once per process.
QImage arrowImage(const QString &name)
{
    static QHash<QString, QImage> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        it = cache.insert(name, ImageExt::imageNamed(name));
    }
    return *it;
}

constexpr qint64 kExternalFileKind = 50;

} // namespace

KPLTreeOutlineView::KPLTreeOutlineView(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setIndentation(16);
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
}

void KPLTreeOutlineView::setIsDarkTheme(bool dark)
{
    m_isDarkTheme = dark;
    viewport()->update();
}

QString KPLTreeOutlineView::disclosureImageName(bool expanded) const
{
    if (expanded) {
        return m_isDarkTheme ? QStringLiteral("icArrowBottomDark") : QStringLiteral("icArrowBottom");
    }
    return m_isDarkTheme ? QStringLiteral("icArrowRightDark") : QStringLiteral("icArrowRight");
}

KPLBaseTreeItem *KPLTreeOutlineView::treeItemAt(const QModelIndex &index)
{
    return index.isValid() ? index.data(kTreeItemRole).value<KPLBaseTreeItem *>() : nullptr;
}

QRect KPLTreeOutlineView::frameOfOutlineCellForIndex(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return {};
    }
    int depth = 0;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
        ++depth;
    }
    const QRect row = visualRect(index);
    const int x = depth * indentation() - horizontalOffset();
    if (x + horizontalOffset() <= 15) {
        return {};
    }
    return QRect(x, row.y(), indentation(), row.height());
}

QRect KPLTreeOutlineView::frameOfOutlineCellAtRow(int row) const
{
    QModelIndex index = model() ? model()->index(0, 0, rootIndex()) : QModelIndex();
    for (int i = 0; i < row && index.isValid(); ++i) {
        index = indexBelow(index);
    }
    return frameOfOutlineCellForIndex(index);
}

void KPLTreeOutlineView::toggleExpenderItem(const QModelIndex &index)
{
    if (!index.isValid()) {
        return;
    }
    setExpanded(index, !isExpanded(index));
}

bool KPLTreeOutlineView::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QTreeView::event(event);
}

void KPLTreeOutlineView::keyPressEvent(QKeyEvent *event)
{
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
    case Qt::Key_Right:
        emit rightKeyDown();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QModelIndexList selected = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
        if (selected.isEmpty()) {
            break;
        }
        const QModelIndex index = selected.first();
        KPLBaseTreeItem *item = treeItemAt(index);
        if (item && item->catType() == kExternalFileKind && item->asExternalCategory()) {
            emit enterKeyDown();
        } else {
            toggleExpenderItem(index);
        }
        event->accept();
        return;
    }
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

void KPLTreeOutlineView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    const QRect cell = frameOfOutlineCellForIndex(index);
    if (cell.isEmpty() || !model() || !model()->hasChildren(index)) {
        return;
    }
    const QImage image = arrowImage(disclosureImageName(isExpanded(index)));
    if (image.isNull()) {
        return;
    }
    QRect target(QPoint(0, 0), image.size() / image.devicePixelRatio());
    target.moveCenter(QRect(cell.x(), rect.y(), cell.width(), rect.height()).center());
    painter->drawImage(target, image);
}

void KPLTreeOutlineView::mousePressEvent(QMouseEvent *event)
{
    // A press in the disclosure cell toggles the row; the outermost level has no such cell.
    const QModelIndex index = indexAt(event->position().toPoint());
    const QRect cell = frameOfOutlineCellForIndex(index);
    if (index.isValid() && model()->hasChildren(index) && cell.contains(event->position().toPoint())) {
        toggleExpenderItem(index);
        event->accept();
        return;
    }
    if (index.isValid() && cell.isEmpty() && event->position().x() < (indentation() - horizontalOffset())) {
        // No disclosure cell here: select the row without toggling it.
        setCurrentIndex(index);
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void KPLTreeOutlineView::startDrag(Qt::DropActions supportedActions)
{
    if (m_dragBegan) {
        m_dragBegan(selectionModel()->selectedRows());
    }
    QTreeView::startDrag(supportedActions);
    if (m_dragEnded) {
        m_dragEnded();
    }
}
