#include "tests/kit/MainLibraryAppDelegate.h"

MainLibraryAppDelegate::MainLibraryAppDelegate(const QString &library) : m_library(QUrl::fromLocalFile(library)) {}

QUrl MainLibraryAppDelegate::libraryModeMainURL()
{
    return m_library;
}
