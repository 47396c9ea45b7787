#pragma once

#include "site/TQTemplateRange.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

// A block opened by a marker and not yet closed, as the engine keeps it on its open-blocks stack.
struct TQTemplateBlockFrame {
    // The marker that opened the block.
    QString name;
    // The marker names that may close it.
    QStringList endNames;
    // The opening marker's arguments.
    QStringList args;
    // Where the opening marker stands in the template.
    TQTemplateRange startMarkerRange;
    // The variables that belong to the block (loop variables, names set inside it).
    QVariantMap vars;
};
