#pragma once

#include "platform/evernote/EDAMError.h"
#include "platform/evernote/EDAMNote.h"
#include "platform/evernote/EDAMNotebook.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class EvernoteSession;
class HTTPClient;

// The note store of a signed-in session: each call one Thrift message POSTed as
// "application/x-thrift" to the session's note-store address, the authentication token its first
// argument. Completions run on the main thread, once, unless cancelAll() or the store's end came
// first. Main thread only.
class EvernoteNoteStore : public QObject
{
    Q_OBJECT
public:
    struct Error {
        EDAMError edam;      // kind None for a failure outside the service's answer
        QString description; // for an "Error:" alert
    };
    using Failure = std::function<void(const Error &error)>;

    explicit EvernoteNoteStore(EvernoteSession *session, QObject *parent = nullptr);
    ~EvernoteNoteStore() override;

    void listNotebooks(std::function<void(const QList<EDAMNotebook> &notebooks)> success, Failure failure);
    void getNote(const QString &guid, bool withContent, bool withResourcesData, bool withResourcesRecognition,
                 bool withResourcesAlternateData, std::function<void(const EDAMNote &note)> success, Failure failure);
    void getNoteTagNames(const QString &guid, std::function<void(const QStringList &names)> success, Failure failure);
    void createNote(const EDAMNote &note, std::function<void(const EDAMNote &note)> success, Failure failure);
    void updateNote(const EDAMNote &note, std::function<void(const EDAMNote &note)> success, Failure failure);

    // Drops every call under way; their completions never run.
    void cancelAll();
    int runningCount() const;

    // The alert text of a service error: the code's name and its parameter or message; for an
    // expired or refused sign-in also the advice to remove the account and sign in again.
    static QString describe(const EDAMError &error);

private:
    using Reader = std::function<EDAMError(const QByteArray &reply, qint32 sequenceId)>;
    void call(const std::function<QByteArray(const QString &token, qint32 sequenceId)> &message, Reader reader,
              std::function<void()> success, Failure failure);

    QPointer<EvernoteSession> m_session;
    HTTPClient *m_http;
    qint32 m_nextSequenceId = 1;
};
