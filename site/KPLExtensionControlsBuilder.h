#pragma once

#include "site/KPLLibraryExtensionItem.h"

#include <QHash>
#include <QList>
#include <QString>
#include <Qt>

#include <functional>

class KPLDynamicControllListView;
class KPLExtensionValueInput;
class QObject;

// Lays out one label and one input box per extension field in a flipped container: from y 10 on,
// the label at (labelX, y + 1, labelWidth, 22), then the input at (inputX, y + labelAdvance,
// inputWidth, the field's height), then 10 points of space. Fields without a variable name get
// nothing. The container keeps its width and becomes y + 30 high.
class KPLExtensionControlsBuilder
{
public:
    struct Geometry {
        int labelX = 0;
        int labelWidth = 0;
        Qt::Alignment labelAlignment = Qt::AlignLeft;
        int inputX = 0;
        int inputWidth = 0;
        // How far below the label's row the input starts: 0 beside the label, 22 below it.
        int labelAdvance = 0;
    };

    // Empties the container and lays the fields out; returns the inputs by variable name, in
    // field order in `order`. Each input's text changes call `changed`.
    static QHash<QString, KPLExtensionValueInput *> build(KPLDynamicControllListView *container,
                                                          const QList<KPLLibraryExtensionItemPtr> &fields,
                                                          const Geometry &geometry, QObject *receiver,
                                                          const std::function<void()> &changed,
                                                          QList<KPLExtensionValueInput *> *order = nullptr);
    // Removes every child of the container.
    static void clear(KPLDynamicControllListView *container);
};
