#pragma once

#include "site/TQTemplateBlockFrame.h"
#include "site/TQTemplateEngineError.h"

class TQTemplateEngine;

// Told of what happens while an engine runs, on the engine's thread, during the run. Every
// operation does nothing unless overridden.
class TQTemplateEngineDelegate
{
public:
    virtual ~TQTemplateEngineDelegate() = default;

    // A block has been opened; `block` is the new innermost block.
    virtual void templateEngineBlockStarted(TQTemplateEngine *engine, const TQTemplateBlockFrame &block) {}
    // A block is about to be closed.
    virtual void templateEngineBlockEnded(TQTemplateEngine *engine, const TQTemplateBlockFrame &block) {}
    // The run is over.
    virtual void templateEngineFinishedProcessingTemplate(TQTemplateEngine *engine) {}
    // A mistake in the template (or in the engine's set-up). `isContinuing` is false when the run
    // stops there.
    virtual void templateEngineEncounteredError(TQTemplateEngine *engine, const TQTemplateEngineError &error,
                                                bool isContinuing)
    {
    }
};
