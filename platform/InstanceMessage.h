#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What a second start of the program hands to the running one: the files and vornlib links of its
// command line, its commands ("quick-note" from --quick-note, "quick-search" from --quick-search),
// or nothing ("reopen": bring the program forward). Sent as one CBOR map
// {"kind": "open" | "reopen", "files": [absolute paths], "urls": ["vornlib:..."],
// "commands": [names]}, at most kMaxBytes long; the receiver checks every field before anything
// opens.
class InstanceMessage
{
public:
    static constexpr qsizetype kMaxBytes = 1024 * 1024;
    static constexpr qsizetype kMaxItems = 4096;
    static constexpr qsizetype kMaxItemLength = 4096;

    QStringList files; // absolute, cleaned paths
    QStringList urls;  // vornlib: links, as given
    QStringList commands; // known command names, in the order given

    // The commands a start may carry.
    static const QStringList &knownCommands();

    bool isReopen() const { return files.isEmpty() && urls.isEmpty() && commands.isEmpty(); }

    // The message of a command line (program name excluded), read relative to `workingDir`: paths
    // are made absolute, file: URLs become paths, vornlib: links are kept, other URLs and options
    // other than the commands' (arguments starting with '-') are dropped. No argument left means
    // "reopen".
    static InstanceMessage fromArguments(const QStringList &arguments, const QString &workingDir);

    QByteArray toCbor() const;
    // The message encoded in `bytes`, or nullopt (with the reason in `error`) when the bytes are
    // not exactly one well-formed message: wrong types, unknown keys, a relative path, a link of
    // another scheme, too many or too long entries, trailing bytes, or more than kMaxBytes.
    static std::optional<InstanceMessage> fromCbor(const QByteArray &bytes, QString *error = nullptr);

    friend bool operator==(const InstanceMessage &a, const InstanceMessage &b)
    {
        return a.files == b.files && a.urls == b.urls && a.commands == b.commands;
    }
};
