#include "SiteFiles.h"

#include "SitePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace SiteFiles {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

bool removeAt(const QByteArray &path, const QString &display, QString *error)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        if (errno == ENOENT) {
            return true;
        }
        *error = display + QStringLiteral(": ") + systemError();
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.constData()) != 0) {
            *error = display + QStringLiteral(": ") + systemError();
            return false;
        }
        return true;
    }
    bool ok = true;
    const QString folder = QFile::decodeName(path);
    for (const QString &name : namesIn(folder)) {
        QString childError;
        if (!removeAt(QFile::encodeName(folder + QLatin1Char('/') + name), display + QLatin1Char('/') + name, &childError)) {
            if (ok) {
                *error = childError;
            }
            ok = false;
        }
    }
    if (::rmdir(path.constData()) != 0) {
        if (ok) {
            *error = display + QStringLiteral(": ") + systemError();
        }
        return false;
    }
    return ok;
}

class Copier
{
public:
    Copier(const QString &root, QStringList *errors)
        : m_root(root)
        , m_errors(errors)
    {
    }

    bool copyFolder(const QString &realSource, const QString &target)
    {
        if (!QDir().mkdir(target)) {
            m_errors->append(target + QStringLiteral(": the folder could not be created"));
            return false;
        }
        m_visited.insert(realSource);
        for (const QString &name : namesIn(realSource)) {
            copyEntry(realSource + QLatin1Char('/') + name, target + QLatin1Char('/') + name);
        }
        m_visited.remove(realSource);
        return true;
    }

private:
    void copyEntry(const QString &source, const QString &target)
    {
        const QFileInfo info(source);
        const QString real = info.canonicalFilePath();
        if (real.isEmpty()) {
            return; // a dangling link: nothing to copy
        }
        if (!SitePaths::isInside(real, m_root)) {
            m_errors->append(source + QStringLiteral(": it leads outside its folder"));
            return;
        }
        const QFileInfo realInfo(real);
        if (realInfo.isDir()) {
            if (m_visited.contains(real)) {
                m_errors->append(source + QStringLiteral(": it leads back into a folder being copied"));
                return;
            }
            copyFolder(real, target);
            return;
        }
        QFile file(real);
        if (!file.copy(target)) {
            m_errors->append(target + QStringLiteral(": ") + file.errorString());
        }
    }

    QString m_root;
    QStringList *m_errors;
    QSet<QString> m_visited;
};

} // namespace

bool removeEntry(const QString &path, QString *error)
{
    QString ignored;
    return removeAt(QFile::encodeName(path), path, error ? error : &ignored);
}

bool copyFolder(const QString &source, const QString &sourceRoot, const QString &target, QStringList *errors)
{
    const QString root = QFileInfo(sourceRoot).canonicalFilePath();
    const QString real = QFileInfo(source).canonicalFilePath();
    if (root.isEmpty() || real.isEmpty() || !QFileInfo(real).isDir()) {
        errors->append(source + QStringLiteral(": the folder does not exist"));
        return false;
    }
    if (!SitePaths::isInside(real, root)) {
        errors->append(source + QStringLiteral(": it leads outside its folder"));
        return false;
    }
    Copier copier(root, errors);
    return copier.copyFolder(real, target);
}

} // namespace SiteFiles
