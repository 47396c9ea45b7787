// vorn-dev xmlrpc-account: the XML-RPC account dialog driven off-screen.
//   xmlrpc-account [--type 1|2] [--edit INDEX] [FIELD=VALUE]... [--password-stdin] [--answer ok|cancel]
//                  validate|ok
// Fills the dialog (FIELD: blogURL, account, publishURL, blogName; the password from standard
// input), presses Validate or OK and waits for the outcome. Prints one JSON object:
//   {"tag": 11|12|null, "alerts": [[message, informative text]...], "focus": FIELD|null,
//    "fields": {"blogType", "blogURL", "account", "publishURL", "blogName"}}
// and, when OK added an account, "added": its `accounts list` line (the password stored in the
// keyring and the account added to the list, as the Publishing pane does), or after an edit
// "edited". --answer is the reply to the question whether to send the password unencrypted.
// Exits with 0 when OK went through or Validate showed no alert, 1 otherwise, 2 on bad use.
// Shared options: --data-dir DIR (the account list), --library DIR, --service-config FILE.
#include "app/SharedServices.h"
#include "tools/vorn-dev/AccountLines.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/AppDelegateHolder.h"

#include "app/KPLDialogButtonTag.h"
#include "platform/NotificationCenter.h"
#include "publish/KPLNewPublishingWordpressWindowController.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <optional>

namespace CmdXmlrpcAccount {

namespace {

// Starts with the command name, since usage() adds "vorn-dev" itself and the registration at the
// end takes the text unchanged.
const char *const kUsage = "xmlrpc-account [--type 1|2] [--edit INDEX] [FIELD=VALUE]... [--password-stdin] "
                           "[--answer ok|cancel] validate|ok [--data-dir DIR]";
constexpr int kTimeoutMs = 120000;

int usage(const QString &why)
{
    return DevCommand::fail(QStringLiteral("xmlrpc-account: %1 (usage: vorn-dev %2)").arg(why, QLatin1String(kUsage)));
}

// Reads standard input to its end and takes off one line ending, "\n" or "\r\n", as echo or an
// editor adds it. "abc\r\n" gives "abc" and "abc\n\n" gives "abc\n"; spaces stay, as they may
// belong to the password. Input that can't be opened gives an empty password.
QString readPassword()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        return QString();
    }
    QString text = QString::fromUtf8(in.readAll());
    if (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
        if (text.endsWith(QLatin1Char('\r'))) {
            text.chop(1);
        }
    }
    return text;
}

// Maps a FIELD name to its text box, or null for an unknown name. The names are also listed in the
// argument check and in focusName(), so a new field has to be added in all three. The password is
// left out, which is why "password=x" is refused on the command line.
QLineEdit *fieldNamed(KPLNewPublishingWordpressWindowController &dialog, const QString &name)
{
    if (name == QLatin1String("blogURL")) {
        return dialog.tbBlogURL();
    }
    if (name == QLatin1String("account")) {
        return dialog.tbAccount();
    }
    if (name == QLatin1String("publishURL")) {
        return dialog.tbPublishURL();
    }
    if (name == QLatin1String("blogName")) {
        return dialog.tbBlogName();
    }
    return nullptr;
}

// Goes the other way, from the focused widget to its field name. The password box is compared
// separately, because fieldNamed() doesn't know it. Focus on some other widget, or on none, gives
// null.
QJsonValue focusName(KPLNewPublishingWordpressWindowController &dialog)
{
    const QWidget *focus = dialog.firstResponder();
    if (!focus) {
        return QJsonValue::Null;
    }
    for (const QString &name : {QStringLiteral("blogURL"), QStringLiteral("account"), QStringLiteral("publishURL"),
                                QStringLiteral("blogName")}) {
        if (focus == fieldNamed(dialog, name)) {
            return name;
        }
    }
    return focus == dialog.tbPassword() ? QJsonValue(QStringLiteral("password")) : QJsonValue::Null;
}

// Checks all arguments, sets up the application and the dialog, clicks one button and waits for
// the dialog's outcome. It then does the work of the Publishing pane for a new account and prints
// the state.
int runXmlrpcAccount(int argc, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    DevRun run;
    QString error;
    if (!run.take(args, &error)) {
        return DevCommand::fail(error);
    }
    std::optional<quint64> type;
    std::optional<int> edit;
    bool passwordFromStdin = false;
    // The reply for the recorded questions: 0 for ok, 1 for cancel. Without --answer it is ok.
    int answer = 0;
    QList<QPair<QString, QString>> fields;
    QString action;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--password-stdin")) {
            passwordFromStdin = true;
        } else if (arg == QLatin1String("--type") || arg == QLatin1String("--edit") || arg == QLatin1String("--answer")) {
            if (args.isEmpty()) {
                return usage(QStringLiteral("%1 needs a value").arg(arg));
            }
            const QString value = args.takeFirst();
            bool ok = false;
            if (arg == QLatin1String("--type")) {
                type = value.toULongLong(&ok);
                if (!ok || (*type != 1 && *type != 2)) {
                    return usage(QStringLiteral("--type is 1 (WordPress) or 2 (MetaWeblog)"));
                }
            } else if (arg == QLatin1String("--edit")) {
                edit = value.toInt(&ok);
                if (!ok || *edit < 0) {
                    return usage(QStringLiteral("--edit needs an account index"));
                }
            } else if (value == QLatin1String("ok") || value == QLatin1String("cancel")) {
                // Only --answer can get here, as the other two options were dealt with above.
                answer = value == QLatin1String("ok") ? 0 : 1;
            } else {
                return usage(QStringLiteral("--answer is ok or cancel"));
            }
        } else if (arg.contains(QLatin1Char('='))) {
            // Splits at the first "=", so "blogName=a=b" sets blogName to "a=b".
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            const QString name = arg.left(eq);
            if (name != QLatin1String("blogURL") && name != QLatin1String("account") && name != QLatin1String("publishURL")
                && name != QLatin1String("blogName")) {
                return usage(QStringLiteral("unknown field %1 (blogURL, account, publishURL, blogName)").arg(name));
            }
            // Kept in the order given; when a field is named twice, the later value is the one
            // that stays in the dialog.
            fields.append({name, arg.mid(eq + 1)});
        } else if ((arg == QLatin1String("validate") || arg == QLatin1String("ok")) && action.isEmpty()) {
            // Only one action is accepted. A second "validate" or "ok" ends up as an unexpected
            // argument, while the "ok" of --answer was already taken together with its option.
            action = arg;
        } else {
            return usage(QStringLiteral("unexpected argument %1").arg(arg));
        }
    }
    if (action.isEmpty()) {
        return usage(QStringLiteral("validate or ok is missing"));
    }
    // Read only after the arguments have passed, so a wrong command line fails at once and doesn't
    // wait for input.
    const QString password = passwordFromStdin ? readPassword() : QString();

    // Has to happen before the QApplication below chooses its platform; a value already set is
    // respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Keeps the command's own arguments away from Qt, and must outlive `app`, which refers to it.
    int appArgc = 1;
    QApplication app(appArgc, argv);
    if (!run.apply(&error)) {
        return DevCommand::fail(error);
    }
    AppDelegateHolder delegate;
    delegate.makeForDevRun(run.library);
    // Set before the dialog is made, so that its alerts are recorded and its questions answered
    // from `answer` with nobody at the screen.
    auto alerts = std::make_shared<RecordingAlertPresenter>(answer);
    delegate.owners().services->setAlertPresenter(alerts);
    const QString dir = run.accountsDir(*delegate.get());
    if (dir.isEmpty()) {
        std::fprintf(stderr, "vorn-dev: no folder for the account list\n");
        return 1;
    }
    // Declared before the dialog, which is given its address, and so destroyed after it.
    KPLPublishingServiceManager manager(dir);

    KPLNewPublishingWordpressWindowController dialog;
    dialog.setServiceManager(&manager);
    dialog.window();
    KPLPublishingServiceItemPtr edited;
    if (edit) {
        const QList<KPLPublishingServiceItemPtr> items = manager.serviceItems();
        if (*edit >= items.size()) {
            return usage(QStringLiteral("there is no account %1").arg(*edit));
        }
        edited = items[*edit];
        // The dialog handles these two types only; another account would not fit its fields.
        if (edited->serviceType() != KPLPublishingServiceTypeWordPress
            && edited->serviceType() != KPLPublishingServiceTypeMetaWeblog) {
            return usage(QStringLiteral("account %1 is not a WordPress or MetaWeblog account").arg(*edit));
        }
        dialog.setServiceItem(edited);
        if (type) {
            // As the user picks the other kind in the pop-up.
            dialog.puBlogType()->setCurrentIndex(dialog.puBlogType()->findData(int(*type)));
            // Qt does not send activated() when the index is set from code, so the pop-up's action
            // is called directly.
            dialog.blogTypeAction(dialog.puBlogType());
        }
    } else {
        // A new account is of type 1 unless --type says otherwise.
        dialog.setBlogType(type.value_or(1));
        dialog.clearServiceData();
    }
    // Comes after the account was loaded or the form cleared, so the given values replace what
    // stood there. The lookup can't give null, as the names were checked while parsing.
    for (const auto &[name, value] : fields) {
        fieldNamed(dialog, name)->setText(value);
    }
    // Depends on the option and not on the text, so an empty input does empty the password box.
    if (passwordFromStdin) {
        dialog.tbPassword()->setText(password);
    }

    // Stays unset when the dialog closes no button round, and that is what makes "tag" null in the
    // output.
    std::optional<QVariantMap> posted;
    QObject observer;
    QObject::connect(&dialog, &KPLNewPublishingWordpressWindowController::buttonClicked, &observer,
                     [&posted](int tag, const KPLPublishingServiceItemPtr &item, const QString &password) {
                         QVariantMap info{{QStringLiteral("tag"), tag}};
                         // An account comes along only when there is a new one to add; the
                         // password is kept with it for the storing step below.
                         if (item) {
                             info.insert(QStringLiteral("serviceItem"), QVariant::fromValue(item));
                             info.insert(QStringLiteral("password"), password);
                         }
                         posted = info;
                     });
    // Both signals are connected before the click, so an outcome that arrives within the click is
    // seen.
    bool finished = false;
    QObject::connect(&dialog, &KPLNewPublishingWordpressWindowController::validationFinished, [&finished] { finished = true; });
    // open() returns at once, unlike exec(), so the code can go on to click the button and keep
    // its own time limit.
    dialog.window()->open();
    (action == QLatin1String("ok") ? dialog.btnOK() : dialog.btnValidate())->click();
    QDeadlineTimer deadline(kTimeoutMs);
    // Ends with the dialog's signal or after the 120 seconds of kTimeoutMs, whichever comes first.
    while (!finished && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    NotificationCenter::defaultCenter().removeObserver(&observer);

    // Read after the outcome, so values that the dialog filled in or changed itself are shown. The
    // password is not among them.
    const QJsonObject shownFields{
        {QStringLiteral("blogType"), qint64(dialog.blogType())},
        {QStringLiteral("blogURL"), dialog.tbBlogURL()->text()},
        {QStringLiteral("account"), dialog.tbAccount()->text()},
        {QStringLiteral("publishURL"), dialog.tbPublishURL()->text()},
        {QStringLiteral("blogName"), dialog.tbBlogName()->text()},
    };
    const int tag = posted ? posted->value(QStringLiteral("tag")).toInt() : 0;
    QJsonObject out{
        {QStringLiteral("tag"), posted ? QJsonValue(tag) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("alerts"), alerts->toJson()},
        {QStringLiteral("focus"), focusName(dialog)},
        {QStringLiteral("fields"), shownFields},
    };
    // Failure is the starting point; only a confirmed dialog or a validation without alerts turns
    // it into 0.
    int status = 1;
    if (!finished) {
        out.insert(QStringLiteral("error"), QStringLiteral("no answer within %1 s").arg(kTimeoutMs / 1000));
    } else if (tag == KPLDialogButtonTagConfirm) {
        status = 0;
        const auto item = posted->value(QStringLiteral("serviceItem")).value<KPLPublishingServiceItemPtr>();
        // With an account in the post, OK was for a new one that still has to be added. After an
        // edit there is none, and `edited` is reported instead.
        if (item) {
            // What the Publishing pane does with a new account: the password first, then the list.
            const QString typed = posted->value(QStringLiteral("password")).toString();
            // The password is stored first, so a failure here leaves the list untouched and no
            // account without its password in it.
            if (!manager.storeSecret(*item, typed, &error)) {
                out.insert(QStringLiteral("error"), QStringLiteral("the password was not stored, nothing was added: %1").arg(error));
                status = 1;
            } else if (!manager.addServiceItem(item, &error)) {
                // The account did not get into the list, so the password just stored is taken out
                // again and doesn't stay behind without an owner.
                manager.deleteSecret(*item);
                out.insert(QStringLiteral("error"), QStringLiteral("the account list was not saved: %1").arg(error));
                status = 1;
            } else {
                // The new account is the last in the list: with three accounts after adding, its
                // index is 2.
                out.insert(QStringLiteral("added"),
                           AccountLines::publishingLine(manager, *item, int(manager.serviceItems().size() - 1)));
            }
        } else if (edited) {
            out.insert(QStringLiteral("edited"), AccountLines::publishingLine(manager, *edited, *edit));
        }
    } else if (action == QLatin1String("validate") && !posted && alerts->count() == 0) {
        // Validation has no result of its own to ask for. It counts as passed when it finished, no
        // button post came and no alert was shown.
        status = 0;
    }
    DevJSON::printLine(out);
    return status;
}

// Registers the command at program start under the name that is typed after "vorn-dev".
DevCommand cmd("xmlrpc-account", kUsage, runXmlrpcAccount);

} // namespace

} // namespace CmdXmlrpcAccount
