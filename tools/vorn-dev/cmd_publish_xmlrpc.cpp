// vorn-dev publish xmlrpc: the XML-RPC publish sheet, opened off-screen as a main window opens it.
//   publish xmlrpc FILE --account INDEX [--library DIR] [--set FIELD=VALUE]... [--tick NAME]...
//                  [--markdown] [--no-update] [--cancel-after-ms N]
// Gives the sheet the account (of `accounts list`) and the document, waits for the blog's
// categories and the published post, sets the fields (FIELD: title, tags, slug, status =
// publish|draft, date = yyyy-MM-ddTHH:mm:ss), ticks the categories of that name, presses Publish
// (and Cancel N ms later) and waits for the outcome (at most 60 s after the last answer). Prints
// one JSON object:
//   {"tag": 11|12|null, "alerts": [[message, informative text]...],
//    "categories": [{"name", "checked", "children"}...],
//    "fields": {"title", "tags", "slug", "status", "date", "update", "markdown"}, "record": {...}|null}
// Exits with 0 when the post went out (or Cancel ended the sheet as asked), 1 otherwise, 2 on bad
// use. Shared options: --data-dir DIR (the account list), --library DIR, --service-config FILE.
#include "app/SharedServices.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/kit/DevCommand.h"
#include "tools/vorn-dev/DevPublishVerb.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/AppDelegateHolder.h"

#include "app/KPLDialogButtonTag.h"
#include "app/KPLDocument.h"
#include "app/LibraryRegistry.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "launch/VornComposition.h"
#include "publish/KPLPublishingSheets.h"
#include "publish/KPLPublishingToWordpressWindowController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <functional>
#include <optional>

namespace CmdPublishXmlrpc {

namespace {

using Sheet = KPLPublishingToWordpressWindowController;

// Printed by usage() after the specific reason, so each complaint about the arguments also shows
// the full form.
const char *const kUsage = "publish xmlrpc FILE --account INDEX [--library DIR] [--set FIELD=VALUE]... [--tick NAME]... "
                           "[--markdown] [--no-update] [--cancel-after-ms N]";
// Applies to each of the two waits by itself, first for loading and then for publishing, so a run
// can take about twice this long.
constexpr int kWaitMs = 65000;
constexpr int kLingerAfterCancelMs = 500;
// The quotes make the T literal text in Qt's date format. The same format checks --set date, fills
// the field and prints it, so a date given on the command line comes back in the same form.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");

int usage(const QString &why)
{
    return DevCommand::fail(QStringLiteral("publish xmlrpc: %1 (usage: vorn-dev %2)").arg(why, QLatin1String(kUsage)));
}

// Runs the event loop until the condition holds or time is up, because the blog's answers and the
// sheet's signals are only delivered while events are processed. The last test catches a condition
// met in the final turn. Given a condition that is never true, it serves as a pause that keeps
// events flowing.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

// Calls itself for the children, so the output nests like the categories do and a leaf has an
// empty list. It reads the sheet's own category objects and not the items of the tree view, so the
// output shows whether a tick in the view reached the sheet's data.
QJsonArray categoriesJson(const QList<Sheet::Category> &nodes)
{
    QJsonArray list;
    for (const Sheet::Category &node : nodes) {
        list.append(QJsonObject{{QStringLiteral("name"), node->name()},
                                {QStringLiteral("checked"), node->isChecked()},
                                {QStringLiteral("children"), categoriesJson(node->children())}});
    }
    return list;
}

// Every check box of the tree named `name`, ticked as the user would.
int tick(QStandardItem *parent, const QString &name)
{
    int ticked = 0;
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem *item = parent->child(row);
        if (item->text() == name) {
            // Set on the item, so the model reports the change through its itemChanged signal, as
            // it does when a user ticks the box.
            item->setCheckState(Qt::Checked);
            ++ticked;
        }
        // Goes below a matching item as well: if a parent and its child are both called News, both
        // are ticked and the result is 2. A result of 0 tells the caller that the name does not
        // exist.
        ticked += tick(item, name);
    }
    return ticked;
}

// Checks the arguments first, then sets up application, services and account, opens the sheet and
// works it through its widgets. From the opened sheet on, each way out goes through the print
// lambda, so even a timeout or an unknown category yields the JSON object. Before that point
// errors go out as plain messages.
int runPublishXmlrpc(int argc, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    DevRun run;
    QString error;
    if (!run.take(args, &error)) {
        return DevCommand::fail(error);
    }
    QString file;
    // Optional, so that a missing index differs from index 0; cancelAfter uses the same means to
    // tell no cancel from a cancel after 0 ms.
    std::optional<int> accountIndex;
    QList<QPair<QString, QString>> sets;
    QStringList ticks;
    bool markdown = false;
    bool noUpdate = false;
    std::optional<int> cancelAfter;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--markdown")) {
            markdown = true;
            continue;
        }
        if (arg == QLatin1String("--no-update")) {
            noUpdate = true;
            continue;
        }
        // FILE may stand anywhere among the options, as it is recognised by having no leading
        // dashes. A second such word is refused instead of replacing the first.
        if (!arg.startsWith(QLatin1String("--"))) {
            if (!file.isEmpty()) {
                return usage(QStringLiteral("one FILE only"));
            }
            file = QFileInfo(arg).absoluteFilePath();
            continue;
        }
        if (args.isEmpty()) {
            return usage(QStringLiteral("%1 needs a value").arg(arg));
        }
        // Taken as it is, even if it starts with dashes, so --tick --x looks for a category named
        // --x.
        const QString value = args.takeFirst();
        bool ok = false;
        if (arg == QLatin1String("--account")) {
            accountIndex = value.toInt(&ok);
            if (!ok || *accountIndex < 0) {
                return usage(QStringLiteral("--account needs an account index"));
            }
        } else if (arg == QLatin1String("--cancel-after-ms")) {
            cancelAfter = value.toInt(&ok);
            if (!ok || *cancelAfter < 0) {
                return usage(QStringLiteral("--cancel-after-ms needs milliseconds"));
            }
        } else if (arg == QLatin1String("--tick")) {
            ticks << value;
        } else if (arg == QLatin1String("--set")) {
            // The first equals sign splits, so title=a=b sets a=b. Without a sign eq is -1, and
            // with an empty name 0; both are refused below.
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            const QString name = value.left(eq);
            const QString text = value.mid(eq + 1);
            const QStringList names{QStringLiteral("title"), QStringLiteral("tags"), QStringLiteral("slug"),
                                    QStringLiteral("status"), QStringLiteral("date")};
            if (eq <= 0 || !names.contains(name)) {
                return usage(QStringLiteral("--set takes title, tags, slug, status or date=VALUE"));
            }
            if (name == QLatin1String("status") && text != QLatin1String("publish") && text != QLatin1String("draft")) {
                return usage(QStringLiteral("status is publish or draft"));
            }
            // Status and date are checked here, before anything is started, so a mistake such as
            // February 30 is reported without contacting the blog.
            if (name == QLatin1String("date") && !QDateTime::fromString(text, kDateFormat).isValid()) {
                return usage(QStringLiteral("date is yyyy-MM-ddTHH:mm:ss"));
            }
            sets.append({name, text});
        } else {
            return usage(QStringLiteral("unknown option %1").arg(arg));
        }
    }
    if (file.isEmpty() || !accountIndex) {
        return usage(QStringLiteral("FILE and --account INDEX are needed"));
    }
    if (!QFileInfo(file).isFile()) {
        return usage(QStringLiteral("%1 is not a file").arg(file));
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int appArgc = 1;
    // With a count of 1 Qt sees only the program name and leaves the command's options alone. The
    // platform variable above is set earlier because Qt reads it during this construction.
    QApplication app(appArgc, argv);
    if (!run.apply(&error)) {
        return DevCommand::fail(error);
    }
    AppDelegateHolder delegate;
    delegate.makeForDevRun(run.library);
    delegate.owners().libraries->clearAndSetupLibrarySecurityScoped();
    // Takes the place of alert dialogs that nobody could close off-screen. An alert recorded
    // during loading later stops the run before anything is published.
    auto alerts = std::make_shared<RecordingAlertPresenter>();
    delegate.owners().services->setAlertPresenter(alerts);
    VornComposition::composePublishing(delegate.get());
    KPLPublishingServiceManager manager(run.accountsDir(*delegate.get()));
    const QList<KPLPublishingServiceItemPtr> accounts = manager.serviceItems();
    // Has to precede the access by index below, as QList does not handle one out of range. With
    // three accounts 0 to 2 pass.
    if (*accountIndex >= accounts.size()) {
        return usage(QStringLiteral("there is no account %1").arg(*accountIndex));
    }
    const KPLPublishingServiceItemPtr account = accounts[*accountIndex];
    if (account->serviceType() != KPLPublishingServiceTypeWordPress
        && account->serviceType() != KPLPublishingServiceTypeMetaWeblog) {
        return usage(QStringLiteral("account %1 is not a WordPress or MetaWeblog account").arg(*accountIndex));
    }
    KPLDocument document;
    if (!document.readFromURL(QUrl::fromLocalFile(file), KPLDocument::markdownTypeName(), &error)) {
        return usage(error);
    }

    // The main window's side: one sheet of the kind, given the account and the document.
    QWidget mainWindow;
    KPLPublishingSheets sheets(&mainWindow, [&document] { return &document; });
    std::optional<int> tag;
    // Connected before the sheet is opened, so an end that comes while it opens is not lost.
    QObject::connect(&sheets, &KPLPublishingSheets::sheetEnded,
                     [&tag](KPLBasePublishingWindowController *, int ended) { tag = ended; });
    sheets.publishDocumentToService(account);
    auto *sheet = qobject_cast<Sheet *>(sheets.sheetOfKind(QStringLiteral("wordpress")));
    if (!sheet) {
        std::fprintf(stderr, "vorn-dev: no XML-RPC publish sheet\n");
        return 1;
    }
    // A second sign of the end beside tag: the sheet can report a finished publish without
    // closing. Only its arrival is used; the exit code rests on tag alone.
    std::optional<int> finished;
    QObject::connect(sheet, &Sheet::publishFinished, [&finished](int ended) { finished = ended; });

    // Captures by reference, so each call shows the state at that moment: before the fields are
    // set it prints what the blog supplied, after them what was to be published.
    auto print = [&](const QString &problem) {
        const std::shared_ptr<KPLPublishUpdateData> record = sheet->publishUpdateData();
        QJsonObject out{
            {QStringLiteral("tag"), tag ? QJsonValue(*tag) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("alerts"), alerts->toJson()},
            {QStringLiteral("categories"), categoriesJson(sheet->categoriesArray())},
            {QStringLiteral("fields"),
             QJsonObject{{QStringLiteral("title"), sheet->tbTitle()->text()},
                         {QStringLiteral("tags"), sheet->tbTokenTags()->text()},
                         {QStringLiteral("slug"), sheet->tbCustomURL()->text()},
                         {QStringLiteral("status"), sheet->puStatus()->currentData().toInt() == 1 ? QStringLiteral("publish")
                                                                                                  : QStringLiteral("draft")},
                         {QStringLiteral("date"), sheet->dpPublishDate()->dateTime().toString(kDateFormat)},
                         {QStringLiteral("update"), sheet->checkboxIsUpdate()->isVisibleTo(sheet->window())
                                                        && sheet->checkboxIsUpdate()->isChecked()},
                         {QStringLiteral("markdown"), sheet->checkboxIsPublishMarkdown()->isChecked()}}},
            {QStringLiteral("record"), record ? QJsonValue(record->toJSON()) : QJsonValue(QJsonValue::Null)},
        };
        if (!problem.isEmpty()) {
            out.insert(QStringLiteral("error"), problem);
        }
        DevJSON::printLine(out);
    };

    // Both answers are needed before the fields are set: the categories have to exist to be
    // ticked, and a post arriving later could replace the values written below.
    if (!waitFor([&] { return !sheet->isLoadingCategories() && !sheet->isFetchingPublishedPost(); }, kWaitMs)) {
        print(QStringLiteral("the blog did not answer in time"));
        return 1;
    }
    if (alerts->count() > 0) {
        print(QString()); // the blog refused to load: nothing is published
        return 1;
    }
    // Applied in the order given, so a field named twice ends with its last value.
    for (const auto &[name, value] : sets) {
        if (name == QLatin1String("title")) {
            sheet->tbTitle()->setText(value);
        } else if (name == QLatin1String("tags")) {
            sheet->tbTokenTags()->setText(value);
        } else if (name == QLatin1String("slug")) {
            sheet->tbCustomURL()->setText(value);
        } else if (name == QLatin1String("status")) {
            // Looks the entry up by its data and not by its caption, so the choice does not depend
            // on the wording shown to the user.
            sheet->puStatus()->setCurrentIndex(sheet->puStatus()->findData(value == QLatin1String("publish") ? 1 : 2));
        } else {
            sheet->dpPublishDate()->setDateTime(QDateTime::fromString(value, kDateFormat));
        }
    }
    auto *model = qobject_cast<QStandardItemModel *>(sheet->outlineView()->model());
    for (const QString &name : ticks) {
        // The first name without a match ends the run before Publish is pressed, so no post goes
        // out with a category missing. Names ticked before it show as checked in the printed
        // categories.
        if (!model || tick(model->invisibleRootItem(), name) == 0) {
            print(QStringLiteral("the blog has no category %1").arg(name));
            return 1;
        }
    }
    if (markdown) {
        sheet->checkboxIsPublishMarkdown()->setChecked(true);
    }
    if (noUpdate) {
        sheet->checkboxIsUpdate()->setChecked(false);
    }

    sheet->okButton()->click();
    if (cancelAfter) {
        // Started after the click has returned, so the delay counts from there. The sheet is the
        // context object, so the timer does nothing once the sheet is destroyed. If the publish
        // ends sooner, the wait below returns and Cancel is not pressed.
        QTimer::singleShot(*cancelAfter, sheet, [sheet] { sheet->cancelButton()->click(); });
    }
    // Either signal will do: a refused publish may finish with the sheet still open and so set no
    // tag.
    if (!waitFor([&] { return finished.has_value() || tag.has_value(); }, kWaitMs)) {
        print(QStringLiteral("the publish did not end in time"));
        return 1;
    }
    if (tag == KPLDialogButtonTagCancel) {
        // Late answers would show here: give them the time to arrive and be dropped.
        waitFor([] { return false; }, kLingerAfterCancelMs);
    }
    print(QString());
    // Cancel counts as success only if it was asked for with --cancel-after-ms. A publish that
    // finished without closing the sheet leaves tag empty, which equals neither value, and the
    // exit code is 1.
    const bool ok = tag == KPLDialogButtonTagConfirm || (cancelAfter && tag == KPLDialogButtonTagCancel);
    return ok ? 0 : 1;
}

// Runs at start-up and ties the word xmlrpc to the runner above, which receives the arguments
// after that word with the shared options still among them.
DevPublishVerb verb("xmlrpc", runPublishXmlrpc);

} // namespace

} // namespace CmdPublishXmlrpc
