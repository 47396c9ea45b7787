#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

class QPainter;
class QRect;

// The styled title of a sidebar row: runs of text, each with its font and colour, the first run
// optionally with a soft shadow. Drawn on one line, clipped at the right.
struct KPLTreeRowTitle {
    struct Run {
        QString text;
        QFont font;
        QColor color;
        bool hasShadow = false;
        QColor shadowColor;
        qreal shadowBlurRadius = 0;
    };
    QList<Run> runs;

    QString string() const;
    // Draws the runs from the rectangle's left edge, vertically centred.
    void draw(QPainter *painter, const QRect &rect) const;
};
