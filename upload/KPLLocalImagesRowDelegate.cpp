#include "upload/KPLLocalImagesRowDelegate.h"

#include "upload/KPLLocalImagesTableModel.h"
#include "core/LocalizedStrings.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

constexpr int kButtonWidth = 64;
constexpr int kButtonHeight = 24;
constexpr int kMargin = 8;
constexpr int kTags[] = {KPLLocalImagesRowDelegate::CopyButtonTag, KPLLocalImagesRowDelegate::RemoveButtonTag,
                         KPLLocalImagesRowDelegate::OpenButtonTag};

} // namespace

KPLLocalImagesRowDelegate::KPLLocalImagesRowDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QRect KPLLocalImagesRowDelegate::buttonRect(const QRect &rowRect, int tag)
{
    int slot = -1;
    for (int i = 0; i < 3; ++i) {
        if (kTags[i] == tag) {
            slot = i;
        }
    }
    if (slot < 0) {
        return {};
    }
    const int right = rowRect.right() - kMargin - (2 - slot) * (kButtonWidth + 4);
    return QRect(right - kButtonWidth + 1, rowRect.center().y() - kButtonHeight / 2, kButtonWidth, kButtonHeight);
}

QString KPLLocalImagesRowDelegate::buttonTitle(int tag) const
{
    switch (tag) {
    case CopyButtonTag:
        return KPLLocalizedString(QStringLiteral("Publish/trancopyBtn"));
    case RemoveButtonTag:
        return KPLLocalizedString(QStringLiteral("Publish/tranRemoveURL"));
    default:
        return KPLLocalizedString(QStringLiteral("Publish/tranOpenURL"));
    }
}

QSize KPLLocalImagesRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), kRowHeight);
}

void KPLLocalImagesRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    const QRect rect = option.rect;
    const QImage image = index.data(Qt::DecorationRole).value<QImage>();
    const QRect imageRect(rect.left() + kMargin, rect.top() + (rect.height() - KPLLocalImagesTableModel::kThumbnailSize) / 2,
                          KPLLocalImagesTableModel::kThumbnailSize, KPLLocalImagesTableModel::kThumbnailSize);
    if (!image.isNull()) {
        const QSize size = image.size().scaled(imageRect.size(), Qt::KeepAspectRatio);
        painter->drawImage(QRect(imageRect.center() - QPoint(size.width() / 2, size.height() / 2), size), image);
    }

    const int textLeft = imageRect.right() + kMargin;
    const int textRight = buttonRect(rect, CopyButtonTag).left() - kMargin;
    const int lineHeight = option.fontMetrics.height();
    const QString lines[] = {
        KPLLocalizedString(QStringLiteral("Publish/tranLocal")) + QLatin1Char(' ') + index.data(KPLLocalImagesTableModel::LocalURLRole).toString(),
        KPLLocalizedString(QStringLiteral("Publish/tranRemote")) + QLatin1Char(' ') + index.data(KPLLocalImagesTableModel::RemoteURLRole).toString(),
    };
    painter->save();
    painter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    for (int i = 0; i < 2; ++i) {
        const QRect line(textLeft, rect.center().y() - lineHeight - 2 + i * (lineHeight + 4), std::max(0, textRight - textLeft), lineHeight);
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, option.fontMetrics.elidedText(lines[i], Qt::ElideMiddle, line.width()));
    }
    painter->restore();

    const bool uploaded = !index.data(KPLLocalImagesTableModel::RemoteURLRole).toString().isEmpty();
    for (const int tag : kTags) {
        QStyleOptionButton button;
        button.rect = buttonRect(rect, tag);
        button.text = buttonTitle(tag);
        button.state = QStyle::State_Raised | (uploaded ? QStyle::State_Enabled : QStyle::State_None);
        style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    }
}

bool KPLLocalImagesRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                            const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            for (const int tag : kTags) {
                if (buttonRect(option.rect, tag).contains(mouse->position().toPoint())) {
                    emit buttonClicked(index.row(), tag);
                    return true;
                }
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
