#pragma once

#include "site/TQTemplateBlockFrame.h"
#include "site/TQTemplateRange.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class TQTemplateEngine;

// A set of markers ("for", "if", ...) an engine hands the markers of a template to. A set is made
// for one engine (its constructor takes the engine) and belongs to that engine's thread.
class TQTemplateMarker
{
public:
    virtual ~TQTemplateMarker() = default;

    // The marker names this set handles.
    virtual QStringList markers() const = 0;
    // The names that may close a block opened by `marker`; empty when it opens no block.
    virtual QStringList endMarkersForMarker(const QString &marker) const = 0;
    // Handles one marker and returns what it writes (an invalid QVariant for nothing). The
    // handler reports through the references: whether a block began or ended, whether output is
    // on, where processing goes on, and variables to store. `currentBlockInfo` is the innermost
    // open block when this very set opened it, else null.
    virtual QVariant markerEncountered(const QString &marker, const QStringList &arguments, TQTemplateRange range,
                                       bool &blockStarted, bool &blockEnded, bool &outputEnabled,
                                       TQTemplateRange &nextRange, const TQTemplateBlockFrame *currentBlockInfo,
                                       QVariantMap &newVariables) = 0;
    // Called at the end of every run: forget everything about the template just processed.
    virtual void engineFinishedProcessingTemplate() = 0;
};
