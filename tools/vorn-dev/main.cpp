// vorn-dev: developer command that exposes the engine and the library to scripts and benchmarks.
#include "DevCommand.h"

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
