// The document info pane docked beside a generated 1 MB document with 3,000 headings while one
// character is typed every 50 ms for 10 s, run through `vorn-dev ui doc-info --timing`, and the
// same typing without the pane. Reports the longest main-thread outline refresh and count request,
// the longest count on its worker and the keystroke p99 of both runs (targets: 8 ms, 3 ms,
// 100 ms, p99 at most 2 ms above the run without the pane).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QString generatedDocument()
{
    QString out;
    out.reserve(1 << 20);
    const int headings = 3000;
    const int perSection = (1 << 20) / headings;
    for (int i = 0; i < headings; ++i) {
        out += QStringLiteral("%1 Heading number %2\n\n").arg(QString(1 + i % 3, QLatin1Char('#'))).arg(i);
        const qsizetype target = out.size() + perSection - 30;
        while (out.size() < target) {
            out += QStringLiteral("Some plain words of a paragraph with *emphasis* in it.\n");
        }
        out += QLatin1Char('\n');
    }
    return out;
}

QJsonObject runTool(const QTemporaryDir &home, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(VORN_DEV_PATH), QStringList{QStringLiteral("ui"), QStringLiteral("doc-info")} + args);
    if (!tool.waitForFinished(300000) || tool.exitCode() != 0) {
        return {};
    }
    const QList<QByteArray> lines = tool.readAllStandardOutput().trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object().value(QStringLiteral("timing")).toObject();
}

void InfoPaneWhileTyping(benchmark::State &state)
{
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("notes/long.md"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(generatedDocument().toUtf8()) < 0) {
        state.SkipWithError("cannot write the document");
        return;
    }
    out.close();
    for (auto _ : state) {
        const QJsonObject pane =
            runTool(home, {QStringLiteral("--type"), QStringLiteral("2"), QStringLiteral("--timing"), file,
                           QStringLiteral("idle"), QStringLiteral("typing 10"), QStringLiteral("idle")});
        const QJsonObject bare = runTool(home, {QStringLiteral("--no-pane"), file, QStringLiteral("typing 10")});
        if (pane.isEmpty() || bare.isEmpty()) {
            state.SkipWithError("vorn-dev ui doc-info failed");
            return;
        }
        state.counters["outlineMainMs"] = pane.value(QStringLiteral("outlineMainMs")).toDouble();
        state.counters["countMainMs"] = pane.value(QStringLiteral("countMainMs")).toDouble();
        state.counters["countWorkerMs"] = pane.value(QStringLiteral("countWorkerMs")).toDouble();
        state.counters["keyP99Ms"] = pane.value(QStringLiteral("keyP99Ms")).toDouble();
        state.counters["keyP99NoPaneMs"] = bare.value(QStringLiteral("keyP99Ms")).toDouble();
    }
}

} // namespace

BENCHMARK(InfoPaneWhileTyping)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
