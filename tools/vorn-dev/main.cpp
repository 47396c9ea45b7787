// vorn-dev: developer command that exposes the engine and the library to scripts and benchmarks.
#include "DevCommand.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

static std::map<std::string, DevCommand *> &registry()
{
    static std::map<std::string, DevCommand *> commands;
    return commands;
}

DevCommand::DevCommand(const char *n, const char *u, Run r) : name(n), usage(u), run(r)
{
    registry()[n] = this;
}

bool DevCommand::waitFor(const std::function<bool()> &done, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

std::optional<QVariantMap> DevCommand::readJsonObject(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!json.isObject()) {
        *error = QStringLiteral("%1 is no JSON object: %2").arg(path, parseError.errorString());
        return std::nullopt;
    }
    return json.object().toVariantMap();
}

int DevCommand::fail(const QString &message)
{
    std::fprintf(stderr, "vorn-dev: %s\n", message.toUtf8().constData());
    return 2;
}

void DevCommand::out(const QString &text)
{
    outBytes(text.toUtf8());
}

void DevCommand::outBytes(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // A script reads each line as the command writes it, not when the command ends.
    std::fflush(stdout);
}

static void printUsage(FILE *to)
{
    std::fprintf(to, "usage: vorn-dev COMMAND [ARGS...]\n");
    for (const auto &[name, cmd] : registry()) {
        std::fprintf(to, "  vorn-dev %s\n", cmd->usage);
    }
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        return DevCommand::fail(QStringLiteral("no command given (try vorn-dev help)"));
    }
    const char *name = argv[1];
    if (!std::strcmp(name, "--version") || !std::strcmp(name, "version")) {
        std::printf("vorn-dev %s\n", VORN_VERSION);
        return 0;
    }
    if (!std::strcmp(name, "--help") || !std::strcmp(name, "help")) {
        printUsage(stdout);
        return 0;
    }
    auto it = registry().find(name);
    if (it == registry().end()) {
        std::fprintf(stderr, "vorn-dev: unknown command '%s' (try vorn-dev help)\n", name);
        return 2;
    }
    QStringList args;
    for (int i = 2; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    return it->second->run(argc, argv, args);
}
