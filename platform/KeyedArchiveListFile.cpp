#include "platform/KeyedArchiveListFile.h"

#include "platform/Archive.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcListFile, "vorn.lists")

std::optional<QVariantList> KeyedArchiveListFile::read()
{
    if (!QFileInfo::exists(m_path)) {
        return std::nullopt;
    }
    QString error;
    const std::optional<QByteArray> bytes = Archive::readFile(m_path, &error);
    std::optional<QVariant> root = bytes ? Archive::keyedRootObject(*bytes, &error) : std::nullopt;
    if (root && root->typeId() != QMetaType::QVariantList && root->typeId() != QMetaType::QStringList) {
        error = QStringLiteral("the root object is not a list");
        root.reset();
    }
    if (!root) {
        qCWarning(lcListFile, "unreadable list %s (%s); it is kept aside at the next save", qPrintable(m_path),
                  qPrintable(error));
        m_unreadable = true;
        return QVariantList();
    }
    m_unreadable = false;
    return root->toList();
}

bool KeyedArchiveListFile::write(const QVariantList &list)
{
    QString error;
    const QByteArray archive = Archive::keyedDataWithRootObject(list, &error);
    if (archive.isEmpty()) {
        qCWarning(lcListFile, "cannot archive %s: %s", qPrintable(m_path), qPrintable(error));
        return false;
    }
    if (m_unreadable && QFileInfo::exists(m_path)) {
        const QString aside = m_path + QStringLiteral(".unreadable");
        QFile::remove(aside);
        if (!QFile::rename(m_path, aside)) {
            qCWarning(lcListFile, "cannot keep the unreadable %s aside; it is left unchanged", qPrintable(m_path));
            return false;
        }
    }
    m_unreadable = false;
    if (!Archive::writeFile(m_path, archive, &error)) {
        qCWarning(lcListFile, "%s", qPrintable(error));
        return false;
    }
    return true;
}
