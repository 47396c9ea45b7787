#include "platform/evernote/EDAMNoteStoreProtocol.h"

#include <functional>

using T = ThriftBinaryProtocol;

namespace {

void writeToken(T &out, const QString &token)
{
    out.writeFieldBegin(T::String, 1);
    out.writeString(token);
}

QByteArray finish(T &out)
{
    out.writeFieldStop();
    return out.buffer();
}

// Reads a reply of `call`: `success` reads field 0 of the result struct (of type `type`).
EDAMError readReply(const QByteArray &bytes, const QString &call, qint32 sequenceId,
                    const std::function<bool(T &in, T::Type type)> &success)
{
    T in(bytes);
    const T::MessageHeader header = in.readMessageBegin();
    if (in.failed()) {
        return EDAMError::protocolError(in.error());
    }
    if (header.name != call || header.sequenceId != sequenceId) {
        return EDAMError::protocolError(QStringLiteral("the reply does not answer %1").arg(call));
    }
    if (header.type == T::Exception) {
        EDAMError error = EDAMError::readApplicationException(in);
        return in.failed() ? EDAMError::protocolError(in.error()) : error;
    }
    if (header.type != T::Reply) {
        return EDAMError::protocolError(QStringLiteral("the reply is not a REPLY message"));
    }
    EDAMError error;
    bool answered = false;
    if (in.enter()) {
        qint16 id = 0;
        for (auto type = in.readFieldBegin(&id); type != T::Stop && !in.failed(); type = in.readFieldBegin(&id)) {
            if (id == 0 && success(in, type)) {
                answered = true;
            } else if (id == 1 && type == T::Struct) {
                error = EDAMError::readUserException(in);
            } else if (id == 2 && type == T::Struct) {
                error = EDAMError::readSystemException(in);
            } else if (id == 3 && type == T::Struct) {
                error = EDAMError::readNotFoundException(in);
            } else {
                in.skip(type);
            }
        }
    }
    in.leave();
    if (in.failed()) {
        return EDAMError::protocolError(in.error());
    }
    if (error.isError()) {
        return error;
    }
    if (!answered) {
        return EDAMError::protocolError(QStringLiteral("%1 gave no result").arg(call));
    }
    return error;
}

} // namespace

QByteArray EDAMNoteStoreProtocol::listNotebooksCall(const QString &token, qint32 sequenceId)
{
    T out;
    out.writeMessageBegin(QStringLiteral("listNotebooks"), T::Call, sequenceId);
    writeToken(out, token);
    return finish(out);
}

QByteArray EDAMNoteStoreProtocol::getNoteCall(const QString &token, const QString &guid, bool withContent,
                                              bool withResourcesData, bool withResourcesRecognition,
                                              bool withResourcesAlternateData, qint32 sequenceId)
{
    T out;
    out.writeMessageBegin(QStringLiteral("getNote"), T::Call, sequenceId);
    writeToken(out, token);
    out.writeFieldBegin(T::String, 2);
    out.writeString(guid);
    const bool flags[] = {withContent, withResourcesData, withResourcesRecognition, withResourcesAlternateData};
    for (int i = 0; i < 4; ++i) {
        out.writeFieldBegin(T::Bool, qint16(3 + i));
        out.writeBool(flags[i]);
    }
    return finish(out);
}

QByteArray EDAMNoteStoreProtocol::getNoteTagNamesCall(const QString &token, const QString &guid, qint32 sequenceId)
{
    T out;
    out.writeMessageBegin(QStringLiteral("getNoteTagNames"), T::Call, sequenceId);
    writeToken(out, token);
    out.writeFieldBegin(T::String, 2);
    out.writeString(guid);
    return finish(out);
}

QByteArray EDAMNoteStoreProtocol::createNoteCall(const QString &token, const EDAMNote &note, qint32 sequenceId)
{
    T out;
    out.writeMessageBegin(QStringLiteral("createNote"), T::Call, sequenceId);
    writeToken(out, token);
    out.writeFieldBegin(T::Struct, 2);
    note.write(out);
    return finish(out);
}

QByteArray EDAMNoteStoreProtocol::updateNoteCall(const QString &token, const EDAMNote &note, qint32 sequenceId)
{
    T out;
    out.writeMessageBegin(QStringLiteral("updateNote"), T::Call, sequenceId);
    writeToken(out, token);
    out.writeFieldBegin(T::Struct, 2);
    note.write(out);
    return finish(out);
}

EDAMError EDAMNoteStoreProtocol::readNotebooksReply(const QByteArray &reply, qint32 sequenceId,
                                                    QList<EDAMNotebook> *notebooks)
{
    notebooks->clear();
    return readReply(reply, QStringLiteral("listNotebooks"), sequenceId, [notebooks](T &in, T::Type type) {
        if (type != T::List) {
            return false;
        }
        if (in.enter()) {
            T::Type element = T::Stop;
            const qint32 size = in.readListBegin(&element);
            for (qint32 i = 0; i < size && !in.failed(); ++i) {
                if (element == T::Struct) {
                    notebooks->append(EDAMNotebook::read(in));
                } else {
                    in.skip(element);
                }
            }
        }
        in.leave();
        return true;
    });
}

EDAMError EDAMNoteStoreProtocol::readNoteReply(const QByteArray &reply, const QString &call, qint32 sequenceId,
                                               EDAMNote *note)
{
    *note = EDAMNote();
    return readReply(reply, call, sequenceId, [note](T &in, T::Type type) {
        if (type != T::Struct) {
            return false;
        }
        *note = EDAMNote::read(in);
        return true;
    });
}

EDAMError EDAMNoteStoreProtocol::readTagNamesReply(const QByteArray &reply, qint32 sequenceId, QStringList *names)
{
    names->clear();
    return readReply(reply, QStringLiteral("getNoteTagNames"), sequenceId, [names](T &in, T::Type type) {
        if (type != T::List) {
            return false;
        }
        if (in.enter()) {
            T::Type element = T::Stop;
            const qint32 size = in.readListBegin(&element);
            for (qint32 i = 0; i < size && !in.failed(); ++i) {
                if (element == T::String) {
                    names->append(in.readString());
                } else {
                    in.skip(element);
                }
            }
        }
        in.leave();
        return true;
    });
}
