#include "tests/kit/PublishSheetRun.h"

#include "app/LibraryRegistry.h"
#include "app/SharedServices.h"
#include "tests/kit/AppDelegateHolder.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/kit/DevCommand.h"

#include "app/KPLDocument.h"
#include "launch/VornComposition.h"
#include "platform/NotificationCenter.h"
#include "publish/KPLPublishSheetSupport.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "publish/KPLPublishingSheets.h"
#include "publish/KPLPublishingToBloggerWindowController.h"
#include "publish/KPLPublishingToMediumWindowController.h"
#include "publish/KPLPublishingToWordpressCOMWindowController.h"
#include "publish/KPLPublishToTumblrWindowController.h"
#include "upload/core/KPLImagesUploadServiceManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>
#include <optional>

namespace {

constexpr int kLoadTimeoutMs = 60000;
constexpr int kPublishTimeoutMs = 60000;
constexpr int kMaxCategoryDepth = 64;

const char *const kUsage = "publish wpcom|blogger|medium|tumblr FILE --account N [--set FIELD=VALUE]... [--tick NAME]... "
                           "[--image-account INDEX|none] [--answer ok|cancel] [--no-update] [--cancel-after-ms N] "
                           "[--library DIR] [--data-dir DIR] [--service-config FILE]";

struct Service {
    QString verb;
    quint64 code;
    QStringList fields;   // what --set may name
    QStringList statuses; // what status may be
};

const QList<Service> &services()
{
    static const QList<Service> list{
        {QStringLiteral("wpcom"), KPLPublishingServiceTypeWordPressCOM,
         {QStringLiteral("title"), QStringLiteral("tags"), QStringLiteral("slug"), QStringLiteral("date"), QStringLiteral("status")},
         {QStringLiteral("publish"), QStringLiteral("draft")}},
        {QStringLiteral("blogger"), KPLPublishingServiceTypeBlogger,
         {QStringLiteral("title"), QStringLiteral("tags"), QStringLiteral("date"), QStringLiteral("status")},
         {QStringLiteral("publish"), QStringLiteral("draft")}},
        {QStringLiteral("medium"), KPLPublishingServiceTypeMedium,
         {QStringLiteral("title"), QStringLiteral("tags"), QStringLiteral("canonicalUrl"), QStringLiteral("status"),
          QStringLiteral("license")},
         {QStringLiteral("public"), QStringLiteral("draft"), QStringLiteral("unlisted")}},
        {QStringLiteral("tumblr"), KPLPublishingServiceTypeTumblr,
         {QStringLiteral("title"), QStringLiteral("tags"), QStringLiteral("slug"), QStringLiteral("date"), QStringLiteral("status")},
         {QStringLiteral("published"), QStringLiteral("draft"), QStringLiteral("queue"), QStringLiteral("private")}},
    };
    return list;
}

const Service *serviceFor(const QString &verb)
{
    for (const Service &service : services()) {
        if (service.verb == verb) {
            return &service;
        }
    }
    return nullptr;
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

// The controls a run reads and sets, whichever sheet it is.
struct Controls {
    QLineEdit *title = nullptr;
    QLineEdit *tags = nullptr;
    QLineEdit *slug = nullptr;
    QLineEdit *canonicalUrl = nullptr;
    QDateTimeEdit *date = nullptr;
    QComboBox *status = nullptr;
    QComboBox *license = nullptr;
    QCheckBox *update = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    QTreeWidget *categories = nullptr;
    std::function<bool()> busy;  // loading or publishing
    std::function<bool()> publishing;
    std::function<QJsonValue()> record;
    // Status names by the pop-up's item data.
    QHash<int, QString> statusNames;
};

// The tree as shown: [{name, checked, children}], cut below kMaxCategoryDepth levels.
QJsonArray categoryTree(const QList<QTreeWidgetItem *> &items, int depth)
{
    QJsonArray list;
    for (QTreeWidgetItem *item : items) {
        QList<QTreeWidgetItem *> children;
        for (int i = 0; depth < kMaxCategoryDepth && i < item->childCount(); ++i) {
            children << item->child(i);
        }
        list.append(QJsonObject{{QStringLiteral("name"), item->text(0)},
                                {QStringLiteral("checked"), item->checkState(0) == Qt::Checked},
                                {QStringLiteral("children"), categoryTree(children, depth + 1)}});
    }
    return list;
}

QJsonObject fieldsOf(const Controls &c)
{
    QJsonObject fields;
    if (c.title) {
        fields.insert(QStringLiteral("title"), c.title->text());
    }
    if (c.tags) {
        fields.insert(QStringLiteral("tags"), c.tags->text());
    }
    if (c.slug) {
        fields.insert(QStringLiteral("slug"), c.slug->text());
    }
    if (c.date) {
        fields.insert(QStringLiteral("date"), c.date->dateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")));
    }
    if (c.status) {
        fields.insert(QStringLiteral("status"), c.statusNames.value(c.status->currentData().toInt()));
    }
    if (c.canonicalUrl) {
        fields.insert(QStringLiteral("canonicalUrl"), c.canonicalUrl->text());
    }
    if (c.license) {
        fields.insert(QStringLiteral("license"), c.license->currentText());
    }
    if (c.update) {
        fields.insert(QStringLiteral("update"),
                      QJsonArray{!c.update->isHidden(), c.update->isChecked(), c.update->text()});
    }
    return fields;
}

bool setField(Controls &c, const QString &field, const QString &value, QString *error)
{
    if (field == QLatin1String("title")) {
        c.title->setText(value);
    } else if (field == QLatin1String("tags")) {
        c.tags->setText(value);
    } else if (field == QLatin1String("slug")) {
        c.slug->setText(value);
    } else if (field == QLatin1String("canonicalUrl")) {
        c.canonicalUrl->setText(value);
    } else if (field == QLatin1String("date")) {
        const QDateTime date = QDateTime::fromString(value, Qt::ISODate);
        if (!date.isValid()) {
            *error = QStringLiteral("date needs yyyy-MM-ddTHH:mm:ss, not \"%1\"").arg(value);
            return false;
        }
        c.date->setDateTime(date.toLocalTime());
    } else if (field == QLatin1String("status")) {
        const int tag = c.statusNames.key(value, -1);
        const int index = c.status->findData(tag);
        if (index < 0) {
            *error = QStringLiteral("no status \"%1\"").arg(value);
            return false;
        }
        c.status->setCurrentIndex(index);
    } else if (field == QLatin1String("license")) {
        const int index = c.license->findText(value);
        if (index < 0) {
            *error = QStringLiteral("no license \"%1\"").arg(value);
            return false;
        }
        c.license->setCurrentIndex(index);
    }
    return true;
}

} // namespace

namespace PublishSheetRun {

bool handles(const QString &verb)
{
    return serviceFor(verb) != nullptr;
}

int run(int argc, char **argv, const DevRun &options, QStringList args)
{
    const Service *service = args.isEmpty() ? nullptr : serviceFor(args.takeFirst());
    if (!service || args.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
    }
    const QString file = QFileInfo(args.takeFirst()).absoluteFilePath();
    int accountIndex = -1;
    QList<QPair<QString, QString>> sets;
    QStringList ticks;
    bool noUpdate = false;
    int cancelAfterMs = -1;
    int imageAccount = -1; // -1: as the sheet picks it, -2: none
    int answer = 0;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--no-update")) {
            noUpdate = true;
            continue;
        }
        if (args.isEmpty()) {
            return DevCommand::fail(QStringLiteral("%1 needs a value").arg(option));
        }
        const QString value = args.takeFirst();
        bool ok = false;
        if (option == QLatin1String("--account")) {
            accountIndex = value.toInt(&ok);
            if (!ok || accountIndex < 0) {
                return DevCommand::fail(QStringLiteral("--account needs an index, not \"%1\"").arg(value));
            }
        } else if (option == QLatin1String("--cancel-after-ms")) {
            cancelAfterMs = value.toInt(&ok);
            if (!ok || cancelAfterMs < 0) {
                return DevCommand::fail(QStringLiteral("--cancel-after-ms needs milliseconds, not \"%1\"").arg(value));
            }
        } else if (option == QLatin1String("--set")) {
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            const QString field = value.left(eq);
            if (eq <= 0 || !service->fields.contains(field)) {
                return DevCommand::fail(QStringLiteral("--set takes FIELD=VALUE with FIELD one of %1, not \"%2\"")
                                            .arg(service->fields.join(QStringLiteral(", ")), value));
            }
            if (field == QLatin1String("status") && !service->statuses.contains(value.mid(eq + 1))) {
                return DevCommand::fail(QStringLiteral("status is one of %1").arg(service->statuses.join(QStringLiteral(", "))));
            }
            sets.append({field, value.mid(eq + 1)});
        } else if (option == QLatin1String("--image-account") && service->verb == QLatin1String("tumblr")) {
            imageAccount = value == QLatin1String("none") ? -2 : value.toInt(&ok);
            if (value != QLatin1String("none") && (!ok || imageAccount < 0)) {
                return DevCommand::fail(QStringLiteral("--image-account needs an index or none, not \"%1\"").arg(value));
            }
        } else if (option == QLatin1String("--answer") && service->verb == QLatin1String("tumblr")) {
            if (value != QLatin1String("ok") && value != QLatin1String("cancel")) {
                return DevCommand::fail(QStringLiteral("--answer is ok or cancel, not \"%1\"").arg(value));
            }
            answer = value == QLatin1String("ok") ? 0 : 1;
        } else if (option == QLatin1String("--tick") && service->verb == QLatin1String("wpcom")) {
            ticks << value;
        } else {
            return DevCommand::fail(QStringLiteral("bad option %1 %2").arg(option, value));
        }
    }
    if (accountIndex < 0) {
        return DevCommand::fail(QStringLiteral("--account N is required"));
    }
    if (!QFileInfo(file).isFile()) {
        return DevCommand::fail(QStringLiteral("%1 is not a file").arg(file));
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int appArgc = 1;
    QApplication app(appArgc, argv);
    Q_UNUSED(argc);
    QCoreApplication::setOrganizationName(QStringLiteral("fenwold"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorn"));
    QString error;
    if (!options.apply(&error)) {
        return DevCommand::fail(error);
    }
    AppDelegateHolder held;
    AppDelegate *delegate = held.makeForDevRun(options.library);
    const AppOwners owners = held.owners();
    owners.libraries->clearAndSetupLibrarySecurityScoped();
    auto alerts = std::make_shared<RecordingAlertPresenter>(answer);
    owners.services->setAlertPresenter(alerts);
    QJsonArray opened;
    KPLPublishSheetSupport::setURLOpener([&opened](const QUrl &url) {
        opened.append(url.toString());
        return true;
    });

    KPLPublishingServiceManager manager(options.accountsDir(*delegate));
    const QList<KPLPublishingServiceItemPtr> accounts = manager.serviceItems();
    if (accountIndex >= accounts.size()) {
        return DevCommand::fail(QStringLiteral("there is no publishing account %1 (%2 in the list)").arg(accountIndex).arg(accounts.size()));
    }
    const KPLPublishingServiceItemPtr account = accounts[accountIndex];
    if (account->serviceType() != service->code) {
        return DevCommand::fail(QStringLiteral("account %1 is of code %2, not %3").arg(accountIndex).arg(account->serviceType()).arg(service->code));
    }

    KPLDocument document;
    if (!document.readFromURL(QUrl::fromLocalFile(file), KPLDocument::markdownTypeName(), &error)) {
        return DevCommand::fail(error);
    }

    // The sheet opened as a main window opens it.
    VornComposition::composePublishing(delegate);
    KPLImagesUploadServiceManager images(options.accountsDir(*delegate));
    if (imageAccount >= images.serviceItems().size()) {
        return DevCommand::fail(QStringLiteral("there is no image account %1 (%2 in the list)")
                                    .arg(imageAccount)
                                    .arg(images.serviceItems().size()));
    }
    if (imageAccount == -2) {
        images.setServices({});
    } else if (imageAccount >= 0) {
        images.setServices({images.serviceItems().at(imageAccount)});
    }
    owners.services->setImagesUploadServiceManager(
        std::shared_ptr<KPLImagesUploadServiceManager>(&images, [](KPLImagesUploadServiceManager *) {}));
    QWidget mainWindow;
    KPLPublishingSheets sheets(&mainWindow, [&document] { return &document; });
    std::optional<int> tag;
    QObject::connect(&sheets, &KPLPublishingSheets::sheetEnded,
                     [&tag](KPLBasePublishingWindowController *, int ended) { tag = ended; });
    sheets.publishDocumentToService(account);
    KPLBasePublishingWindowController *sheet = sheets.sheetOfKind(service->verb);
    if (!sheet) {
        return DevCommand::fail(QStringLiteral("no sheet for %1").arg(service->verb));
    }

    Controls c;
    const QHash<int, QString> blogStatuses{{1, QStringLiteral("publish")}, {2, QStringLiteral("draft")}};
    if (auto *wp = qobject_cast<KPLPublishingToWordpressCOMWindowController *>(sheet)) {
        c = {wp->tbTitle(), wp->tbTokenTags(), wp->tbCustomURL(), nullptr, wp->dpPublishDate(), wp->puStatus(), nullptr,
             wp->checkboxIsUpdate(), wp->okButton(), wp->cancelButton(), wp->outlineView(),
             [wp] { return wp->isLoadingCategories() || wp->isFetchingPost() || wp->isPublishing(); },
             [wp] { return wp->isPublishing(); },
             [wp] {
                 const auto record = wp->publishUpdateData();
                 return record ? QJsonValue(record->toJSON()) : QJsonValue(QJsonValue::Null);
             },
             blogStatuses};
    } else if (auto *blogger = qobject_cast<KPLPublishingToBloggerWindowController *>(sheet)) {
        c = {blogger->tbTitle(), blogger->tbTokenTags(), nullptr, nullptr, blogger->dpPublishDate(), blogger->puStatus(),
             nullptr, blogger->checkboxIsUpdate(), blogger->okButton(), blogger->cancelButton(), nullptr,
             [blogger] { return blogger->isPublishing(); }, [blogger] { return blogger->isPublishing(); },
             [blogger] {
                 const auto record = blogger->publishUpdateData();
                 return record ? QJsonValue(record->toJSON()) : QJsonValue(QJsonValue::Null);
             },
             blogStatuses};
    } else if (auto *medium = qobject_cast<KPLPublishingToMediumWindowController *>(sheet)) {
        c = {medium->tbTitle(), medium->tbTokenTags(), nullptr, medium->tbCanonicalUrl(), nullptr, medium->puStatus(),
             medium->puLicense(), medium->checkboxIsUpdate(), medium->okButton(), medium->cancelButton(), nullptr,
             [medium] { return medium->isPublishing(); }, [medium] { return medium->isPublishing(); },
             [] { return QJsonValue(QJsonValue::Null); },
             {{KPLPublishingToMediumWindowController::StatusPublic, QStringLiteral("public")},
              {KPLPublishingToMediumWindowController::StatusDraft, QStringLiteral("draft")},
              {KPLPublishingToMediumWindowController::StatusUnlisted, QStringLiteral("unlisted")}}};
    } else if (auto *tumblr = qobject_cast<KPLPublishToTumblrWindowController *>(sheet)) {
        c = {tumblr->tbTitle(), tumblr->tbTokenTags(), tumblr->tbCustomURL(), nullptr, tumblr->dpPublishDate(),
             tumblr->puStatus(), nullptr, tumblr->checkboxIsUpdate(), tumblr->okButton(), tumblr->cancelButton(), nullptr,
             [tumblr] { return tumblr->isReadingPost() || tumblr->isPublishing(); },
             [tumblr] { return tumblr->isPublishing(); },
             [tumblr] {
                 const auto record = tumblr->publishUpdateData();
                 return record ? QJsonValue(record->toJSON()) : QJsonValue(QJsonValue::Null);
             },
             {{KPLPublishToTumblrWindowController::StatusPublished, QStringLiteral("published")},
              {KPLPublishToTumblrWindowController::StatusDraft, QStringLiteral("draft")},
              {KPLPublishToTumblrWindowController::StatusQueue, QStringLiteral("queue")},
              {KPLPublishToTumblrWindowController::StatusPrivate, QStringLiteral("private")}}};
    }

    // What the service offers arrives first (WordPress.com: categories and the published post).
    waitFor([&] { return tag.has_value() || !c.busy(); }, kLoadTimeoutMs);
    const QJsonObject fields = fieldsOf(c);
    for (const auto &[field, value] : sets) {
        if (!setField(c, field, value, &error)) {
            return DevCommand::fail(error);
        }
    }
    if (c.categories) {
        for (QTreeWidgetItemIterator it(c.categories); *it; ++it) {
            if (ticks.contains((*it)->text(0))) {
                (*it)->setCheckState(0, Qt::Checked);
            }
        }
    }
    if (noUpdate && c.update) {
        c.update->setChecked(false);
    }

    const int alertsBefore = alerts->count();
    if (!tag) {
        c.ok->click();
    }
    auto finished = [&] { return tag.has_value() || (alerts->count() > alertsBefore && !c.publishing()); };
    if (cancelAfterMs >= 0) {
        waitFor(finished, cancelAfterMs);
        if (!finished()) {
            c.cancel->click();
        }
    }
    waitFor(finished, kPublishTimeoutMs);

    QJsonArray categories;
    if (c.categories) {
        QList<QTreeWidgetItem *> tops;
        for (int i = 0; i < c.categories->topLevelItemCount(); ++i) {
            tops << c.categories->topLevelItem(i);
        }
        categories = categoryTree(tops, 0);
    }
    const QJsonObject out{
        {QStringLiteral("tag"), tag ? QJsonValue(*tag) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("alerts"), alerts->toJson()},
        {QStringLiteral("categories"), categories},
        {QStringLiteral("fields"), fields},
        {QStringLiteral("record"), c.record()},
        {QStringLiteral("opened"), opened},
    };
    KPLPublishSheetSupport::setURLOpener({});
    DevCommand::out(QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
    return tag == 12 ? 0 : 1;
}

} // namespace PublishSheetRun
