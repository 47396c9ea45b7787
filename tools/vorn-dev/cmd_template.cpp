// vorn-dev template render: one engine of the site theme language over a template file.
#include "tests/kit/DevCommand.h"

#include "site/ICUTemplateMatcher.h"
#include "site/TQTemplateEngine.h"
#include "site/TQTemplateEngineDelegate.h"
#include "site/TQTemplateValue.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace CmdTemplate {

namespace {

// Parses the arguments of `template render`, renders the template one or more times through a
// TQTemplateEngine, and reports the result. Rendered text goes to stdout, while error lines and
// timing go to stderr, so the output can be compared byte for byte. Arguments and the variables
// file are checked before the engine is built, so a bad call prints no rendering. The engine
// reports problems to an ErrorLines delegate during each run, and the collected lines are printed
// once the runs are over.
const char kUsage[] =
    "template render TEMPLATE [VARS.json] [--now ISO-8601] [--delimiters \"MS ME ES EE F\"] [--repeat N]";

// Collects the errors of one run as "error CODE FLAG TEXT" lines.
class ErrorLines : public TQTemplateEngineDelegate
{
public:
    // FLAG is 1 when the engine says it carries on after the error and 0 when it does not: code 3
    // with isContinuing true gives "error 3 1 TEXT".
    void templateEngineEncounteredError(TQTemplateEngine *, const TQTemplateEngineError &error,
                                        bool isContinuing) override
    {
        if (recording) {
            lines.append(QStringLiteral("error ") + QString::number(error.code) + QLatin1String(isContinuing ? " 1 " : " 0 ")
                         + error.localizedDescription);
        }
    }

    // Cleared after the first run, so that --repeat 50 does not list the same errors fifty times.
    bool recording = true;
    QStringList lines;
};

int usage()
{
    return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
}

int runTemplate(int, char **, const QStringList &args)
{
    if (args.isEmpty() || args.first() != QLatin1String("render")) {
        return usage();
    }
    QString templatePath;
    QString variablesPath;
    QDateTime now;
    QStringList delimiters;
    int repeat = 0;
    // Starts at 1 because args[0] is the word "render", checked above.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--now") || a == QLatin1String("--delimiters") || a == QLatin1String("--repeat")) {
            if (i + 1 >= args.size()) {
                return DevCommand::fail(QStringLiteral("template render: %1 needs a value").arg(a));
            }
            // Advancing i consumes the value here, so a value that itself begins with "--" is not
            // taken for an option.
            const QString value = args.at(++i);
            if (a == QLatin1String("--now")) {
                now = QDateTime::fromString(value, Qt::ISODateWithMs);
                if (!now.isValid()) {
                    return DevCommand::fail(QStringLiteral("template render: --now takes an ISO-8601 date, not '%1'").arg(value));
                }
            } else if (a == QLatin1String("--delimiters")) {
                // Runs of whitespace count as one separator: "{%  %} {{ }} |" still gives five
                // words. Their order matters, since they are handed to the engine by index below.
                delimiters = value.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
                if (delimiters.size() != 5) {
                    return DevCommand::fail(QStringLiteral("template render: --delimiters takes five words \"MS ME ES EE F\", "
                                                           "not '%1'")
                                                .arg(value));
                }
            } else {
                bool ok = false;
                // Zero is refused because repeat == 0 stands for "option not given", which also
                // suppresses the render_ms line.
                repeat = value.toInt(&ok);
                if (!ok || repeat < 1) {
                    return DevCommand::fail(QStringLiteral("template render: --repeat takes a number of 1 or more, not '%1'").arg(value));
                }
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage();
        } else if (templatePath.isEmpty()) {
            templatePath = a;
        } else if (variablesPath.isEmpty()) {
            variablesPath = a;
        } else {
            return usage();
        }
    }
    if (templatePath.isEmpty()) {
        return usage();
    }
    if (!QFileInfo(templatePath).isFile()) {
        return DevCommand::fail(QStringLiteral("template render: no template file %1").arg(templatePath));
    }

    QVariantMap variables;
    if (!variablesPath.isEmpty()) {
        QFile file(variablesPath);
        if (!file.open(QIODevice::ReadOnly)) {
            return DevCommand::fail(QStringLiteral("template render: cannot read %1: %2").arg(variablesPath, file.errorString()));
        }
        QString error;
        variables = TQTemplateValue::variablesFromJson(file.readAll(), &error);
        if (!error.isEmpty()) {
            return DevCommand::fail(QStringLiteral("template render: %1: %2").arg(variablesPath, error));
        }
    }

    TQTemplateEngine engine;
    engine.setMatcher(ICUTemplateMatcher::matcherWithTemplateEngine(&engine));
    if (!delimiters.isEmpty()) {
        engine.setMarkerStartDelimiter(delimiters.at(0));
        engine.setMarkerEndDelimiter(delimiters.at(1));
        engine.setExpressionStartDelimiter(delimiters.at(2));
        engine.setExpressionEndDelimiter(delimiters.at(3));
        engine.setFilterDelimiter(delimiters.at(4));
    }
    if (now.isValid()) {
        // The clock returns the same captured moment on every call, so output that depends on the
        // date is repeatable across runs.
        engine.setClock([now] { return now; });
    }
    ErrorLines errors;
    engine.setDelegate(&errors);

    std::optional<QString> output;
    std::vector<double> runMs;
    const int runs = repeat > 0 ? repeat : 1;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        std::optional<QString> result = engine.processTemplateInFileAtPath(templatePath, variables);
        runMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Only the first run supplies the output and the errors; later runs are there for timing
        // alone.
        if (run == 0) {
            output = std::move(result);
            errors.recording = false;
        }
    }

    // An empty rendering still holds a value and counts as success; only a missing result skips
    // the output and makes the exit status 1.
    if (output) {
        DevCommand::outBytes(output->toUtf8());
    }
    // Flushed before anything goes to stderr, so the text comes ahead of the error lines when both
    // streams share a destination.
    std::fflush(stdout);
    for (const QString &line : std::as_const(errors.lines)) {
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    }
    if (repeat > 0) {
        std::sort(runMs.begin(), runMs.end());
        const size_t n = runMs.size();
        // An even count averages the two middle times: sorted 1, 2, 4, 9 gives (2 + 4) / 2 = 3. An
        // odd count takes the middle one, index 1 of three.
        const double median = n % 2 ? runMs[n / 2] : (runMs[n / 2 - 1] + runMs[n / 2]) / 2;
        std::fprintf(stderr, "render_ms %.3f\n", median);
    }
    return output ? 0 : 1;
}

DevCommand templateCommand("template", kUsage, runTemplate);

} // namespace

} // namespace CmdTemplate
