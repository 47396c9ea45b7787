// AppDelegate: the saved states of main windows and editors, and reopening windows from them.
#include "app/AppDelegate.h"
#include "app/SharedServices.h"

#include "core/URLExt.h"

#include "app/EditorViewStateStore.h"
#include "app/KPLDocument.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "app/WindowStateStore.h"
#include "app/WindowRectText.h"
#include "platform/WindowPlacement.h"
#include "core/LocalizedStrings.h"
#include "platform/ResourceFolder.h"
#include "platform/SaveFileWriter.h"
#include "platform/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace {

const QString kReadMe = QStringLiteral("README.md");

QString supportFile(const QUrl &supportURL, const QString &name)
{
    return supportURL.isEmpty() ? QString() : QDir(supportURL.toLocalFile()).filePath(name);
}

using URLExt::folderKey;

} // namespace

// ---- Last window states and the application state ----

bool AppDelegate::saveLibraryLastWindowState(const QVariantMap &state)
{
    return m_windowStates->saveLastWindowState(WindowStateStore::Kind::Library, state);
}

bool AppDelegate::saveExternalLastWindowState(const QVariantMap &state)
{
    return m_windowStates->saveLastWindowState(WindowStateStore::Kind::External, state);
}

QVariantMap AppDelegate::fetchLibraryLastWindowState()
{
    return m_windowStates->lastWindowState(WindowStateStore::Kind::Library);
}

QVariantMap AppDelegate::fetchExternalLastWindowState()
{
    return m_windowStates->lastWindowState(WindowStateStore::Kind::External);
}

bool AppDelegate::saveAppStateDataWithDataArray(const QVariantList &records)
{
    return m_windowStates->saveAppState(records);
}

std::optional<QVariantList> AppDelegate::fetchAppStateData()
{
    return m_windowStates->appState();
}

// ---- Restore ----

void AppDelegate::raiseWindow(QWidget *window)
{
    // The off-screen platform keeps no stacking order.
    if (window && window->isVisible() && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        window->raise();
    }
}

bool AppDelegate::checkTheLibraryURLIsVaid(const QUrl &libURL) const
{
    if (libURL.isEmpty()) {
        return false;
    }
    const QString key = folderKey(libURL);
    for (const QUrl &started : dicLibraryAllAccessingScoped()) {
        if (started == libURL || folderKey(started) == key) {
            return true;
        }
    }
    return false;
}

void AppDelegate::launchWithAppStateData(const QVariantList &records, std::function<void(bool)> completion)
{
    if (records.isEmpty()) {
        if (completion) {
            completion(false);
        }
        return;
    }
    // The group: one count for the walk itself, one per open started; the last one out reports.
    struct Group {
        int pending = 1;
        bool opened = false;
        std::function<void(bool)> completion;
    };
    auto group = std::make_shared<Group>();
    group->completion = std::move(completion);
    QPointer<AppDelegate> self(this);
    auto leave = [group, self] {
        if (--group->pending > 0) {
            return;
        }
        QMetaObject::invokeMethod(
            self ? static_cast<QObject *>(self.data()) : QCoreApplication::instance(),
            [group] {
                if (group->completion) {
                    group->completion(group->opened);
                }
            },
            Qt::QueuedConnection);
    };

    for (const QVariant &entry : records) {
        QVariantMap record = entry.toMap();
        const QString target = WindowStateStore::documentToRestore(record, [this](const QUrl &libURL) {
            if (!checkTheLibraryURLIsVaid(libURL)) {
                return QString();
            }
            const QUrl docs = libraryModeDocsURLByLibURL(libURL);
            return docs.isEmpty() ? QString() : docs.toLocalFile();
        });
        if (target.isEmpty() || !m_sharedServices->documentController()) {
            continue;
        }
        ++group->pending;
        // Only an open that succeeds counts: when every open fails, the caller's fallback runs.
        m_sharedServices->documentController()->openDocumentWithContentsOfURL(
            QUrl::fromLocalFile(target), true, [group, leave, record](KPLDocument *document, bool) {
                if (document) {
                    group->opened = true;
                    const QList<KPLBaseWindowControllerInterface *> controllers = document->documentWindowControllers();
                    if (!controllers.isEmpty()) {
                        KPLBaseWindowControllerInterface *window = controllers.first();
                        window->setWindowStatesData(record);
                        if (window->isTreeViewReady()) {
                            window->setupTheWindowTabsAndTreeState();
                        }
                        const QRectF frame = WindowRectText::fromText(record.value(QStringLiteral("winRect")).toString());
                        if (frame.width() > 0 && frame.height() > 0 && window->windowWidget()) {
                            window->windowWidget()->setGeometry(WindowStateStore::frameOnScreen(frame).toRect());
                            WindowPlacement::fitToScreen(window->windowWidget());
                            window->windowWidget()->update();
                        }
                    }
                }
                leave();
            });
    }
    leave();
}

// ---- Opening a document into a window of its kind ----

void AppDelegate::openTheDocWithURL(const QUrl &fileURL, bool)
{
    if (!m_sharedServices->documentController()) {
        return;
    }
    m_sharedServices->documentController()->openDocumentWithContentsOfURL(fileURL, true, [](KPLDocument *document, bool) {
        // Every window forward, back-most first, so that their order stays.
        const QList<KPLBaseWindowControllerInterface *> windows =
            KPLBaseWindowControllerInterface::orderedWindowControllers();
        for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            if (QWidget *window = (*it)->windowWidget()) {
                AppDelegate::raiseWindow(window);
            }
        }
        if (!document) {
            return;
        }
        const QList<KPLBaseWindowControllerInterface *> controllers = document->documentWindowControllers();
        if (controllers.isEmpty()) {
            return;
        }
        controllers.first()->makeKeyAndOrderFront(nullptr);
        if (auto *object = dynamic_cast<QObject *>(controllers.first())) {
            QMetaObject::invokeMethod(object, "focusEditorField", Q_ARG(QObject *, nullptr));
        }
    });
}

// Opens the document in a window of its kind: the one open, else one restored from the last window
// state of that kind, else a new one.
static void openRestoringLastWindowState(AppDelegate &delegate, const QUrl &fileURL, bool hasWindow,
                                         const QVariantMap &lastState)
{
    if (hasWindow || lastState.isEmpty()) {
        delegate.openTheDocWithURL(fileURL);
        return;
    }
    QPointer<AppDelegate> self(&delegate);
    delegate.launchWithAppStateData({lastState}, [self, fileURL](bool) {
        if (self) {
            self->openTheDocWithURL(fileURL);
        }
    });
}

void AppDelegate::openLibraryDocumentWithURL(const QUrl &fileURL)
{
    const bool hasWindow = fetchCurrentLibraryWindowController() != nullptr;
    openRestoringLastWindowState(*this, fileURL, hasWindow, hasWindow ? QVariantMap() : fetchLibraryLastWindowState());
}

void AppDelegate::openExternalDocumentWithURL(const QUrl &fileURL)
{
    const bool hasWindow = fetchCurrentExternalWindowController() != nullptr;
    openRestoringLastWindowState(*this, fileURL, hasWindow, hasWindow ? QVariantMap() : fetchExternalLastWindowState());
}

// ---- The read-me ----

QString AppDelegate::fetchWelcomeContent() const
{
    const QString name = KPLLocalizedString(QStringLiteral("welcome-en"));
    // The string names a resource: a plain file name, nothing that leaves the resource folder.
    if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.'))
        && !ResourceFolder::path().isEmpty()) {
        QFile file(ResourceFolder::filePath(name + QStringLiteral(".md")));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            const TextEncoding::Detection detection = TextEncoding::detect(bytes);
            if (!detection.text.isEmpty()) {
                return detection.text;
            }
        }
    }
    return QStringLiteral("# Welcome to Vorn!");
}

void AppDelegate::openExternalDefaultFileWithCompletion(DocumentOpenCompletion completion)
{
    const QString path = supportFile(applicationSupportURL(), kReadMe);
    if (path.isEmpty()) {
        if (completion) {
            completion(nullptr, false);
        }
        return;
    }
    if (!QFileInfo::exists(path)) {
        QString reason;
        if (!SaveFileWriter::write(path, fetchWelcomeContent().toUtf8(), &reason)) {
            qWarning("The read-me %s can't be written: %s", qPrintable(path), qPrintable(reason));
        }
    }
    if (!m_sharedServices->documentController()) {
        if (completion) {
            completion(nullptr, false);
        }
        return;
    }
    m_sharedServices->documentController()->openDocumentWithContentsOfURL(
        QUrl::fromLocalFile(path), true, [completion](KPLDocument *document, bool wasOpen) {
            if (completion) {
                completion(document, wasOpen);
            }
        });
}

// ---- Editor view states ----

void AppDelegate::addTextViewStateData(const QUrl &url, const KPLTextViewStateData &stateData)
{
    m_editorViewStates->add(url, stateData);
}

std::optional<KPLTextViewStateData> AppDelegate::getTextViewStateByURL(const QUrl &url) const
{
    return m_editorViewStates->stateFor(url);
}

const QHash<QUrl, KPLTextViewStateData> &AppDelegate::textViewStateDataDic() const
{
    return m_editorViewStates->states();
}

void AppDelegate::readTextViewStateDataFromDisk()
{
    m_editorViewStates->readFromDisk();
}

bool AppDelegate::saveTextViewStateDataToDisk()
{
    return m_editorViewStates->saveToDisk();
}
