#pragma once

#include "site/TQTemplateMatch.h"
#include "site/TQTemplateRange.h"

#include <optional>

// Finds the markers and expressions of the engine's current template. A matcher is made for one
// engine (its constructor takes the engine, which it does not own).
class TQTemplateEngineMatcher
{
public:
    virtual ~TQTemplateEngineMatcher() = default;

    // Called at the start of every run, once the engine holds the run's template: take the
    // delimiters and the template from the engine.
    virtual void engineSettingsChanged() = 0;
    // The first marker or expression inside `range`, or nothing.
    virtual std::optional<TQTemplateMatch> firstMarkerWithinRange(TQTemplateRange range) = 0;
};
