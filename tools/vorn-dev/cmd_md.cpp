// vorn-dev md: Markdown to an HTML body through MarkdownWrap, with the settings as stored.
#include "tests/kit/DevCommand.h"

#include "core/MyPreferences.h"
#include "render/KPLMarkdownToHTMLInfo.h"
#include "render/MarkdownWrap.h"

#include <QFile>

#include <cstdio>

namespace CmdMd {

namespace {

const char kUsage[] = "md [--type N] [--newline-br 0|1] [--info] [--toc-string] [FILE]";

// A short read is no sign of the end; only a read of 0 bytes stops the loop. 100000 bytes arrive,
// for instance, as 65536, then 34464, then 0.
QByteArray readAllStdin()
{
    QByteArray bytes;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
        bytes.append(chunk, qsizetype(n));
    }
    return bytes;
}

// Reads the options, then the whole input, and picks the MarkdownWrap entry point that belongs to
// the type. What the options leave open comes from the stored preferences.
int runMd(int, char **, const QStringList &args)
{
    int type = 0;
    // -1 means that the option was not given, which leaves the choice to the stored preference; 0
    // and 1 override it.
    int newlineBR = -1;
    bool printInfo = false;
    bool printToc = false;
    QString file;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--type") || a == QLatin1String("--newline-br")) {
            if (i + 1 >= args.size()) {
                return DevCommand::fail(QStringLiteral("md: %1 needs a value").arg(a));
            }
            bool ok = false;
            // After the ++i, args[i] is the value while a still refers to the option's name, so
            // the messages below can quote either.
            const int value = args[++i].toInt(&ok);
            if (a == QLatin1String("--type")) {
                if (!ok || value < 0 || value > 5) {
                    return DevCommand::fail(QStringLiteral("md: --type takes 0 to 5, not '%1'").arg(args[i]));
                }
                type = value;
            } else {
                if (!ok || (value != 0 && value != 1)) {
                    return DevCommand::fail(QStringLiteral("md: --newline-br takes 0 or 1, not '%1'").arg(args[i]));
                }
                newlineBR = value;
            }
        } else if (a == QLatin1String("--info")) {
            printInfo = true;
        } else if (a == QLatin1String("--toc-string")) {
            printToc = true;
        } else if (a.startsWith(QLatin1String("--")) || !file.isEmpty()) {
            return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
        } else {
            // A lone "-" also lands here, as it lacks the "--" prefix, and is later read as
            // standard input. A second file name is refused by the branch above.
            file = a;
        }
    }

    QByteArray bytes;
    if (file.isEmpty() || file == QLatin1String("-")) {
        bytes = readAllStdin();
    } else {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            return DevCommand::fail(QStringLiteral("md: cannot read %1: %2").arg(file, in.errorString()));
        }
        bytes = in.readAll();
    }
    const QString markdown = QString::fromUtf8(bytes);
    const MyPreferences *prefs = MyPreferences::sharedInstance();
    // The cast relies on the 0 to 5 check made while parsing.
    const auto renderType = MarkdownRenderType(type);
    const bool newline = newlineBR < 0 ? prefs->isTranslateNewlineToBRtags() : newlineBR == 1;

    KPLMarkdownToHTMLInfo info;
    QString body;
    QString toc;
    if (printToc) {
        // The core conversion with the arguments the type's entry point passes, to catch the TOC.
        const bool perDocument = type == 0 || type == 5;
        // Types 0 and 5 always ask for the TOC and follow --newline-br. The others take both from
        // the preferences: "--type 2 --newline-br 1" still uses the stored newline setting, and
        // the TOC depends on isRenderTOC().
        body = MarkdownWrap::markdownToHtml(markdown, prefs->isSmartypants(), perDocument || prefs->isRenderTOC(),
                                            prefs->isRenderTOC(),
                                            perDocument ? newline : prefs->isTranslateNewlineToBRtags(),
                                            prefs->isEnableMath(), renderType, &toc, &info);
    } else if (type == 0 || type == 5) {
        // This overload alone takes the newline choice; the calls for the other types have no such
        // parameter, so --newline-br does not affect them.
        body = MarkdownWrap::markdownToHtml(markdown, newline, renderType, &info);
    } else if (type == 1) {
        body = MarkdownWrap::markdownToEvernotehHtml(markdown, &info);
    } else {
        body = MarkdownWrap::markdownToHtml(markdown, renderType, &info);
    }

    DevCommand::out(printToc ? toc : body);
    if (printInfo) {
        const auto line = [](const char *name, bool value) {
            DevCommand::out(QStringLiteral("%1=%2\n").arg(QLatin1String(name)).arg(value ? 1 : 0));
        };
        // The text is printed exactly as rendered, so a line break is added only where it lacks
        // one. That keeps the first "name=value" line on a line of its own; empty text gets the
        // break as well.
        if (!(printToc ? toc : body).endsWith(u'\n')) {
            DevCommand::out(QStringLiteral("\n"));
        }
        line("isChartOldFlowSeq", info.isChartOldFlowSeq());
        line("isChartMermaid", info.isChartMermaid());
        line("isChartPlantUML", info.isChartPlantUML());
        line("isChartECharts", info.isChartECharts());
        line("isChartVIZ", info.isChartVIZ());
        line("isHaveLaTeX", info.isHaveLaTeX());
        line("isHaveCodeBlock", info.isHaveCodeBlock());
    }
    return 0;
}

DevCommand md("md", "md [--type N] [--newline-br 0|1] [--info] [--toc-string] [FILE]  (--toc-string prints the TOC "
                    "instead of the body)",
              runMd);

} // namespace

} // namespace CmdMd
