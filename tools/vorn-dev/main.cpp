// vorn-dev: developer command that exposes the engine and the library to scripts and benchmarks.
#include "tests/kit/DevCommand.h"

#include <QFile>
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

static void printUsage(FILE *to)
{
    std::fprintf(to, "usage: vorn-dev COMMAND [ARGS...]\n");
    for (const auto &[name, cmd] : registry()) {
        std::fprintf(to, "  vorn-dev %s\n", cmd->usage);
    }
    std::fprintf(to, "vorn-dev help COMMAND prints the manual of COMMAND.\n");
}

// The manual's section on `name` (the "### name" part of tools/vorn-dev/README.md, built into the
// program) without its heading and code fences; empty when the manual has none.
static QString manualSection(const QString &name)
{
    QFile manual(QStringLiteral(":/vorn-dev/README.md"));
    if (!manual.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    const QStringList lines = QString::fromUtf8(manual.readAll()).split(QLatin1Char('\n'));
    const QString heading = QStringLiteral("### ") + name;
    QStringList section;
    bool inside = false;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1Char('#'))) {
            if (inside) {
                break;
            }
            inside = line.trimmed() == heading;
            continue;
        }
        if (inside && !line.startsWith(QLatin1String("```"))) {
            section << line;
        }
    }
    while (!section.isEmpty() && section.first().trimmed().isEmpty()) {
        section.removeFirst();
    }
    while (!section.isEmpty() && section.last().trimmed().isEmpty()) {
        section.removeLast();
    }
    return section.isEmpty() ? QString() : section.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// vorn-dev help COMMAND: the manual's section on COMMAND, or its usage line when the manual has none.
static int printHelp(const char *name)
{
    auto it = registry().find(name);
    if (it == registry().end()) {
        std::fprintf(stderr, "vorn-dev: unknown command '%s' (try vorn-dev help)\n", name);
        return 2;
    }
    const QString section = manualSection(QString::fromUtf8(name));
    if (section.isEmpty()) {
        std::printf("usage: vorn-dev %s\n", it->second->usage);
        return 0;
    }
    DevCommand::out(section);
    return 0;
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
        if (argc == 3) {
            return printHelp(argv[2]);
        }
        if (argc > 3) {
            return DevCommand::fail(QStringLiteral("help takes one command name"));
        }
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
