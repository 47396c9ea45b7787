#include "launch/VornLaunch.h"

#include "launch/VornComposition.h"
#include "app/SharedServices.h"

#include "app/AppDelegate.h"
#include "app/KPLBackup.h"
#include "app/KPLDocumentController.h"
#include "app/KPLUnsavedDrafts.h"
#include "app/KPLQuickNoteStatusItem.h"
#include "core/LaunchLog.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "platform/WindowPlacement.h"
#include "platform/InstanceMessage.h"
#include "platform/NotificationCenter.h"
#include "platform/QuitSignalNotifier.h"
#include "platform/SingleInstance.h"
#include "platform/StorageRoot.h"
#include "platform/HotKeyCenter.h"
#include "platform/web/WebEngineContext.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSessionManager>
#include <QThreadPool>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

void VornLaunch::prepareBeforeApplication()
{
    WebEngineContext::prepareBeforeApplication();
}

namespace {

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Vorn"));
    QCoreApplication::setOrganizationName(QStringLiteral("fenwold"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));
}

// A start refused: said on standard error and, for a start from the desktop's menu or file
// manager, in a window, which the program waits on before it ends.
void tellStartRefused(const QString &why)
{
    std::fprintf(stderr, "vorn: %s\n", qPrintable(why));
    QString text = why;
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    QMessageBox box(QMessageBox::Critical, KPLLocalizedString(QStringLiteral("Vorn")),
                    KPLLocalizedString(QStringLiteral("Vorn can't start.")), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("startRefusal"));
    box.setInformativeText(text + QLatin1Char('.'));
    box.exec();
}

// What the running program can't write when it holds its data folder's lock only for reading;
// empty when the lock file was written.
QString unwrittenDataNotice(const SingleInstance &instance, const QString &dataFolder)
{
    if (instance.lockWriteProblem().isEmpty()) {
        return {};
    }
    QByteArray probe = QFile::encodeName(QDir(dataFolder).filePath(QStringLiteral(".vorn-write-check-XXXXXX")));
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        return KPLFormatString(KPLLocalizedString(QStringLiteral(
                                   "Vorn's data folder %@ can't be written (%@). Vorn runs, but keeps nothing there until it "
                                   "can: text in no file is not kept as a draft, and windows, recent documents, accounts "
                                   "and quick notes are not saved.")),
                               {dataFolder, QString::fromLocal8Bit(std::strerror(errno))});
    }
    ::close(fd);
    ::unlink(probe.constData());
    return KPLFormatString(KPLLocalizedString(QStringLiteral(
                               "Vorn's lock file can't be written (%@). Vorn keeps its data folder to itself all the "
                               "same, but another start can't tell which process holds it.")),
                           {instance.lockWriteProblem()});
}

// Says `notice` in a window of its own in front of the first main window, and in the log.
void showDataFolderNotice(const QString &notice)
{
    qWarning("%s", qPrintable(notice));
    auto *box = new QMessageBox(QMessageBox::Warning, KPLLocalizedString(QStringLiteral("Vorn")),
                                KPLLocalizedString(QStringLiteral("Vorn can't write all of its data.")), QMessageBox::Ok);
    box->setObjectName(QStringLiteral("dataFolderNotice"));
    box->setInformativeText(notice);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    box->raise();
    box->activateWindow();
}

} // namespace

std::optional<int> VornLaunch::forwardToRunningProgram(int argc, char **argv)
{
    const QString path = SingleInstance::socketPath(StorageRoot::dataRoot());
    if (!QFileInfo::exists(path)) {
        return std::nullopt;
    }
    // The GUI application object takes its own options (-platform, -style, ...) off the arguments;
    // a start that passes any goes the full way.
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1Char('-'))
            && !(arg.startsWith(QLatin1String("--")) && InstanceMessage::knownCommands().contains(arg.mid(2)))) {
            return std::nullopt;
        }
    }
    QCoreApplication core(argc, argv);
    nameApplication();
    SingleInstance instance(path);
    QString error;
    const std::optional<SingleInstance::Role> role = instance.forward(
        InstanceMessage::fromArguments(QCoreApplication::arguments().mid(1), QDir::currentPath()), 5000, &error);
    if (!role) {
        return std::nullopt;
    }
    if (*role == SingleInstance::Role::Forwarded) {
        return 0;
    }
    // No window can be shown from here: the full start tries once more and says why it failed.
    return std::nullopt;
}

VornLaunch::VornLaunch() = default;

VornLaunch::~VornLaunch()
{
    // The windows go before the documents they show, and the documents before the delegate they
    // report to.
    m_quitSignals.reset();
    m_instance.reset();
    // The quick note's editor shows a document too.
    if (m_delegate) {
        m_delegate->setQuickNote(nullptr);
    }
    for (KPLBaseWindowControllerInterface *window : KPLBaseWindowControllerInterface::orderedWindowControllers()) {
        delete dynamic_cast<QObject *>(window);
    }
    m_documents.reset();
    m_delegate.reset();
    HotKeyCenter::setShared(nullptr);
    m_hotKeys.reset();
}

bool VornLaunch::isLaunchFinished() const
{
    return m_delegate && m_delegate->isLaunchFinished();
}

int VornLaunch::start(const QStringList &arguments, const Options &options)
{
    nameApplication();
    // A write past the process's file-size limit (ulimit -f) would end the program with SIGXFSZ
    // and take every unsaved text with it: ignored, the write fails with EFBIG and is reported
    // like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    QGuiApplication::setDesktopFileName(QStringLiteral("com.fenwold.Vorn"));
    // Windows open wholly on their screen, whatever size they were made or saved with.
    WindowPlacement::installForApplication();

    const InstanceMessage own = InstanceMessage::fromArguments(arguments, QDir::currentPath());
    if (options.singleInstance) {
        m_instance = std::make_unique<SingleInstance>(SingleInstance::socketPath(StorageRoot::dataRoot()));
        m_instance->setDataFolder(StorageRoot::dataRoot());
        QString error;
        switch (m_instance->start(own, 5000, &error)) {
        case SingleInstance::Role::Forwarded:
            return 0;
        case SingleInstance::Role::Failed:
            tellStartRefused(error);
            return 1;
        case SingleInstance::Role::Primary:
            break;
        }
    }
    if (options.launchLog) {
        LaunchLog::installMessageHandler();
    }

    // Several services talk to the desktop over the session bus once the first window is up
    // (dark preference, global shortcuts, the file manager); connecting can take a while (without
    // a bus, libdbus starts one), so it is done meanwhile on a worker.
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });

    m_delegate = std::make_unique<AppDelegate>();
    AppDelegate *app = m_delegate.get();
    m_documents = std::make_unique<KPLDocumentController>();
    app->sharedServices()->setDocumentController(m_documents.get());
    // Text without a file is kept as drafts while it is typed, so a crash does not lose it.
    app->unsavedDrafts()->follow(m_documents.get());
    VornComposition::compose(app);
    VornComposition::composeGlobalShortcuts(m_hotKeys);
    // The scheduled backup (armed as launch begins, re-armed when its interval changes).
    app->setBackup(std::make_shared<KPLBackup>(app));
    if (options.launchLog) {
        app->setLaunchLogStarter([] { LaunchLog::start(); });
    }

    // Quitting: every way ends in the delegate's terminate, which saves while the windows are
    // still open. Closing the last window quits too, unless the quick-note item stays shown.
    if (options.quitSignals) {
        m_quitSignals = std::make_unique<QuitSignalNotifier>();
        QObject::connect(m_quitSignals.get(), &QuitSignalNotifier::quitRequested, app,
                         [app] { app->terminateWithoutAsking(); });
    }
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    QObject::connect(gui, &QGuiApplication::commitDataRequest, app,
                     [app](QSessionManager &) { app->terminateWithoutAsking(); });
    QObject::connect(gui, &QCoreApplication::aboutToQuit, app, [app] { app->applicationWillTerminate(); });
    MyPreferences *prefs = MyPreferences::sharedInstance();
    // The item counts only where the desktop shows it: without a status area nothing would be left
    // to reach the running program.
    const auto itemStays = [prefs] {
        return prefs->isEnableDailyQuickNote() && KPLQuickNoteStatusItem::isSystemTrayAvailable();
    };
    QGuiApplication::setQuitOnLastWindowClosed(!itemStays());
    NotificationCenter::defaultCenter().addObserver(app, MyPreferencesDidChangeNotification, prefs,
                                                    [itemStays](const Notification &n) {
        if (n.userInfo.value(MyPreferencesChangedPropertyKey).toString() == QLatin1String("isEnableDailyQuickNote")) {
            QGuiApplication::setQuitOnLastWindowClosed(!itemStays());
        }
    });

    app->applicationWillFinishLaunching();
    SingleInstance *instance = m_instance.get();
    const QString notice = instance ? unwrittenDataNotice(*instance, StorageRoot::dataRoot()) : QString();
    app->applicationDidFinishLaunching([app, instance, own, notice] {
        if (!notice.isEmpty()) {
            showDataFolderNotice(notice);
        }
        // Text kept when the program last ended without asking, then this start's own arguments,
        // then those of later starts, once the first window is up.
        app->unsavedDrafts()->reopen(app->sharedServices()->documentController());
        if (!own.files.isEmpty() || !own.urls.isEmpty()) {
            app->openStartArguments(own.files, own.urls);
        }
        app->runStartCommands(own.commands);
        if (instance) {
            QObject::connect(instance, &SingleInstance::messageReceived, app, [app](const InstanceMessage &m) {
                // A start with only commands ("vorn --quick-note") runs them and reopens nothing.
                if (m.commands.isEmpty() || !m.files.isEmpty() || !m.urls.isEmpty()) {
                    app->openStartArguments(m.files, m.urls);
                }
                app->runStartCommands(m.commands);
            });
            instance->setDeliveryEnabled(true);
        }
    });
    return -1;
}
