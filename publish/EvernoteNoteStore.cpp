#include "publish/EvernoteNoteStore.h"

#include "publish/EvernoteSession.h"
#include "core/LocalizedStrings.h"
#include "core/net/HTTPClient.h"
#include "core/net/ServerText.h"
#include "platform/evernote/EDAMNoteStoreProtocol.h"

#include <memory>

namespace {

using LocalizedText::loc;

} // namespace

EvernoteNoteStore::EvernoteNoteStore(EvernoteSession *session, QObject *parent)
    : QObject(parent), m_session(session), m_http(new HTTPClient(this))
{
    m_http->setHeader("Accept", "application/x-thrift");
}

EvernoteNoteStore::~EvernoteNoteStore() = default;

void EvernoteNoteStore::cancelAll()
{
    // Every call is cancelled with -999, which the completions pass over.
    m_http->cancelAll();
}

int EvernoteNoteStore::runningCount() const
{
    return m_http->runningCount();
}

QString EvernoteNoteStore::describe(const EDAMError &error)
{
    QString text = ServerText::shortened(error.summary());
    if (error.isAuthenticationError()) {
        text += QLatin1Char(' ') + loc("The sign-in is no longer valid: remove the account and sign in again.");
    }
    return text;
}

void EvernoteNoteStore::call(const std::function<QByteArray(const QString &token, qint32 sequenceId)> &message,
                             Reader reader, std::function<void()> success, Failure failure)
{
    const EvernoteSession::Credentials credentials = m_session ? m_session->credentials() : EvernoteSession::Credentials();
    if (credentials.token.isEmpty()) {
        const Error error{EDAMError(), loc("Not signed in to Evernote: remove the account and sign in again.")};
        QMetaObject::invokeMethod(this, [failure, error] { failure(error); }, Qt::QueuedConnection);
        return;
    }
    const qint32 sequenceId = m_nextSequenceId++;
    HTTPClient::Request request;
    request.method = "POST";
    request.url = credentials.noteStoreUrl;
    request.body = HTTPBody::raw(message(credentials.token, sequenceId), "application/x-thrift");
    m_http->send(request, [reader = std::move(reader), success = std::move(success), failure = std::move(failure),
                           sequenceId](const HTTPResult &result) {
        if (result.errorCode == HTTPResult::kCancelled) {
            return;
        }
        if (!result.ok()) {
            failure({EDAMError(), result.errorDescription});
            return;
        }
        if (result.status != 200) {
            failure({EDAMError(), loc("The service answered with HTTP status %@.")
                                      .replace(QStringLiteral("%@"), QString::number(result.status))});
            return;
        }
        const EDAMError error = reader(result.body, sequenceId);
        if (error.isError()) {
            failure({error, describe(error)});
            return;
        }
        success();
    });
}

void EvernoteNoteStore::listNotebooks(std::function<void(const QList<EDAMNotebook> &notebooks)> success, Failure failure)
{
    auto notebooks = std::make_shared<QList<EDAMNotebook>>();
    call(
        [](const QString &token, qint32 id) { return EDAMNoteStoreProtocol::listNotebooksCall(token, id); },
        [notebooks](const QByteArray &reply, qint32 id) {
            return EDAMNoteStoreProtocol::readNotebooksReply(reply, id, notebooks.get());
        },
        [notebooks, success = std::move(success)] { success(*notebooks); }, std::move(failure));
}

void EvernoteNoteStore::getNote(const QString &guid, bool withContent, bool withResourcesData,
                                bool withResourcesRecognition, bool withResourcesAlternateData,
                                std::function<void(const EDAMNote &note)> success, Failure failure)
{
    auto note = std::make_shared<EDAMNote>();
    call(
        [=](const QString &token, qint32 id) {
            return EDAMNoteStoreProtocol::getNoteCall(token, guid, withContent, withResourcesData,
                                                      withResourcesRecognition, withResourcesAlternateData, id);
        },
        [note](const QByteArray &reply, qint32 id) {
            return EDAMNoteStoreProtocol::readNoteReply(reply, QStringLiteral("getNote"), id, note.get());
        },
        [note, success = std::move(success)] { success(*note); }, std::move(failure));
}

void EvernoteNoteStore::getNoteTagNames(const QString &guid, std::function<void(const QStringList &names)> success,
                                        Failure failure)
{
    auto names = std::make_shared<QStringList>();
    call([guid](const QString &token, qint32 id) { return EDAMNoteStoreProtocol::getNoteTagNamesCall(token, guid, id); },
         [names](const QByteArray &reply, qint32 id) {
             return EDAMNoteStoreProtocol::readTagNamesReply(reply, id, names.get());
         },
         [names, success = std::move(success)] { success(*names); }, std::move(failure));
}

void EvernoteNoteStore::createNote(const EDAMNote &note, std::function<void(const EDAMNote &note)> success,
                                   Failure failure)
{
    auto stored = std::make_shared<EDAMNote>();
    call([note](const QString &token, qint32 id) { return EDAMNoteStoreProtocol::createNoteCall(token, note, id); },
         [stored](const QByteArray &reply, qint32 id) {
             return EDAMNoteStoreProtocol::readNoteReply(reply, QStringLiteral("createNote"), id, stored.get());
         },
         [stored, success = std::move(success)] { success(*stored); }, std::move(failure));
}

void EvernoteNoteStore::updateNote(const EDAMNote &note, std::function<void(const EDAMNote &note)> success,
                                   Failure failure)
{
    auto stored = std::make_shared<EDAMNote>();
    call([note](const QString &token, qint32 id) { return EDAMNoteStoreProtocol::updateNoteCall(token, note, id); },
         [stored](const QByteArray &reply, qint32 id) {
             return EDAMNoteStoreProtocol::readNoteReply(reply, QStringLiteral("updateNote"), id, stored.get());
         },
         [stored, success = std::move(success)] { success(*stored); }, std::move(failure));
}
