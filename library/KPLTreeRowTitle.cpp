#include "library/KPLTreeRowTitle.h"

#include <QFontMetrics>
#include <QPainter>

QString KPLTreeRowTitle::string() const
{
    QString text;
    for (const Run &run : runs) {
        text += run.text;
    }
    return text;
}

void KPLTreeRowTitle::draw(QPainter *painter, const QRect &rect) const
{
    painter->save();
    painter->setClipRect(rect);
    int x = rect.left();
    for (const Run &run : runs) {
        const QFontMetrics metrics(run.font);
        const int baseline = rect.top() + (rect.height() + metrics.ascent() - metrics.descent()) / 2;
        painter->setFont(run.font);
        if (run.hasShadow) {
            // A soft shadow one pixel below the text.
            QColor shadow = run.shadowColor;
            painter->setPen(shadow);
            painter->drawText(QPointF(x, baseline + 1), run.text);
        }
        painter->setPen(run.color);
        painter->drawText(QPointF(x, baseline), run.text);
        x += metrics.horizontalAdvance(run.text);
        if (x > rect.right()) {
            break;
        }
    }
    painter->restore();
}
