#pragma once

#include "tests/kit/AppDelegateHolder.h"

#include <QString>
#include <QStringList>

#include <memory>

class AppDelegate;
class KPLDocument;

// An external folder as the folder list would hold it (media paths relative to the file (10) or
// absolute from the folder (11)), put into a delegate's folder tree so that the folder's files
// are its documents.
class DevExternalFolder
{
public:
    DevExternalFolder(const QString &folder, int folderType);
    ~DevExternalFolder();
    DevExternalFolder(const DevExternalFolder &) = delete;
    DevExternalFolder &operator=(const DevExternalFolder &) = delete;

    void addTo(AppDelegate *delegate);

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};

// Where a document of a vorn-dev command lives, from its options:
//   --library DIR                      FILE is DIR/docs/<id>.md, an article of the library DIR
//   --folder DIR [--folder-type 10|11] DIR is an external folder that holds FILE (media paths
//                                      relative to the file (10) or absolute from the folder (11))
// Without either, FILE is a document of its own.
class DevDocumentSource
{
public:
    DevDocumentSource();
    ~DevDocumentSource();

    // Takes the options out of `args`; false with `error` set on bad use.
    bool take(QStringList &args, QString *error);
    const QString &library() const { return m_library; }

    // Once the application object exists: makes the delegate (with the folder's stand-in data)
    // and reads `file`. Null with `error` set when it can't be read or isn't where the options say.
    KPLDocument *open(const QString &file, QString *error);
    AppDelegate *delegate() const { return m_delegate.get(); }

private:
    QString m_library;
    QString m_folder;
    int m_folderType = 10;
    AppDelegateHolder m_delegate;
    std::unique_ptr<DevExternalFolder> m_folderData;
    std::unique_ptr<KPLDocument> m_document;
};
