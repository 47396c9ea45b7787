#pragma once

#include "platform/evernote/EDAMError.h"
#include "platform/evernote/EDAMNote.h"
#include "platform/evernote/EDAMNotebook.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The note-store calls the program makes, as the bytes of one Thrift CALL message each, and their
// replies read back. A reply must be the REPLY (or EXCEPTION) of the same call and sequence id;
// its result struct holds field 0 (success) or one of the exceptions 1 EDAMUserException,
// 2 EDAMSystemException, 3 EDAMNotFoundException.
class EDAMNoteStoreProtocol
{
public:
    static QByteArray listNotebooksCall(const QString &token, qint32 sequenceId);
    static QByteArray getNoteCall(const QString &token, const QString &guid, bool withContent, bool withResourcesData,
                                  bool withResourcesRecognition, bool withResourcesAlternateData, qint32 sequenceId);
    static QByteArray getNoteTagNamesCall(const QString &token, const QString &guid, qint32 sequenceId);
    static QByteArray createNoteCall(const QString &token, const EDAMNote &note, qint32 sequenceId);
    static QByteArray updateNoteCall(const QString &token, const EDAMNote &note, qint32 sequenceId);

    // Each answers the error (kind None on success).
    static EDAMError readNotebooksReply(const QByteArray &reply, qint32 sequenceId, QList<EDAMNotebook> *notebooks);
    // `call`: "getNote", "createNote" or "updateNote".
    static EDAMError readNoteReply(const QByteArray &reply, const QString &call, qint32 sequenceId, EDAMNote *note);
    static EDAMError readTagNamesReply(const QByteArray &reply, qint32 sequenceId, QStringList *names);
};
