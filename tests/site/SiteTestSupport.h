#pragma once

#include "site/ICUTemplateMatcher.h"
#include "site/TQTemplateEngine.h"
#include "site/TQTemplateEngineDelegate.h"

#include <QStringList>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

namespace SiteTest {

// Dates in UTC and plain English, whatever the machine is set to.
inline void useUtcAndPlainLocale()
{
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US_POSIX"), status);
}

// Records what an engine reports, errors as "error CODE FLAG TEXT" lines.
class Recorder : public TQTemplateEngineDelegate
{
public:
    void templateEngineBlockStarted(TQTemplateEngine *, const TQTemplateBlockFrame &block) override
    {
        events.append(QStringLiteral("start ") + block.name);
    }
    void templateEngineBlockEnded(TQTemplateEngine *, const TQTemplateBlockFrame &block) override
    {
        events.append(QStringLiteral("end ") + block.name);
    }
    void templateEngineFinishedProcessingTemplate(TQTemplateEngine *) override
    {
        events.append(QStringLiteral("finished"));
    }
    void templateEngineEncounteredError(TQTemplateEngine *, const TQTemplateEngineError &error,
                                        bool isContinuing) override
    {
        errors.append(QStringLiteral("error %1 %2 ").arg(error.code).arg(isContinuing ? 1 : 0)
                      + error.localizedDescription);
        domains.append(error.domain);
    }

    QStringList errors;
    QStringList domains;
    QStringList events;
};

// An engine with the site build's matcher and a recorder as its delegate.
struct Engine {
    Engine()
    {
        engine.setMatcher(ICUTemplateMatcher::matcherWithTemplateEngine(&engine));
        engine.setDelegate(&recorder);
    }
    QString render(const QString &text, const QVariantMap &variables = {})
    {
        return engine.processTemplate(text, variables).value_or(QStringLiteral("<nothing>"));
    }

    TQTemplateEngine engine;
    Recorder recorder;
};

} // namespace SiteTest
