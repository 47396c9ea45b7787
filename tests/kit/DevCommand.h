#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// A vorn-dev subcommand. Define one per file with a static DevCommand object:
//   static DevCommand cmd("prefs", "prefs dump | prefs set KEY VALUE", runPrefs);
// `run` gets the arguments after the subcommand name and returns the exit code
// (0 success, 2 bad use; use DevCommand::fail for the one-line error).
struct DevCommand {
    using Run = int (*)(int argc, char **argv, const QStringList &args);
    DevCommand(const char *name, const char *usage, Run run);

    const char *name;
    const char *usage;
    Run run;

    // Prints "vorn-dev: <message>" on standard error and returns 2.
    static int fail(const QString &message);
    // Writes text to standard output as UTF-8, flushed at once.
    static void out(const QString &text);
    static void outBytes(const QByteArray &bytes);
    // Runs the event loop until `done` answers true (true) or `milliseconds` have passed (false).
    static bool waitFor(const std::function<bool()> &done, int milliseconds);
    // The JSON object in the file at `path`; nothing, with `error` set, when the file can't be read
    // or holds no object.
    static std::optional<QVariantMap> readJsonObject(const QString &path, QString *error);
};
