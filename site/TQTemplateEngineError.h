#pragma once

#include <QString>

// The error domain of every error the template engine reports.
inline constexpr char TQTemplateEngineErrorDomain[] = "TQTemplateEngineErrorDomain";

// The codes of the errors the template engine reports.
enum TQTemplateEngineErrorCode : qint64 {
    TQTemplateEngineErrorBlockBeganAndEnded = 0,
    TQTemplateEngineErrorUnexpectedBlockEnd = 1,
    TQTemplateEngineErrorUnknownMarker = 2,
    TQTemplateEngineErrorUnknownVariable = 3,
    TQTemplateEngineErrorNoEndMarkers = 4,
    TQTemplateEngineErrorInvalidResumeRange = 5,
    TQTemplateEngineErrorBlocksLeftOpen = 6,
    TQTemplateEngineErrorNoMatcher = 7,
    TQTemplateEngineErrorLimitReached = 8,
    TQTemplateEngineErrorCancelled = 9,
};

// An error as the engine hands it to its delegate.
struct TQTemplateEngineError {
    QString domain = QString::fromLatin1(TQTemplateEngineErrorDomain);
    qint64 code = 0;
    // The localised message, with the "Fatal Error: " prefix when the run does not go on.
    QString localizedDescription;
};
