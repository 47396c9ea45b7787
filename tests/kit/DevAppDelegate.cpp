#include "tests/kit/DevAppDelegate.h"

#include <QDir>

DevAppDelegate::DevAppDelegate(const QString &library)
    : m_library(library.isEmpty() ? QUrl() : QUrl::fromLocalFile(QDir::cleanPath(library)))
{
}

QUrl DevAppDelegate::libraryModeMainURL()
{
    return m_library.isEmpty() ? AppDelegate::libraryModeMainURL() : m_library;
}
