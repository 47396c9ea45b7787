#include "platform/FileChangeWatcher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QThread>
#include <QTimer>

FileChangeWatcher::FileChangeWatcher(int settleMs, QObject *parent) : QObject(parent)
{
    m_watcher = new QFileSystemWatcher(this);
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(settleMs);
    connect(m_settle, &QTimer::timeout, this, &FileChangeWatcher::deliver);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &FileChangeWatcher::fileChanged);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileChangeWatcher::directoryChanged);
}

FileChangeWatcher::~FileChangeWatcher()
{
    for (auto it = m_owners.cbegin(); it != m_owners.cend(); ++it) {
        disconnect(it.key(), &QObject::destroyed, this, nullptr);
    }
}

FileChangeWatcher *FileChangeWatcher::shared()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        return nullptr;
    }
    static QPointer<FileChangeWatcher> watcher;
    if (!watcher) {
        watcher = new FileChangeWatcher(100, QCoreApplication::instance());
    }
    return watcher;
}

void FileChangeWatcher::watch(QObject *owner, const QString &path)
{
    if (!owner) {
        return;
    }
    const QString file = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    const bool known = m_owners.contains(owner);
    if (known) {
        const QString previous = m_owners.take(owner);
        if (previous == file) {
            m_owners.insert(owner, file);
            return;
        }
        removeFile(previous);
    }
    if (file.isEmpty()) {
        disconnect(owner, &QObject::destroyed, this, nullptr);
        return;
    }
    if (!known) {
        connect(owner, &QObject::destroyed, this, [this, owner] {
            const auto it = m_owners.constFind(owner);
            if (it != m_owners.cend()) {
                removeFile(*it);
                m_owners.remove(owner);
            }
        });
    }
    m_owners.insert(owner, file);
    addFile(file);
}

void FileChangeWatcher::addFile(const QString &path)
{
    if (m_fileRefs[path]++ > 0) {
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    QSet<QString> &files = m_folders[folder];
    if (files.isEmpty() && QFileInfo(folder).isDir()) {
        m_watcher->addPath(folder);
    }
    files.insert(path);
    if (QFileInfo::exists(path)) {
        m_watcher->addPath(path);
    }
}

void FileChangeWatcher::removeFile(const QString &path)
{
    auto ref = m_fileRefs.find(path);
    if (ref == m_fileRefs.end() || --*ref > 0) {
        return;
    }
    m_fileRefs.erase(ref);
    if (m_watcher->files().contains(path)) {
        m_watcher->removePath(path);
    }
    const QString folder = QFileInfo(path).absolutePath();
    auto files = m_folders.find(folder);
    if (files != m_folders.end()) {
        files->remove(path);
        if (files->isEmpty()) {
            m_folders.erase(files);
            if (m_watcher->directories().contains(folder)) {
                m_watcher->removePath(folder);
            }
        }
    }
    m_pending.removeAll(path);
}

void FileChangeWatcher::rewatch(const QString &path)
{
    // A file replaced under its name is another file: the old watch follows the old one.
    if (m_watcher->files().contains(path)) {
        m_watcher->removePath(path);
    }
    if (QFileInfo::exists(path)) {
        m_watcher->addPath(path);
    }
}

void FileChangeWatcher::fileChanged(const QString &path)
{
    if (!m_fileRefs.contains(path)) {
        return;
    }
    rewatch(path);
    note(path);
}

void FileChangeWatcher::directoryChanged(const QString &directory)
{
    const auto files = m_folders.constFind(directory);
    if (files == m_folders.cend()) {
        return;
    }
    // An entry of the folder was made, deleted or renamed: any of its watched files may be another
    // file now. Comparing is the owners' part; the watcher only names them.
    for (const QString &path : *files) {
        rewatch(path);
        note(path);
    }
}

void FileChangeWatcher::note(const QString &path)
{
    if (!m_pending.contains(path)) {
        m_pending << path;
    }
    if (!m_settle->isActive()) {
        m_settle->start();
    }
}

void FileChangeWatcher::deliver()
{
    const QStringList paths = std::exchange(m_pending, {});
    if (!paths.isEmpty()) {
        emit filesMayHaveChanged(paths);
    }
}
