// vorn-dev quicknote: the quick note off-screen on the data root of the environment: open the
// current note as the status item's popover does, or file it into a library.
#include "app/SharedServices.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevAppDelegate.h"
#include "tests/kit/DevRun.h"

#include "app/AppDelegate.h"
#include "app/KPLDocument.h"
#include "app/KPLDocumentController.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLQuickNoteViewController.h"
#include "librarydb/LibraryFileNumber.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

namespace CmdQuicknote {

namespace {

// Opens the quick note through its real view controller on top of development services, then
// either prints which note is current or replaces its text and files it. The options are parsed
// before anything is set up. The document controller, the alert presenter and the library must be
// in place before the note controller is made, since its document is expected right after
// construction. Failures after setup are printed as error lines with exit code 1, while bad
// options go through DevCommand::fail.
const char kUsage[] = "quicknote open [--now ISO] | quicknote file --lib DIR [--text TEXT] [--now ISO]\n"
                      "  open: the current note as the popover opens it; prints note ID PATH.\n"
                      "  file: DIR is the run's main library; sets the note's text when given, files it and\n"
                      "  prints filed ID created|appended, media N (files copied), note ID (after filing);\n"
                      "  error TEXT and exit 1 when it was not filed.";

// text is optional so that an empty --text, which clears the note, differs from none, which leaves
// it alone. now stays invalid and lib empty when not given.
struct Options {
    QString verb;
    QString lib;
    std::optional<QString> text;
    QDateTime now;
};

// Returns an empty string on success, otherwise the message to show; the options may then be
// partly filled and must not be used.
QString parse(const QStringList &args, Options *o)
{
    if (args.isEmpty() || (args.first() != QLatin1String("open") && args.first() != QLatin1String("file"))) {
        return QStringLiteral("usage: %1").arg(QString::fromLatin1(kUsage));
    }
    o->verb = args.first();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &option = args[i];
        // Tested before the option's name, so a last word without a value is reported as such even
        // if it is unknown.
        if (i + 1 >= args.size()) {
            return QStringLiteral("%1 needs a value; usage: %2").arg(option, QString::fromLatin1(kUsage));
        }
        const QString value = args[++i];
        // The verb is part of the test, so with open both --lib and --text end up as unknown
        // options.
        if (option == QLatin1String("--lib") && o->verb == QLatin1String("file")) {
            o->lib = QDir::cleanPath(QFileInfo(value).absoluteFilePath());
        } else if (option == QLatin1String("--text") && o->verb == QLatin1String("file")) {
            o->text = value;
        } else if (option == QLatin1String("--now")) {
            o->now = QDateTime::fromString(value, Qt::ISODateWithMs);
            if (!o->now.isValid()) {
                return QStringLiteral("--now needs an ISO date and time, not %1").arg(value);
            }
        } else {
            return QStringLiteral("unknown option %1; usage: %2").arg(option, QString::fromLatin1(kUsage));
        }
    }
    if (o->verb == QLatin1String("file") && o->lib.isEmpty()) {
        return QStringLiteral("file needs --lib DIR");
    }
    return {};
}

// The id is read from the file name of the document; 0 stands for no document.
qint64 noteId(KPLDocument *doc)
{
    return doc ? LibraryFileNumber::fromFileName(doc->fileURL().fileName()) : 0;
}

int runQuickNote(int, char **, const QStringList &args)
{
    Options o;
    const QString error = parse(args, &o);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    DevApplication app;
    KPLDocumentController documents;
    DevAppDelegate delegate(o.lib);
    delegate.sharedServices()->setDocumentController(&documents);
    auto alerts = std::make_shared<RecordingAlertPresenter>();
    delegate.sharedServices()->setAlertPresenter(alerts);
    delegate.clearAndSetupLibrarySecurityScoped();

    // Left empty without --now. Otherwise every call returns the same moment, held by value in the
    // lambda, so that runs can be repeated.
    std::function<QDateTime()> clock;
    if (o.now.isValid()) {
        const QDateTime now = o.now;
        clock = [now] { return now; };
    }
    KPLQuickNoteViewController note(nullptr, clock);
    if (!note.doc()) {
        DevCommand::out(QStringLiteral("error the quick note could not be opened\n"));
        return 1;
    }
    if (o.verb == QLatin1String("open")) {
        DevCommand::out(QStringLiteral("note %1 %2\n").arg(noteId(note.doc())).arg(note.doc()->fileURL().toLocalFile()));
        return 0;
    }
    // Only filing gets this far, so open works without a library.
    if (!AppDelegate::checkIsLibraryVaidWithURL(QUrl::fromLocalFile(o.lib))) {
        DevCommand::out(QStringLiteral("error %1 is no valid library\n").arg(o.lib));
        return 1;
    }
    if (o.text) {
        // Selecting everything first makes the insertion replace the old text instead of adding to
        // it: a note of 12 characters gets the range 0, 12.
        note.textView()->setSelectedRange({0, int(note.textView()->string().size())});
        note.textView()->insertText(*o.text);
    }
    // Taken before filing, because the controller may hold another note afterwards; the last
    // output line asks for the id again and shows that one.
    const qint64 filedId = noteId(note.doc());
    const KPLQuickNoteLibrary::Result result = note.saveTheNoteToLib();
    if (!result.ok) {
        DevCommand::out(QStringLiteral("error %1\n").arg(result.error));
        return 1;
    }
    DevCommand::out(QStringLiteral("filed %1 %2\nmedia %3\nnote %4\n")
                        .arg(filedId)
                        .arg(result.created ? QStringLiteral("created") : QStringLiteral("appended"))
                        .arg(result.mediaCopied)
                        .arg(noteId(note.doc())));
    return 0;
}

DevCommand cmd("quicknote", kUsage, runQuickNote);

} // namespace

} // namespace CmdQuicknote
