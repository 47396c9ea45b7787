// vorn-dev publish: a document as the publish sheets see it.
//   publish html FILE [--kind N]       {title, markdown, html} (N: 0 plain, 1 Evernote, 2 WordPress.com)
//   publish media FILE [--attachments] one line per local file the HTML refers to
//   publish record FILE --url URL [--save ID [--media SRC=URL]...]
//                                      {path, record}: the update record of FILE for an account
//                                      with that address, after saving one with post id ID
//   publish xmlrpc FILE --account INDEX ...
//                                      the XML-RPC publish sheet (cmd_publish_xmlrpc.cpp)
//   publish wpcom|blogger|medium|tumblr FILE --account N ...   a service's publish sheet (PublishSheetRun.h)
//   publish evernote FILE --account N ...   the Evernote sheet (cmd_publish_evernote.cpp)
// --library DIR makes DIR the run's main library (FILE as <DIR>/docs/<id>.md is then a library
// document); --data-dir and --service-config are taken as everywhere.
#include "tests/kit/DevCommand.h"
#include "tools/vorn-dev/DevPublishVerb.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/AppDelegateHolder.h"
#include "tests/kit/PublishSheetRun.h"

#include "app/KPLDocument.h"
#include "app/LibraryRegistry.h"
#include "publish/KPLBasePublishingWindowController.h"
#include "publish/core/KPLPublishingServiceItem.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdio>

namespace CmdPublish {

namespace {

// One text for both uses: usage() prints it, and the command object at the end hands it to the
// registry, so a change of options is written once.
const char *const kUsage = "publish html FILE [--kind N] | publish media FILE [--attachments] | "
                           "publish record FILE --url URL [--save ID [--media SRC=URL]...] [--library DIR] | "
                           "publish xmlrpc FILE --account INDEX [--library DIR] [--set FIELD=VALUE]... [--tick NAME]... "
                           "[--markdown] [--no-update] [--cancel-after-ms N] | "
                           "publish wpcom|blogger|medium FILE --account N [--set FIELD=VALUE]... [--tick NAME]... "
                           "[--no-update] [--cancel-after-ms N] | "
                           "publish evernote FILE --account N [--set title|tags|notebook=VALUE]... [--attachments 0|1] "
                           "[--no-update] [--cancel-after-ms M]";

int usage()
{
    return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
}

// Tries three owners in turn. A registered DevPublishVerb gets the raw arguments, a service that
// PublishSheetRun handles gets them after the shared options are taken out, and html, media and
// record are done here. The first two paths return before an application object is made here, so
// they receive argc and argv to make their own.
int runPublish(int argc, char **argv, const QStringList &arguments)
{
    if (!arguments.isEmpty()) {
        // Has to come before run.take(), because each such verb takes the shared options from its
        // own arguments. The verb must therefore be the very first word: with --library DIR in
        // front of it, this look-up sees --library and finds nothing.
        if (const DevPublishVerb *verb = DevPublishVerb::find(arguments.first())) {
            return verb->run(argc, argv, arguments.mid(1));
        }
    }
    QStringList args = arguments;
    DevRun run;
    QString error;
    // take() works on the copy in args. Whatever it leaves there is read as verb, FILE and
    // options, so a shared option still in the list would end below as a bad option.
    if (!run.take(args, &error)) {
        return DevCommand::fail(error);
    }
    if (!args.isEmpty() && PublishSheetRun::handles(args.first())) {
        return PublishSheetRun::run(argc, argv, run, args);
    }
    if (args.size() < 2) {
        return usage();
    }
    const QString verb = args.takeFirst();
    const QString file = QFileInfo(args.takeFirst()).absoluteFilePath();
    quint64 kind = KPLPublishHTMLKindPlain;
    bool attachments = false;
    QString url;
    QString saveId;
    // Kept apart from saveId because an empty id is a legal argument: --save "" still asks for a
    // save.
    bool save = false;
    QVariantMap medias;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        // The one option without a value, so it is tested before the check that a value follows.
        // After another verb it is treated like any option: html FILE --attachments at the end of
        // the line fails with "needs a value".
        if (option == QLatin1String("--attachments") && verb == QLatin1String("media")) {
            attachments = true;
            continue;
        }
        if (args.isEmpty()) {
            return DevCommand::fail(QStringLiteral("%1 needs a value").arg(option));
        }
        const QString value = args.takeFirst();
        if (option == QLatin1String("--kind") && verb == QLatin1String("html")) {
            bool ok = false;
            // Text that is no number converts to 0, which is also the plain kind, so ok has to be
            // tested as well as the upper bound.
            kind = value.toULongLong(&ok);
            if (!ok || kind > KPLPublishHTMLKindLatex) {
                return DevCommand::fail(QStringLiteral("--kind is 0, 1 or 2"));
            }
        } else if (option == QLatin1String("--url") && verb == QLatin1String("record")) {
            url = value;
        } else if (option == QLatin1String("--save") && verb == QLatin1String("record")) {
            save = true;
            saveId = value;
        } else if (option == QLatin1String("--media") && verb == QLatin1String("record") && value.indexOf(QLatin1Char('=')) > 0) {
            // Splits at the first equals sign, so a value may hold more of them: a.png=u?x=1 maps
            // a.png to u?x=1. An entry with nothing before the sign does not reach this branch and
            // is a bad option. If a source is given twice, the later value replaces the earlier
            // one.
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            medias.insert(value.left(eq), value.mid(eq + 1));
        } else {
            return DevCommand::fail(QStringLiteral("bad option %1 %2").arg(option, value));
        }
    }
    // The verb is checked only after the options, so an unknown verb followed by a verb-specific
    // option is reported as a bad option, not with the usage text.
    if (verb != QLatin1String("html") && verb != QLatin1String("media") && verb != QLatin1String("record")) {
        return usage();
    }
    // The media map is only stored as part of a saved record, so giving it without --save would
    // have no effect and is refused.
    if (verb == QLatin1String("record") && (url.isEmpty() || (!medias.isEmpty() && !save))) {
        return DevCommand::fail(QStringLiteral("record needs --url URL, and --media goes with --save"));
    }
    if (!QFileInfo(file).isFile()) {
        return DevCommand::fail(QStringLiteral("%1 is not a file").arg(file));
    }

    // Qt reads the platform name while QApplication is constructed, so it has to be set before
    // that. A value already in the environment wins, which lets the command run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // A count of 1 shows Qt the program name alone, so it does not take the command's options for
    // its own. QApplication keeps a reference to this integer, so it must outlive the application;
    // being declared first, it does.
    int appArgc = 1;
    QApplication app(appArgc, argv);
    if (!run.apply(&error)) {
        return DevCommand::fail(error);
    }
    AppDelegateHolder delegate;
    delegate.makeForDevRun(run.library);
    delegate.owners().libraries->clearAndSetupLibrarySecurityScoped();

    // Declared before the sheet, which is given its address: locals are destroyed in reverse
    // order, so the sheet goes first.
    KPLDocument document;
    if (!document.readFromURL(QUrl::fromLocalFile(file), KPLDocument::markdownTypeName(), &error)) {
        return DevCommand::fail(error);
    }
    KPLBasePublishingWindowController sheet;
    sheet.setDoc(&document);

    if (verb == QLatin1String("html")) {
        QString title;
        const QString html = sheet.getThePublishHTMLString(kind, &title, nullptr);
        DevJSON::printLine({{QStringLiteral("title"), title},
                            {QStringLiteral("markdown"), sheet.markdownStringForPublish()},
                            {QStringLiteral("html"), html}});
        return 0;
    }
    if (verb == QLatin1String("media")) {
        // References are collected from the plain HTML, whatever the service. A document without
        // any prints nothing and still exits with 0.
        const QString html = sheet.getThePublishHTMLString(KPLPublishHTMLKindPlain, nullptr, nullptr);
        for (const QVariantMap &record : sheet.allMediasWithHtml(html, attachments)) {
            DevJSON::printLine(QJsonObject::fromVariantMap(record));
        }
        return 0;
    }

    // An account made on the spot with only its address set; no account list is read. The sheet
    // needs it before it is asked for the path or the record.
    auto account = std::make_shared<KPLPublishingServiceItem>();
    account->setUrl(url);
    sheet.setServiceItem(account);
    const QString path = sheet.publishedMetaDataPath();
    if (save) {
        auto data = std::make_shared<KPLPublishUpdateData>();
        static const QRegularExpression integer(QStringLiteral("^-?[0-9]{1,19}$"));
        bool ok = false;
        const qint64 number = saveId.toLongLong(&ok);
        // The id is stored as a number only if it is the exact decimal form of a 64-bit integer.
        // 42 becomes a number; 007 reads back as 7 and stays text, as does a 19-digit id too large
        // for qint64, where ok is false. This way no id changes its spelling by being saved.
        if (integer.match(saveId).hasMatch() && ok && QString::number(number) == saveId) {
            data->setPublishedUUID(number);
        } else {
            data->setPublishedUUID(saveId);
        }
        data->setMedias(medias);
        if (!sheet.savePublishUpdateData(data, &error)) {
            // A failed save still prints a JSON line with the path and a null record, so a reader
            // of the output finds the same two keys; the reason goes to stderr.
            DevJSON::printLine({{QStringLiteral("path"), path.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(path)},
                                {QStringLiteral("record"), QJsonValue::Null}});
            std::fprintf(stderr, "vorn-dev: %s\n", error.toUtf8().constData());
            return 1;
        }
    }
    // Asks the sheet instead of printing the data built above, so the output shows what the sheet
    // finds for this account after the save. Without --save it shows what was there already, or
    // null.
    const std::shared_ptr<KPLPublishUpdateData> record = sheet.publishUpdateData();
    DevJSON::printLine({{QStringLiteral("path"), path.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(path)},
                        {QStringLiteral("record"), record ? QJsonValue(record->toJSON()) : QJsonValue(QJsonValue::Null)}});
    return 0;
}

// Defined at namespace scope so that its constructor runs during start-up, before any command is
// looked up. kUsage is a plain pointer to a literal and so is ready by then.
DevCommand cmd("publish", kUsage, runPublish);

} // namespace

} // namespace CmdPublish
