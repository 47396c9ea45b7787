#include "library/KPLListRowDelegate.h"

#include "app/KPLFocusStyle.h"

#include "library/KPLListModel.h"
#include "library/KPLListTableRowView.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTextLayout>

namespace {

constexpr qreal kDateLineHeight = 13;
constexpr qreal kBodyMinLineHeight = 16;
constexpr qreal kBodyLineSpacing = 1;

int topInset(int displayType)
{
    switch (displayType) {
    case KPLListRowText::TwoLine:
        return 7;
    case KPLListRowText::TitleOnly:
        return 8;
    default:
        return 8;
    }
}

} // namespace

KPLListRowDelegate::KPLListRowDelegate(KPLListModel *model, OptionsProvider options, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_options(std::move(options))
{
}

QSize KPLListRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = option.rect.width() > 0 ? option.rect.width() : 100;
    return QSize(width, KPLListModel::rowHeight(index.data(KPLListModel::IsGroupRole).toBool(), m_model->displayType()));
}

void KPLListRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const KPLListDataItemPtr row = m_model->rowAt(index.row());
    if (!row) {
        return;
    }
    painter->save();
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    KPLListTableRowView rowView;
    rowView.setIsDarkTheme(m_isDarkTheme);
    rowView.bounds = option.rect;
    rowView.selected = option.state & QStyle::State_Selected;
    rowView.emphasized = view && view->hasFocus();
    rowView.palette = option.palette;
    rowView.drawSelectionInRect(painter, option.rect);
    painter->setPen(m_gridColor);
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    if (row->isGroup()) {
        paintGroup(painter, option, row->title());
    } else {
        const KPLListRowText::Options options = m_options ? m_options() : KPLListRowText::Options();
        paintDocument(painter, option, KPLListRowText::forRow(row, options), options);
    }
    painter->restore();
    // The row the keys move from, while the list has them.
    if (option.state & QStyle::State_HasFocus) {
        KPLFocusStyle::drawRing(painter, option.rect, option.palette);
    }
}

void KPLListRowDelegate::paintGroup(QPainter *painter, const QStyleOptionViewItem &option, const QString &title) const
{
    QFont font = option.font;
    font.setPixelSize(KPLListRowText::kSmallFontPixels);
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(option.palette.color(QPalette::Text));
    const QRect rect = option.rect.adjusted(kLeftInset, 0, -kRightInset, 0);
    painter->drawText(rect, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(font).elidedText(title, Qt::ElideRight, rect.width()));
}

void KPLListRowDelegate::paintDocument(QPainter *painter, const QStyleOptionViewItem &option,
                                       const KPLListRowText &text, const KPLListRowText::Options &options) const
{
    const QRect rect = option.rect.adjusted(kLeftInset, topInset(text.displayType()), -kRightInset, 0);
    const qreal width = qMax(1, rect.width());
    painter->setClipRect(option.rect);
    qreal y = rect.top();

    if (!text.dateLine().isEmpty()) {
        QTextLayout layout(text.dateLine(), option.font);
        layout.setFormats(text.dateFormats(options, option.font));
        QTextOption noWrap;
        noWrap.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(noWrap);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, qMax<qreal>(0, kDateLineHeight - line.height())));
        }
        layout.endLayout();
        if (line.isValid() && line.naturalTextWidth() > width) {
            // Truncated at the tail.
            QFont small = option.font;
            small.setPixelSize(KPLListRowText::kSmallFontPixels);
            const QString ellipsis(QChar(0x2026));
            const qreal ellipsisWidth = QFontMetricsF(small).horizontalAdvance(ellipsis);
            painter->save();
            painter->setClipRect(QRectF(rect.left(), y, width - ellipsisWidth, kDateLineHeight + 4), Qt::IntersectClip);
            layout.draw(painter, QPointF(rect.left(), y));
            painter->restore();
            painter->setFont(small);
            painter->setPen(options.dateColor);
            painter->drawText(QPointF(rect.left() + width - ellipsisWidth, y + line.position().y() + line.ascent()),
                              ellipsis);
        } else {
            layout.draw(painter, QPointF(rect.left(), y));
        }
        y += qMax<qreal>(kDateLineHeight, line.isValid() ? line.height() : 0) + 2;
    }

    if (!text.body().isEmpty()) {
        // The title-and-summary paragraph keeps lines at least 16 high with 1 between them; in the
        // two shorter styles the title takes its natural height.
        const bool tall = text.displayType() != KPLListRowText::TwoLine && text.displayType() != KPLListRowText::TitleOnly;
        const qreal minHeight = tall ? kBodyMinLineHeight : 0;
        const qreal spacing = tall ? kBodyLineSpacing : 0;
        QTextLayout layout(text.body(), option.font);
        layout.setFormats(text.bodyFormats(options, option.font));
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrap);
        const qreal bottom = option.rect.bottom() - y;
        qreal lineY = 0;
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(width);
            const qreal height = qMax(minHeight, line.height());
            line.setPosition(QPointF(0, lineY + height - line.height()));
            lineY += height + spacing;
            if (lineY > bottom) {
                break;
            }
        }
        layout.endLayout();
        layout.draw(painter, QPointF(rect.left(), y));
    }
}
