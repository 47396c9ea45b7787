// vorn-dev publishing-pane [STEP]... [--png OUT]: the Publishing preference pane off-screen over the
// account lists of the data folder, after the steps in order:
//   drag:FROM:TO                   drags publishing row FROM so that it lands above row TO (the
//                                  row count drops it at the end); the order is saved
//   remove:publishing|image:ROW    removes the row's account and its secret (the question confirmed)
//   edit:publishing|image:ROW      presses the row's Edit button
// Prints {publishing, image (each row {name, url, icon, edit}), opened (the accessor name of the
// dialog opened last, or null), alerts [[message, text]...]}; --png writes the pane's picture.
// Exit 0, 1 when a step did nothing (a row outside the list), 2 on bad use.
// Shared options: --data-dir DIR, --library DIR, --service-config FILE.
#include "app/SharedServices.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/AppDelegateHolder.h"

#include "publish/KPLPublishPreferencesViewController.h"
#include "publish/KPLPublishingServiceItemView.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "upload/core/KPLImagesUploadServiceManager.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>

#include <memory>

namespace CmdPublishingPane {

namespace {

// Plays the given steps on a real preference pane controller backed by the two account managers,
// then reads the result back out of the pane instead of tracking it here. Arguments are parsed
// completely before the application exists, so a misspelt step fails before any account is
// touched. Steps then run in order on the same pane. One that does nothing sets the exit code to 1
// without stopping the later ones, and the JSON is still printed.
const char *const kUsage = "publishing-pane [drag:FROM:TO | remove:publishing|image:ROW | edit:publishing|image:ROW]... "
                           "[--png OUT] [--data-dir DIR] [--library DIR] [--service-config FILE]";

// Icons are paired with rows by position, so the list must be in table order; value() yields an
// empty name where it is shorter. cellAt() has to return a cell for every row below count(), as
// the result is used directly.
QJsonArray rowsOf(KPLPublishPreferencesViewController &pane, QListWidget *table, const QStringList &icons)
{
    QJsonArray rows;
    for (int row = 0; row < table->count(); ++row) {
        const KPLPublishingServiceItemView *cell = pane.cellAt(table, row);
        rows.append(QJsonObject{{QStringLiteral("name"), cell->lbServiceName()->text()},
                                {QStringLiteral("url"), cell->lbServiceURL()->text()},
                                {QStringLiteral("icon"), icons.value(row)},
                                {QStringLiteral("edit"), cell->editServiceButton()->isEnabled()}});
    }
    return rows;
}

int runPublishingPane(int, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    DevRun run;
    QString error;
    // Works on the copy in args and comes first, because the loop below accepts nothing but --png
    // and steps.
    if (!run.take(args, &error)) {
        return DevCommand::fail(error);
    }
    QString png;
    QStringList steps;
    // Anchored at both ends, so the step loop can split on colons and use the parts unchecked:
    // drag:2:0 gives drag, 2 and 0. A minus sign does not match, which keeps negative rows out.
    static const QRegularExpression stepPattern(
        QStringLiteral("^(drag:\\d+:\\d+|(remove|edit):(publishing|image):\\d+)$"));
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--png")) {
            if (args.isEmpty()) {
                return DevCommand::fail(QStringLiteral("--png needs a file"));
            }
            png = args.takeFirst();
        } else if (stepPattern.match(arg).hasMatch()) {
            steps << arg;
        } else {
            return DevCommand::fail(QStringLiteral("bad step \"%1\"; usage: vorn-dev %2").arg(arg, QLatin1String(kUsage)));
        }
    }

    // Qt reads this variable while QApplication is constructed, so it must be set before that; a
    // platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // QApplication keeps a reference to the count, so it needs a variable that outlives app. With
    // a count of 1 Qt sees the program name but none of the command's arguments.
    int appArgc = 1;
    QApplication app(appArgc, argv);
    // Qt derives its standard data and settings paths from these two names, so they are set before
    // the run options are applied and the delegate is made.
    QCoreApplication::setOrganizationName(QStringLiteral("fenwold"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorn"));
    if (!run.apply(&error)) {
        return DevCommand::fail(error);
    }
    AppDelegateHolder delegate;
    delegate.makeForDevRun(run.library);
    // Held here as well as given to the services, because the recorded alerts are printed at the
    // end.
    auto alerts = std::make_shared<RecordingAlertPresenter>(0);
    delegate.owners().services->setAlertPresenter(alerts);
    // Both managers use the same accounts folder. They are declared before the pane, which gets
    // plain pointers to them, so they are destroyed after it.
    KPLPublishingServiceManager publishing(run.accountsDir(*delegate.get()));
    KPLImagesUploadServiceManager images(run.accountsDir(*delegate.get()));

    KPLPublishPreferencesViewController pane;
    pane.setPublishingServiceManager(&publishing);
    pane.setImagesUploadServiceManager(&images);
    QWidget *view = pane.view();
    view->resize(640, 560);
    view->show();

    int rc = 0;
    for (const QString &step : steps) {
        const QStringList parts = step.split(QLatin1Char(':'));
        if (parts[0] == QLatin1String("drag")) {
            const int from = parts[1].toInt();
            const int to = parts[2].toInt();
            // The caller owns the returned mime data; the drop gets a bare pointer, and the data
            // is freed when the step ends.
            std::unique_ptr<QMimeData> data(pane.tableViewWriteRows(pane.tableView(), {from}));
            // FROM must be an existing row, while TO may equal the row count, meaning after the
            // last row. With 3 rows, drag:0:3 passes and moves the first row to the end, but
            // drag:3:0 and drag:0:4 set the exit code to 1.
            if (from >= pane.tableView()->count() || to > pane.tableView()->count()
                || !pane.tableViewAcceptDrop(pane.tableView(), data.get(), pane.tableView(), to)) {
                rc = 1;
            }
            continue;
        }
        QListWidget *table = parts[1] == QLatin1String("publishing") ? pane.tableView() : pane.tableViewImageUploads();
        // Looked up anew for each step, so ROW counts in the list as the earlier steps left it. A
        // null cell means there is no such row.
        const KPLPublishingServiceItemView *cell = pane.cellAt(table, parts[2].toInt());
        if (!cell) {
            rc = 1;
            continue;
        }
        const bool publishingRow = table == pane.tableView();
        if (parts[0] == QLatin1String("remove")) {
            if (publishingRow) {
                // The button is the action's only argument, so it is what tells the pane which row
                // is meant.
                pane.removeInstalledServiceAction(cell->removeServiceButton());
            } else {
                pane.removeInstalledImagesUploadServiceAction(cell->removeServiceButton());
            }
        } else if (!cell->editServiceButton()->isEnabled()) {
            // The action is called directly and not through a click, so a disabled button has to
            // be respected here.
            rc = 1;
        } else if (publishingRow) {
            pane.editInstalledServiceAction(cell->editServiceButton());
        } else {
            pane.editInstalledImagesUploadServiceAction(cell->editServiceButton());
        }
    }
    // Lets events queued by the steps run before the rows are read and the picture is taken.
    QCoreApplication::processEvents();

    // The names come from the pane's service data, not from its cells, so they match the rows only
    // while both keep the same order.
    QStringList publishingIcons;
    for (const KPLPublishingServiceItemPtr &item : pane.servicesData()) {
        publishingIcons << KPLPublishingServiceItem::displayImageName(item->serviceType());
    }
    QStringList imageIcons;
    for (const KPLImagesUploadServiceItemPtr &item : pane.imagesUploadServicesData()) {
        imageIcons << KPLImagesUploadServiceItem::displayImageName(item->serviceType());
    }
    // Done before the JSON is printed, so a failed write ends in an error with no result on the
    // output.
    if (!png.isEmpty() && !view->grab().save(png, "PNG")) {
        return DevCommand::fail(QStringLiteral("%1 could not be written").arg(png));
    }
    const QString opened = pane.openedDialogName();
    const QJsonObject out{
        {QStringLiteral("publishing"), rowsOf(pane, pane.tableView(), publishingIcons)},
        {QStringLiteral("image"), rowsOf(pane, pane.tableViewImageUploads(), imageIcons)},
        {QStringLiteral("opened"), opened.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(opened)},
        {QStringLiteral("alerts"), alerts->toJson()},
    };
    DevCommand::out(QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
    return rc;
}

// Constructed at program start; this object is what ties the command name to its function.
DevCommand cmd("publishing-pane", kUsage, runPublishingPane);

} // namespace

} // namespace CmdPublishingPane
