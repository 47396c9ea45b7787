#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Where a file is, kept so that it can be found again after another program renamed or moved it:
// the file's path and the identity (device and inode) of the file and of each folder above it, up
// to a top folder. A rename keeps an entry's identity, so after the file left its path:
//
// - a file renamed in its folder is found in that folder;
// - a file below a renamed folder (its own or one further up, up to the top folder's children) is
//   found under the folder's new name;
// - a file or folder moved elsewhere is found among the entries of the folders it may have moved
//   into (those a folder watcher saw change).
//
// What is found is only a candidate: the caller makes sure it holds the file it knew (an inode
// number is reused once its file is deleted). Any thread; each call reads the disk.
class FileTrail
{
public:
    FileTrail() = default;
    // The trail of `path` from the file up to `top` (a folder above it; the trail ends with the
    // file's own folder when `top` is empty or not above it). Invalid when nothing is at `path`.
    static FileTrail of(const QString &path, const QString &top = QString());

    bool isValid() const { return !m_steps.isEmpty(); }
    QString path() const { return isValid() ? m_steps.first().path : QString(); }
    // The top folder the trail reaches (the file's own folder at least).
    QString top() const { return isValid() ? m_steps.last().path : QString(); }

    // True when the file is still at its path.
    bool isInPlace() const;
    // The paths the file may be at now that it left its path, best first: renamed in its folder
    // or under a renamed folder above it; then found among the entries of `movedInto` (folders
    // where entries may have moved in). Each exists and is the same file by device and inode;
    // only paths inside the top folder are given. Empty while the file is in place, or when it is
    // nowhere to be found.
    QStringList candidates(const QStringList &movedInto = {}) const;

private:
    struct Step {
        QString path;
        quint64 device = 0;
        quint64 inode = 0;
    };
    // The path that the file has when the entry of step `level` is now at `moved`.
    QString pathThrough(int level, const QString &moved) const;
    // Whether the entry at `path` is the one of `step`.
    static bool isStep(const QString &path, const Step &step);

    // The file first, then each folder up to the top.
    QList<Step> m_steps;
};
