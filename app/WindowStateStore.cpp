#include "app/WindowStateStore.h"

#include "app/KPLBaseWindowControllerInterface.h"
#include "app/KPLDocumentControllerInterface.h"
#include "app/KPLDocument.h"
#include "app/StateArchiveFile.h"
#include "app/WindowRectText.h"
#include "core/URLExt.h"
#include "platform/WindowPlacement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <memory>

namespace {

const QString kLibraryLastWindowState = QStringLiteral("libraryLastWindowState.data");
const QString kExternalLastWindowState = QStringLiteral("externalLastWindowState.data");
const QString kAppStateData = QStringLiteral("AppStateData.data");

const QString &lastStateFile(WindowStateStore::Kind kind)
{
    return kind == WindowStateStore::Kind::Library ? kLibraryLastWindowState : kExternalLastWindowState;
}

bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

WindowStateStore::WindowStateStore(std::function<QUrl()> supportFolder) : m_supportFolder(std::move(supportFolder)) {}

QString WindowStateStore::filePath(const QString &name) const
{
    const QUrl folder = m_supportFolder ? m_supportFolder() : QUrl();
    return folder.isEmpty() ? QString() : QDir(folder.toLocalFile()).filePath(name);
}

bool WindowStateStore::saveLastWindowState(Kind kind, const QVariantMap &state) const
{
    const QUrl library = state.value(QStringLiteral("libURL")).toUrl();
    if (kind == Kind::Library && !library.isEmpty()) {
        m_libraryWindows.insert(URLExt::folderKey(library), state);
    }
    return StateArchiveFile::write(filePath(lastStateFile(kind)), state, Archive::Kind::Plain);
}

QVariantMap WindowStateStore::lastWindowState(Kind kind) const
{
    const auto root = StateArchiveFile::read(filePath(lastStateFile(kind)), Archive::Kind::Plain);
    return root ? root->toMap() : QVariantMap();
}

QVariantMap WindowStateStore::lastLibraryWindowState(const QUrl &library) const
{
    if (library.isEmpty()) {
        return {};
    }
    const QString key = URLExt::folderKey(library);
    if (const auto kept = m_libraryWindows.constFind(key); kept != m_libraryWindows.constEnd()) {
        return kept.value();
    }
    const QVariantMap last = lastWindowState(Kind::Library);
    const QUrl lastLibrary = last.value(QStringLiteral("libURL")).toUrl();
    return !lastLibrary.isEmpty() && URLExt::folderKey(lastLibrary) == key ? last : QVariantMap();
}

bool WindowStateStore::saveAppState(const QVariantList &records) const
{
    return StateArchiveFile::write(filePath(kAppStateData), records, Archive::Kind::Plain);
}

std::optional<QVariantList> WindowStateStore::appState() const
{
    const auto root = StateArchiveFile::read(filePath(kAppStateData), Archive::Kind::Plain);
    if (!root) {
        return std::nullopt;
    }
    return root->toList();
}

QVariantList WindowStateStore::mainWindowStateRecords()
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

QRectF WindowStateStore::frameOnScreen(const QRectF &frame)
{
    // The screen that holds the frame's middle, else the primary one, where a frame of another
    // screen arrangement lands in the middle.
    const QScreen *screen = QGuiApplication::screenAt(frame.center().toPoint());
    QRectF wanted = frame;
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
        if (!screen) {
            return frame;
        }
        wanted.moveCenter(QRectF(screen->availableGeometry()).center());
    }
    return WindowPlacement::fitted(wanted.toRect(), QMargins(), screen->availableGeometry());
}

QString WindowStateStore::documentToRestore(QVariantMap &record,
                                            const std::function<QString(const QUrl &libURL)> &docsFolderOf)
{
    if (record.value(QStringLiteral("type")).toString() == QLatin1String("lib")) {
        const QString docs = docsFolderOf ? docsFolderOf(record.value(QStringLiteral("libURL")).toUrl()) : QString();
        if (docs.isEmpty()) {
            return {};
        }
        const QDir docsDir(docs);
        const QString current = docsDir.filePath(
            QStringLiteral("%1.md").arg(record.value(QStringLiteral("currentDocUUID")).toLongLong()));
        if (isFile(current)) {
            return current;
        }
        for (const QVariant &tab : record.value(QStringLiteral("openedTabs")).toList()) {
            const qint64 uuid = tab.toMap().value(QStringLiteral("artUUID")).toLongLong();
            const QString path = docsDir.filePath(QStringLiteral("%1.md").arg(uuid));
            if (isFile(path)) {
                record.insert(QStringLiteral("currentDocUUID"), uuid);
                return path;
            }
        }
        return {};
    }
    if (!record.contains(QStringLiteral("currentDocPath"))) {
        return {};
    }
    const QString current = record.value(QStringLiteral("currentDocPath")).toString();
    if (isFile(current)) {
        return current;
    }
    for (const QVariant &tab : record.value(QStringLiteral("openedTabs")).toList()) {
        const QString path = tab.toMap().value(QStringLiteral("fullPath")).toString();
        if (isFile(path)) {
            record.insert(QStringLiteral("currentDocPath"), path);
            return path;
        }
    }
    return {};
}

void WindowStateStore::restoreWindows(const QVariantList &records, KPLDocumentControllerInterface *documents,
                                      const std::function<QString(const QUrl &libURL)> &docsFolderOf,
                                      std::function<void(bool opened)> completion)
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
    auto leave = [group] {
        if (--group->pending > 0) {
            return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [group] {
                if (group->completion) {
                    group->completion(group->opened);
                }
            },
            Qt::QueuedConnection);
    };

    for (const QVariant &entry : records) {
        QVariantMap record = entry.toMap();
        const QString target = documentToRestore(record, docsFolderOf);
        if (target.isEmpty() || !documents) {
            continue;
        }
        ++group->pending;
        // Each record is a window of its own, never a tab of a window restored before it, placed
        // before it shows (a tree that gets ready as the window loads applies the record then).
        // Only an open that succeeds counts: when every open fails, the caller's fallback runs.
        documents->openDocumentInNewWindow(
            QUrl::fromLocalFile(target), [group, leave, record](KPLDocument *document, KPLBaseWindowControllerInterface *window) {
                if (document) {
                    group->opened = true;
                    if (window) {
                        window->setWindowStatesData(record);
                        if (window->isTreeViewReady()) {
                            window->setupTheWindowTabsAndTreeState();
                        }
                        const QRectF frame = WindowRectText::fromText(record.value(QStringLiteral("winRect")).toString());
                        if (frame.width() > 0 && frame.height() > 0 && window->windowWidget()) {
                            window->windowWidget()->setGeometry(frameOnScreen(frame).toRect());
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
