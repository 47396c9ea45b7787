/*
 * Builds a sidebar pane: an outline over a tree model, with a bottom row of buttons and a message
 * label. A row delegate paints the outline and asks the pane for row height, icon, title and look
 * at paint time, so a change of look needs a repaint and no change to the model. The pane starts
 * with its own model and can be switched to a shared one. The window that shows it supplies the
 * full-screen state and the application owners; without a window the pane falls back to defaults.
 */
#include "library/KPLBaseTreeViewController.h"

#include "library/KPLBaseWindowController.h"
#include "library/KPLTreeController.h"
#include "library/KPLTreeOutlineView.h"
#include "library/KPLTreeTableRowView.h"

#include "app/AppDelegatePointer.h"
#include "app/KPLFocusStyle.h"
#include "core/ImageExt.h"
#include "librarydb/KPLBaseTreeItem.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Rows of this kind are headings: an upper-case bold title with a shadow and no count.
constexpr qint64 kGroup = 1;
// The icon of this kind is brought to 17 x 17, whatever size the image file has.
constexpr qint64 kTag = 99;

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}

// The family is the application's default font. Sizes are in pixels, so the text keeps its
// proportion to the fixed row height whatever the screen's point scaling.
QFont systemFont(int pixelSize, bool bold)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Paints a row: the selection, the kind's icon, the styled title.
class TreeRowDelegate : public QStyledItemDelegate
{
public:
    explicit TreeRowDelegate(KPLBaseTreeViewController *pane) : QStyledItemDelegate(pane), m_pane(pane) {}

    // The height comes from the pane's rowHeightForItem. The outline has uniform row heights on,
    // so Qt measures one row and applies the result to the rest; an override that varies by item
    // would not show.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(),
                     m_pane->rowHeightForItem(KPLTreeOutlineView::treeItemAt(index)));
    }

    // The base class paint is not called, so what a row shows is drawn here, from back to front:
    // selection, icon, title, then the focus ring on top.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A temporary that lives for this one call; it is used for its selection drawing.
        KPLTreeTableRowView row;
        row.setIsDarkTheme(m_pane->isDarkTheme());
        row.bounds = option.rect;
        row.selected = option.state & QStyle::State_Selected;
        // Either the row's own focus state or focus on the outline counts, so selected rows keep
        // the strong colour while the tree has the keys.
        row.emphasized = (option.state & QStyle::State_HasFocus) || m_pane->outlineView()->hasFocus();
        row.drawSelectionInRect(painter, option.rect);

        // A row without an item still gets its selection background, but no icon or title.
        const KPLBaseTreeItem *item = KPLTreeOutlineView::treeItemAt(index);
        if (!item) {
            return;
        }
        QRect text = option.rect.adjusted(2, 0, -4, 0);
        const QImage icon = m_pane->createIconByIconType(item->catType());
        if (!icon.isNull()) {
            // The size in logical pixels: a 34-pixel image with a device pixel ratio of 2 is laid
            // out 17 wide.
            const QSize size = icon.size() / icon.devicePixelRatio();
            const QRect target(QPoint(text.left(), option.rect.center().y() - size.height() / 2), size);
            painter->drawImage(target, icon);
            // QRect::right() is the last pixel inside the icon. For a 17-wide icon in a row
            // starting at 0, the icon covers 2 to 18 and the text starts at 24.
            text.setLeft(target.right() + 6);
        }
        m_pane->getAttributeStringWithCatTreeItem(item, m_pane->isShowItemCount()).draw(painter, text);
        // The row the keys move from, while the tree has them.
        if (option.state & QStyle::State_HasFocus) {
            KPLFocusStyle::drawRing(painter, option.rect, option.palette);
        }
    }

private:
    KPLBaseTreeViewController *m_pane;
};

} // namespace

// The delegate gets the pane as its parent because setItemDelegate does not take ownership. The
// switch button has no icon until updateSwitchCatsAndTagsButtonIcon first runs, normally through
// updateUIWithDarkMode.
KPLBaseTreeViewController::KPLBaseTreeViewController(QWidget *parent) : QWidget(parent)
{
    m_outlineView = new KPLTreeOutlineView(this);
    m_treeController = new KPLTreeController(this);
    m_outlineView->setModel(m_treeController);
    m_outlineView->setItemDelegate(new TreeRowDelegate(this));
    m_outlineView->setFrameShape(QFrame::NoFrame);
    m_outlineView->setUniformRowHeights(true);

    m_addButton = new QToolButton(this);
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setAutoRaise(true);
    connect(m_addButton, &QToolButton::clicked, this, [this] { addCategoryButtonAction(m_addButton); });
    m_switchCatsAndTagsButton = new QToolButton(this);
    m_switchCatsAndTagsButton->setAutoRaise(true);
    m_lbMsg = new QLabel(this);
    QFont small;
    small.setPixelSize(11);
    m_lbMsg->setFont(small);
    // A message longer than the pane is wide (the end of a site build) goes on more lines, never
    // cut off; it is the label's tooltip too.
    m_lbMsg->setWordWrap(true);
    // Overrides the label's own minimum, so a long word in a message cannot hold the pane wider
    // than the user wants it.
    m_lbMsg->setMinimumWidth(1);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, m_topMargin, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_outlineView, 1);
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(6, 2, 6, 2);
    bottom->addWidget(m_addButton);
    bottom->addWidget(m_lbMsg, 1);
    bottom->addWidget(m_switchCatsAndTagsButton);
    m_layout->addLayout(bottom);
    setMinimumWidth(120);
    setAutoFillBackground(true);
}

KPLBaseTreeViewController::~KPLBaseTreeViewController() = default;

// Null and the present model are ignored. The pane does not take ownership of the new model, so it
// must outlive its use here.
void KPLBaseTreeViewController::setTreeController(KPLTreeController *controller)
{
    if (controller && controller != m_treeController) {
        m_treeController = controller;
        // setModel gives the view a new selection model and leaves the old one to the caller, so
        // it is fetched before and deleted after. Connections made to the old selection model end
        // here and have to be made again.
        QItemSelectionModel *old = m_outlineView->selectionModel();
        m_outlineView->setModel(controller);
        delete old;
    }
}

KPLBaseWindowController *KPLBaseTreeViewController::baseWindowController() const
{
    return m_baseWindowController;
}

void KPLBaseTreeViewController::setBaseWindowController(KPLBaseWindowController *window)
{
    m_baseWindowController = window;
}

// Must run again when the window enters or leaves full screen. A pane without a window gets the
// 30-pixel margin.
void KPLBaseTreeViewController::updateTreeViewConstraint()
{
    KPLBaseWindowController *controller = m_baseWindowController;
    m_topMargin = controller && controller->isInFullScreen() ? 18 : 30;
    m_layout->setContentsMargins(0, m_topMargin, 0, 0);
}

void KPLBaseTreeViewController::setAddButtonMenu(QMenu *menu)
{
    m_addButtonMenu = menu;
}

// The add button prefers the menu set by setAddButtonMenu and falls back to its own; other tool
// buttons use their own. A sender that is no tool button, or has no menu, does nothing.
void KPLBaseTreeViewController::addCategoryButtonAction(QWidget *sender)
{
    auto *button = qobject_cast<QToolButton *>(sender);
    QMenu *menu = !button ? nullptr : button == m_addButton && m_addButtonMenu ? m_addButtonMenu.data() : button->menu();
    if (menu) {
        menu->popup(button->mapToGlobal(QPoint(0, 0)));
    }
}

// The window's application comes first; a pane not yet in a window uses the running one.
AppDelegate *KPLBaseTreeViewController::appDelegate() const
{
    return m_baseWindowController ? m_baseWindowController->appDelegate() : AppDelegatePointer::runningApplication();
}

AppOwners KPLBaseTreeViewController::owners() const
{
    return AppOwners::of(appDelegate());
}

void KPLBaseTreeViewController::reloadTreeData()
{
    m_treeController->rearrangeObjects();
}

bool KPLBaseTreeViewController::checkCatTypeIsDBCatItem(qint64 catType)
{
    return catType != 1 && catType != 14 && catType != 15 && catType != 18 && catType != 19;
}

// Unlike checkCatTypeIsDBCatItem, this lets the group (1) through.
bool KPLBaseTreeViewController::checkCatTypeIsDragDropAble(qint64 catType)
{
    return catType != 14 && catType != 15 && catType != 18 && catType != 19;
}

// Light icons are cached under the kind and dark ones under the kind times 1000, so kind 11 uses
// 11 and 11000. The kinds with icons run from 11 to 99, so the two ranges do not meet. The cache
// is not locked: call this from the GUI thread.
QImage KPLBaseTreeViewController::iconForType(qint64 catType, bool dark)
{
    static QHash<qint64, QImage> cache;
    const qint64 key = dark ? catType * 1000 : catType;
    if (auto it = cache.constFind(key); it != cache.constEnd()) {
        return *it;
    }
    QString name;
    switch (catType) {
    case 11:
        name = dark ? QStringLiteral("icFolderWebDark_2") : QStringLiteral("icFolderWeb_2");
        break;
    case 12:
    case 13:
        name = dark ? QStringLiteral("icFolderWebDark") : QStringLiteral("icFolderWeb");
        break;
    case 14:
    case 16:
        name = dark ? QStringLiteral("icTrashDark") : QStringLiteral("icTrash");
        break;
    case 15:
        name = dark ? QStringLiteral("icAllDark") : QStringLiteral("icAll");
        break;
    case 18:
        name = dark ? QStringLiteral("icTimeDark") : QStringLiteral("icTime");
        break;
    case 19:
        name = dark ? QStringLiteral("icUncateDark") : QStringLiteral("icUncate");
        break;
    case 50:
        name = dark ? QStringLiteral("file-iconDark") : QStringLiteral("file-icon");
        break;
    case kTag:
        name = dark ? QStringLiteral("tree-icon-dark-tag") : QStringLiteral("tree-icon-light-tag");
        break;
    default:
        return {};
    }
    QImage image = ImageExt::imageNamed(name);
    // A missing image is not cached, so the next call looks for it again.
    if (image.isNull()) {
        return {};
    }
    if (catType == kTag && image.size() != QSize(17, 17)) {
        image = image.scaled(17, 17, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    cache.insert(key, image);
    return image;
}

QImage KPLBaseTreeViewController::createIconByIconType(qint64 catType) const
{
    return iconForType(catType, m_isDarkTheme);
}

// Active is the state Qt shows while the pointer is over an auto-raise button; it gets the
// grey-tinted image. Without an image the tinting is skipped and the button has an empty icon.
void KPLBaseTreeViewController::updateSwitchCatsAndTagsButtonIcon()
{
    QImage image = ImageExt::imageNamed(m_isDarkTheme ? QStringLiteral("button-tags-dark") : QStringLiteral("button-tags-light"));
    if (!image.isNull() && image.size() != QSize(17, 17)) {
        image = image.scaled(17, 17, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    m_switchImage = image;
    m_switchAlternateImage = image.isNull() ? QImage() : ImageExt::imageWithTintColor(image, rgb(0.52, 0.52, 0.52));
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(m_switchImage), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(m_switchAlternateImage), QIcon::Active);
    m_switchCatsAndTagsButton->setIcon(icon);
    m_switchCatsAndTagsButton->setIconSize(QSize(17, 17));
}

// The flag is set first because the switch icon, and later the row painting, read it.
void KPLBaseTreeViewController::updateUIWithDarkMode(bool dark)
{
    m_isDarkTheme = dark;
    m_outlineView->setIsDarkTheme(dark);
    updateSwitchCatsAndTagsButtonIcon();
    update();
}

// Builds the title as runs with their own font and colour: an item named Notes with 12 documents
// gives "Notes" at 13 pixels and " (12)" at 11. A null item gives a title without runs.
KPLTreeRowTitle KPLBaseTreeViewController::getAttributeStringWithCatTreeItem(const KPLBaseTreeItem *item,
                                                                              bool isShowItemCount) const
{
    KPLTreeRowTitle title;
    if (!item) {
        return title;
    }
    const bool group = item->catType() == kGroup;
    KPLTreeRowTitle::Run name;
    name.text = group ? item->name().toUpper() : item->name();
    name.color = m_isDarkTheme ? rgb(0.92, 0.92, 0.91) : rgb(0.31, 0.31, 0.30);
    name.font = systemFont(13, group);
    if (group) {
        name.hasShadow = true;
        name.shadowColor = QColor::fromRgbF(0.053f, 0.088f, 0.205f, 0.6f);
        name.shadowBlurRadius = 0.5;
    }
    title.runs.append(name);
    if (!group && isShowItemCount) {
        KPLTreeRowTitle::Run count;
        count.text = QStringLiteral(" (%1)").arg(item->itemCount());
        count.font = systemFont(11, false);
        count.color = m_isDarkTheme ? rgb(0.56, 0.56, 0.55) : rgb(0.4, 0.4, 0.4);
        title.runs.append(count);
    }
    return title;
}

// An empty string clears both the label and the tooltip, which is how hideMessageInfo works.
void KPLBaseTreeViewController::showMessageInfo(const QString &message)
{
    m_lbMsg->setText(message);
    m_lbMsg->setToolTip(message);
}

void KPLBaseTreeViewController::hideMessageInfo()
{
    showMessageInfo(QString());
}
