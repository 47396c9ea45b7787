// vorn-dev signin: an account sign-in of the Publishing pane, run off-screen.
//   signin wpcom|imgur|blogger|gphotos|tumblr|evernote|evernote-cn [--browser fetch] [--timeout S]
// (evernote, evernote-cn: Evernote and Evernote China, in the browser like Tumblr.)
// Runs the add action as a click would, with the pane's sheet on an off-screen window, then waits
// until the sign-in has ended (at most S seconds, 600 by default). WordPress.com and Imgur sign in
// in the sheet's web view; Blogger, Google Photos and Tumblr press "Continue in your browser",
// which opens the desktop's browser, or with "--browser fetch" a browser whose user agrees at
// once (it GETs the address and follows the redirects). Alerts are recorded, not shown.
// Prints {"callbacks": sign-in callbacks delivered to the pane, "caught": requests for callback
// addresses the sheets' pages made and refused, "alerts": [[message, info]...], "timedOut"};
// exit 1 when the sign-in did not end in time.
// Shared options: --data-dir DIR, --library DIR, --service-config FILE.
#include "app/SharedServices.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/AppDelegateHolder.h"

#include "app/KPLAlertPresenter.h"
#include "publish/KPLAccountSignInFlows.h"
#include "publish/KPLExternalBrowser.h"
#include "publish/KPLOAuthWindowController.h"
#include "launch/VornComposition.h"
#include "publish/core/KPLTumblrClient.h"
#include "platform/web/WebEngineContext.h"
#include "tests/kit/RecordingAlertPresenter.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWidget>

namespace CmdSignin {

namespace {

const char *const kUsage = "signin wpcom|imgur|blogger|gphotos|tumblr|evernote|evernote-cn [--browser fetch] [--timeout S] "
                           "[--data-dir DIR] [--library DIR] [--service-config FILE]";

int usage()
{
    return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
}

// A browser whose user agrees at once: GETs the address and follows its redirects.
class FetchingBrowser
{
public:
    bool open(const QUrl &url)
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = m_network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        return true;
    }

private:
    QNetworkAccessManager m_network;
};

int runSignin(int argc, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    DevRun run;
    QString error;
    if (!run.take(args, &error)) {
        return DevCommand::fail(error);
    }
    QString service;
    bool fetch = false;
    double timeoutSeconds = 600;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--browser") || arg == QLatin1String("--timeout")) {
            if (args.isEmpty()) {
                return DevCommand::fail(QStringLiteral("%1 needs a value").arg(arg));
            }
            const QString value = args.takeFirst();
            if (arg == QLatin1String("--browser")) {
                if (value != QLatin1String("fetch")) {
                    return DevCommand::fail(QStringLiteral("--browser knows only \"fetch\", not \"%1\"").arg(value));
                }
                fetch = true;
            } else {
                bool ok = false;
                timeoutSeconds = value.toDouble(&ok);
                if (!ok || !(timeoutSeconds > 0) || timeoutSeconds > 86400) {
                    return DevCommand::fail(QStringLiteral("--timeout needs seconds above 0, not \"%1\"").arg(value));
                }
            }
        } else if (service.isEmpty() && !arg.startsWith(QLatin1Char('-'))) {
            service = arg;
        } else {
            return usage();
        }
    }
    using Action = void (KPLAccountSignInFlows::*)(QObject *);
    const QHash<QString, Action> actions{
        {QStringLiteral("wpcom"), &KPLAccountSignInFlows::addWordpressComServicesAction},
        {QStringLiteral("imgur"), &KPLAccountSignInFlows::addImgUploadImgurAction},
        {QStringLiteral("blogger"), &KPLAccountSignInFlows::addBloggerServicesAction},
        {QStringLiteral("gphotos"), &KPLAccountSignInFlows::addImgUploadGooglePhotosAction},
        {QStringLiteral("tumblr"), &KPLAccountSignInFlows::addTumblrOAuthServicesAction},
        {QStringLiteral("evernote"), &KPLAccountSignInFlows::addEvernoteServicesAction},
        {QStringLiteral("evernote-cn"), &KPLAccountSignInFlows::addEvernoteChinaServicesAction},
    };
    if (!actions.contains(service)) {
        return usage();
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    WebEngineContext::prepareBeforeApplication();
    int appArgc = 1;
    QApplication app(appArgc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("fenwold"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorn"));
    if (!run.apply(&error)) {
        return DevCommand::fail(error);
    }
    AppDelegateHolder delegate;
    delegate.makeForDevRun(run.library);
    VornComposition::composePublishing(delegate.get());
    // Alerts are kept for the output and closed at once.
    auto alerts = std::make_shared<RecordingAlertPresenter>();
    delegate.owners().services->setAlertPresenter(alerts);
    const QString dir = run.accountsDir(*delegate.get());
    if (dir.isEmpty()) {
        std::fprintf(stderr, "vorn-dev: no folder for the account lists\n");
        return 1;
    }
    KPLPublishingServiceManager publishing(dir);
    KPLImagesUploadServiceManager images(dir);

    FetchingBrowser browser;
    if (fetch) {
        KPLExternalBrowser::setOpener([&browser](const QUrl &url) { return browser.open(url); });
    }
    // The pane: an off-screen window, lists nobody looks at.
    QWidget pane;
    pane.resize(640, 480);
    pane.show();
    KPLAccountSignInFlows flows([&pane] { return &pane; });
    flows.setPublishingServiceManager(&publishing);
    flows.setImagesUploadServiceManager(&images);
    flows.setEvernoteSessions(VornComposition::evernoteSessions(delegate.get()));
    // The user presses "Continue in your browser" as soon as it shows.
    flows.setSheetPresenter([](KPLOAuthWindowController *sheet, QWidget *window) {
        sheet->presentSheetForWindow(window);
        if (sheet->mode() == KPLOAuthWindowController::Mode::Browser) {
            sheet->continueInBrowser();
        }
    });
    int callbacks = 0;
    bool finished = false;
    QObject::connect(&flows, &KPLAccountSignInFlows::callbackDelivered, [&] { ++callbacks; });
    QObject::connect(&flows, &KPLAccountSignInFlows::signInFinished, [&] { finished = true; });

    QWidget button; // the add button the user clicked
    (flows.*actions.value(service))(&button);
    QDeadlineTimer deadline(qint64(timeoutSeconds * 1000));
    while (!finished && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    // Let a sheet that is closing finish closing.
    QCoreApplication::processEvents();

    int caught = 0;
    for (KPLOAuthWindowController *sheet : flows.signInSheets()) {
        caught += sheet->caughtRequestCount();
    }
    DevJSON::printLine({{QStringLiteral("callbacks"), callbacks},
                        {QStringLiteral("caught"), caught},
                        {QStringLiteral("alerts"), alerts->toJson()},
                        {QStringLiteral("timedOut"), !finished}});
    KPLExternalBrowser::setOpener(nullptr);
    return finished ? 0 : 1;
}

DevCommand cmd("signin", kUsage, runSignin);

} // namespace

} // namespace CmdSignin
