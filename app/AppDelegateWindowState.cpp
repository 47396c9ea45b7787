// AppDelegate: the saved states of main windows and editors, and reopening windows from them.
#include "app/AppDelegate.h"

#include "app/KPLDocument.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "app/StateArchiveFile.h"
#include "app/WindowRectText.h"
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
#include <QScreen>
#include <QWidget>

namespace {

const QString kLibraryLastWindowState = QStringLiteral("libraryLastWindowState.data");
const QString kExternalLastWindowState = QStringLiteral("externalLastWindowState.data");
const QString kAppStateData = QStringLiteral("AppStateData.data");
const QString kTextViewStateData = QStringLiteral("textViewStateData.data");
const QString kReadMe = QStringLiteral("README.md");
// An entry whose document was not shown for this many launches is dropped.
constexpr quint64 kViewStateLaunches = 366;

QString supportFile(const QUrl &supportURL, const QString &name)
{
    return supportURL.isEmpty() ? QString() : QDir(supportURL.toLocalFile()).filePath(name);
}

QString folderKey(const QUrl &url)
{
    return QDir::cleanPath(url.isLocalFile() ? url.toLocalFile() : url.path());
}

bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

// ---- Last window states and the application state ----

bool AppDelegate::saveLibraryLastWindowState(const QVariantMap &state)
{
    return StateArchiveFile::write(supportFile(applicationSupportURL(), kLibraryLastWindowState), state,
                                   Archive::Kind::Plain);
}

bool AppDelegate::saveExternalLastWindowState(const QVariantMap &state)
{
    return StateArchiveFile::write(supportFile(applicationSupportURL(), kExternalLastWindowState), state,
                                   Archive::Kind::Plain);
}

QVariantMap AppDelegate::fetchLibraryLastWindowState()
{
    const auto root = StateArchiveFile::read(supportFile(applicationSupportURL(), kLibraryLastWindowState),
                                             Archive::Kind::Plain);
    return root ? root->toMap() : QVariantMap();
}

QVariantMap AppDelegate::fetchExternalLastWindowState()
{
    const auto root = StateArchiveFile::read(supportFile(applicationSupportURL(), kExternalLastWindowState),
                                             Archive::Kind::Plain);
    return root ? root->toMap() : QVariantMap();
}

bool AppDelegate::saveAppStateDataWithDataArray(const QVariantList &records)
{
    return StateArchiveFile::write(supportFile(applicationSupportURL(), kAppStateData), records, Archive::Kind::Plain);
}

std::optional<QVariantList> AppDelegate::fetchAppStateData()
{
    const auto root = StateArchiveFile::read(supportFile(applicationSupportURL(), kAppStateData), Archive::Kind::Plain);
    if (!root) {
        return std::nullopt;
    }
    return root->toList();
}

QVariantList AppDelegate::mainWindowStateRecords()
{
    QVariantList records;
    const QList<KPLBaseWindowControllerInterface *> windows = KPLBaseWindowControllerInterface::orderedWindowControllers();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        KPLBaseWindowControllerInterface *window = *it;
        if (window->isLibraryWindow() || window->isExternalWindow()) {
            records << window->theWindowStates();
        }
    }
    return records;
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
    for (const QUrl &started : m_accessingScoped) {
        if (started == libURL || folderKey(started) == key) {
            return true;
        }
    }
    return false;
}

QRectF AppDelegate::frameOnScreen(const QRectF &frame)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        if (QRectF(screen->geometry()).intersects(frame)) {
            return frame;
        }
    }
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary) {
        return frame;
    }
    const QRectF visible = primary->availableGeometry();
    QRectF moved(visible.topLeft(), frame.size().boundedTo(visible.size()));
    moved.moveCenter(visible.center());
    return moved;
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
            self ? static_cast<QObject *>(self.data()) : qApp,
            [group] {
                if (group->completion) {
                    group->completion(group->opened);
                }
            },
            Qt::QueuedConnection);
    };

    for (const QVariant &entry : records) {
        QVariantMap record = entry.toMap();
        QString target;
        if (record.value(QStringLiteral("type")).toString() == QLatin1String("lib")) {
            const QUrl libURL = record.value(QStringLiteral("libURL")).toUrl();
            if (!checkTheLibraryURLIsVaid(libURL)) {
                continue;
            }
            const QUrl docs = libraryModeDocsURLByLibURL(libURL);
            if (docs.isEmpty()) {
                continue;
            }
            const QDir docsDir(docs.toLocalFile());
            const QString current = docsDir.filePath(
                QStringLiteral("%1.md").arg(record.value(QStringLiteral("currentDocUUID")).toLongLong()));
            if (isFile(current)) {
                target = current;
            } else {
                for (const QVariant &tab : record.value(QStringLiteral("openedTabs")).toList()) {
                    const qint64 uuid = tab.toMap().value(QStringLiteral("artUUID")).toLongLong();
                    const QString path = docsDir.filePath(QStringLiteral("%1.md").arg(uuid));
                    if (isFile(path)) {
                        record.insert(QStringLiteral("currentDocUUID"), uuid);
                        target = path;
                        break;
                    }
                }
            }
        } else {
            if (!record.contains(QStringLiteral("currentDocPath"))) {
                continue;
            }
            const QString current = record.value(QStringLiteral("currentDocPath")).toString();
            if (isFile(current)) {
                target = current;
            } else {
                for (const QVariant &tab : record.value(QStringLiteral("openedTabs")).toList()) {
                    const QString path = tab.toMap().value(QStringLiteral("fullPath")).toString();
                    if (isFile(path)) {
                        record.insert(QStringLiteral("currentDocPath"), path);
                        target = path;
                        break;
                    }
                }
            }
        }
        if (target.isEmpty() || !documentController()) {
            continue;
        }
        ++group->pending;
        // Only an open that succeeds counts: when every open fails, the caller's fallback runs.
        documentController()->openDocumentWithContentsOfURL(
            QUrl::fromLocalFile(target), true, [group, leave, record](KPLDocumentInterface *document, bool) {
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
                            window->windowWidget()->setGeometry(frameOnScreen(frame).toRect());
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
    if (!documentController()) {
        return;
    }
    documentController()->openDocumentWithContentsOfURL(fileURL, true, [](KPLDocumentInterface *document, bool) {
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
    if (!documentController()) {
        if (completion) {
            completion(nullptr, false);
        }
        return;
    }
    documentController()->openDocumentWithContentsOfURL(
        QUrl::fromLocalFile(path), true, [completion](KPLDocumentInterface *document, bool wasOpen) {
            if (completion) {
                completion(document, wasOpen);
            }
        });
}

// ---- Editor view states ----

void AppDelegate::readTextViewStateDataFromDisk()
{
    const std::optional<QVariant> root =
        StateArchiveFile::read(supportFile(applicationSupportURL(), kTextViewStateData), Archive::Kind::Keyed);
    if (!root) {
        return;
    }
    m_textViewStates.clear();
    const QVariantMap table = root->toMap();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        std::optional<KPLTextViewStateData> state = KPLTextViewStateData::decode(it.value().toMap());
        const QUrl url(it.key());
        if (!state || url.isEmpty()) {
            continue;
        }
        state->activeNumber += 1;
        if (quint64(state->activeNumber) >= kViewStateLaunches) {
            continue;
        }
        m_textViewStates.insert(url, *state);
    }
}

bool AppDelegate::saveTextViewStateDataToDisk()
{
    QVariantMap table;
    for (auto it = m_textViewStates.cbegin(); it != m_textViewStates.cend(); ++it) {
        table.insert(it.key().toString(), it.value().encode());
    }
    return StateArchiveFile::write(supportFile(applicationSupportURL(), kTextViewStateData), table,
                                   Archive::Kind::Keyed);
}
