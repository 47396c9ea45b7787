#include "platform/FileTrail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>

namespace {

bool statPath(const QString &path, struct stat *info)
{
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), info) == 0;
}

// The names of the entries of `folder` whose inode number is `inode` (readdir gives it without a
// stat of each entry).
QStringList entriesWithInode(const QString &folder, quint64 inode)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (quint64(entry->d_ino) != inode) {
            continue;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String("..")) {
            names << name;
        }
    }
    ::closedir(dir);
    return names;
}

bool isAbove(const QString &folder, const QString &path)
{
    return folder == QLatin1String("/") ? path.startsWith(folder) && path != folder
                                        : path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

FileTrail FileTrail::of(const QString &path, const QString &top)
{
    FileTrail trail;
    if (path.isEmpty()) {
        return trail;
    }
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString topFolder = top.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(top).absoluteFilePath());
    const bool reachesTop = !topFolder.isEmpty() && isAbove(topFolder, current);
    for (;;) {
        struct stat info;
        if (!statPath(current, &info)) {
            return trail.m_steps.isEmpty() ? FileTrail() : trail;
        }
        trail.m_steps << Step{current, quint64(info.st_dev), quint64(info.st_ino)};
        // The file and its folder at least; up to the top folder when it lies above.
        if (trail.m_steps.size() >= 2 && (!reachesTop || current == topFolder)) {
            return trail;
        }
        const QString parent = QFileInfo(current).absolutePath();
        if (parent == current) {
            return trail;
        }
        current = parent;
    }
}

bool FileTrail::isStep(const QString &path, const Step &step)
{
    struct stat info;
    return statPath(path, &info) && quint64(info.st_dev) == step.device && quint64(info.st_ino) == step.inode;
}

bool FileTrail::isInPlace() const
{
    return isValid() && isStep(m_steps.first().path, m_steps.first());
}

QString FileTrail::pathThrough(int level, const QString &moved) const
{
    return moved + m_steps.first().path.mid(m_steps.at(level).path.size());
}

QStringList FileTrail::candidates(const QStringList &movedInto) const
{
    QStringList found;
    if (!isValid() || isInPlace()) {
        return found;
    }
    const Step &file = m_steps.first();
    const QString topFolder = top();
    auto consider = [&](int level, const QString &moved) {
        const QString path = pathThrough(level, moved);
        if (!found.contains(path) && isAbove(topFolder, path) && isStep(path, file)) {
            found << path;
        }
    };
    // Renamed where it was: the lowest entry whose folder is still in place was renamed in it.
    // (The top folder itself is where the trail ends; it is never looked for.)
    for (int level = 0; level + 1 < m_steps.size(); ++level) {
        const Step &folder = m_steps.at(level + 1);
        if (!isStep(folder.path, folder)) {
            continue;
        }
        for (const QString &name : entriesWithInode(folder.path, m_steps.at(level).inode)) {
            consider(level, folder.path + QLatin1Char('/') + name);
        }
        break;
    }
    // Moved elsewhere: the file, or a folder on its trail, among the entries of these folders.
    for (const QString &into : movedInto) {
        const QString folder = QDir::cleanPath(into);
        for (int level = 0; level + 1 < m_steps.size(); ++level) {
            for (const QString &name : entriesWithInode(folder, m_steps.at(level).inode)) {
                consider(level, folder + QLatin1Char('/') + name);
            }
        }
    }
    return found;
}
