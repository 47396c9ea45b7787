#include "platform/evernote/EDAMNoteStoreProtocol.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

using T = ThriftBinaryProtocol;

const QString kToken = QStringLiteral("S=s1:U=1:E=tok");
const QByteArray kPngBody = QByteArray("\x89PNG\r\n\x1a\n", 8) + [] {
    QByteArray bytes;
    for (int i = 0; i < 24; ++i) {
        bytes.append(char(i));
    }
    return bytes;
}();
const QByteArray kPngHash = QByteArray::fromHex("0123456789abcdef0123456789abcdef");

QByteArray golden(const char *name)
{
    QFile file(QStringLiteral(VORN_EVERNOTE_GOLDEN_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

EDAMResource resource(bool withBody)
{
    EDAMResource r;
    r.data = EDAMData(kPngHash, qint32(kPngBody.size()), kPngBody);
    if (!withBody) {
        r.data->body.reset();
        r.guid = QStringLiteral("res-1");
        r.noteGuid = QStringLiteral("note-1");
        r.updateSequenceNum = 11;
    }
    r.mime = QStringLiteral("image/png");
    return r;
}

TEST(NoteStoreCodec, WritesEveryCallByteForByte)
{
    EDAMNote created;
    created.title = QStringLiteral("Hello Note");
    created.content = QStringLiteral("<en-note>é</en-note>");
    created.contentLength = 20;
    created.active = true;
    created.notebookGuid = QStringLiteral("nb-zeta");
    created.resources = QList<EDAMResource>{resource(true)};
    created.tagNames = QStringList{QStringLiteral("one"), QStringLiteral("two")};

    EDAMNote updated;
    updated.guid = QStringLiteral("note-1");
    updated.title = QStringLiteral("Hello Again");
    updated.content = QStringLiteral("<en-note/>");
    updated.contentLength = 10;
    updated.active = true;
    updated.updateSequenceNum = 12;
    updated.notebookGuid = QStringLiteral("nb-zeta");
    updated.resources = QList<EDAMResource>{resource(false)};
    updated.tagNames = QStringList{};

    const struct {
        const char *file;
        QByteArray bytes;
    } cases[] = {
        {"call-list-notebooks.bin", EDAMNoteStoreProtocol::listNotebooksCall(kToken, 1)},
        {"call-get-note.bin", EDAMNoteStoreProtocol::getNoteCall(kToken, QStringLiteral("note-1"), false, false, false, false, 2)},
        {"call-get-note-tag-names.bin", EDAMNoteStoreProtocol::getNoteTagNamesCall(kToken, QStringLiteral("note-1"), 3)},
        {"call-create-note.bin", EDAMNoteStoreProtocol::createNoteCall(kToken, created, 4)},
        {"call-update-note.bin", EDAMNoteStoreProtocol::updateNoteCall(kToken, updated, 5)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.bytes.toHex().toStdString(), golden(c.file).toHex().toStdString()) << c.file;
    }
}

TEST(NoteStoreCodec, ReadsRepliesPastUnknownFieldsOfEveryType)
{
    QList<EDAMNotebook> notebooks;
    EXPECT_FALSE(EDAMNoteStoreProtocol::readNotebooksReply(golden("reply-list-notebooks.bin"), 1, &notebooks).isError());
    ASSERT_EQ(notebooks.size(), 2);
    EXPECT_EQ(notebooks[0].guid, QStringLiteral("nb-zeta"));
    EXPECT_EQ(notebooks[0].name, QStringLiteral("Zeta"));
    EXPECT_EQ(notebooks[1].guid, QStringLiteral("nb-alpha"));
    EXPECT_EQ(notebooks[1].name, QStringLiteral("Alpha"));

    EDAMNote note;
    const EDAMError error = EDAMNoteStoreProtocol::readNoteReply(golden("reply-get-note.bin"), QStringLiteral("getNote"), 2, &note);
    EXPECT_FALSE(error.isError()) << error.summary().toStdString();
    EXPECT_EQ(note.guid.value_or(QString()), QStringLiteral("note-1"));
    EXPECT_EQ(note.title.value_or(QString()), QStringLiteral("Hello Again"));
    EXPECT_FALSE(note.content.has_value());
    EXPECT_EQ(note.notebookGuid.value_or(QString()), QStringLiteral("nb-zeta"));
    EXPECT_EQ(note.updateSequenceNum.value_or(0), 12);
    EXPECT_EQ(note.tagGuids.value_or(QStringList()), QStringList{QStringLiteral("tag-1")});
    ASSERT_TRUE(note.resources.has_value());
    ASSERT_EQ(note.resources->size(), 1);
    const EDAMResource &r = note.resources->first();
    EXPECT_EQ(r.guid.value_or(QString()), QStringLiteral("res-1"));
    ASSERT_TRUE(r.data.has_value());
    EXPECT_EQ(r.data->bodyHash.value_or(QByteArray()), kPngHash);
    EXPECT_FALSE(r.data->body.has_value());
    // The attributes go back to the service as they came.
    EXPECT_FALSE(note.attributesRaw.isEmpty());
    T out;
    note.write(out);
    T again(out.buffer());
    EXPECT_EQ(EDAMNote::read(again).attributesRaw, note.attributesRaw);

    QStringList names;
    EXPECT_FALSE(EDAMNoteStoreProtocol::readTagNamesReply(golden("reply-get-note-tag-names.bin"), 3, &names).isError());
    EXPECT_EQ(names, (QStringList{QStringLiteral("one"), QStringLiteral("二")}));
}

TEST(NoteStoreCodec, ReadsEachExceptionWithItsCodeAndText)
{
    EDAMNote note;
    const struct {
        const char *file;
        const char *call;
        qint32 sequenceId;
        EDAMError::Kind kind;
        const char *summary;
    } cases[] = {
        {"reply-user-exception.bin", "createNote", 4, EDAMError::User, "BAD_DATA_FORMAT: Note.content"},
        {"reply-system-exception.bin", "createNote", 4, EDAMError::System, "RATE_LIMIT_REACHED: slow down (30 s)"},
        {"reply-not-found-exception.bin", "getNote", 2, EDAMError::NotFound, "NOT_FOUND: Note.guid (note-1)"},
        {"reply-application-exception.bin", "updateNote", 5, EDAMError::Application,
         "TApplicationException 1: Invalid method name"},
    };
    for (const auto &c : cases) {
        const EDAMError error = EDAMNoteStoreProtocol::readNoteReply(golden(c.file), QLatin1String(c.call), c.sequenceId, &note);
        EXPECT_EQ(error.kind, c.kind) << c.file;
        EXPECT_EQ(error.summary().toStdString(), c.summary) << c.file;
    }
    // A reply to another call or sequence is not taken for this one.
    EXPECT_EQ(EDAMNoteStoreProtocol::readNoteReply(golden("reply-get-note.bin"), QStringLiteral("getNote"), 9, &note).kind,
              EDAMError::Protocol);
}

TEST(NoteStoreCodec, RefusesTruncatedDeepAndHugeInput)
{
    const QByteArray reply = golden("reply-get-note.bin");
    EDAMNote note;
    // Every cut of a good reply fails cleanly.
    for (qsizetype cut = 0; cut < reply.size(); ++cut) {
        const EDAMError error = EDAMNoteStoreProtocol::readNoteReply(reply.left(cut), QStringLiteral("getNote"), 2, &note);
        ASSERT_EQ(error.kind, EDAMError::Protocol) << "cut at " << cut;
    }

    // Nested lists past the depth limit.
    T deep;
    deep.writeMessageBegin(QStringLiteral("getNote"), T::Reply, 2);
    deep.writeFieldBegin(T::List, 77);
    for (int i = 0; i < 40; ++i) {
        deep.writeListBegin(T::List, 1);
    }
    deep.writeListBegin(T::I32, 0);
    deep.writeFieldStop();
    EXPECT_EQ(EDAMNoteStoreProtocol::readNoteReply(deep.buffer(), QStringLiteral("getNote"), 2, &note).kind,
              EDAMError::Protocol);

    // A list that claims more elements than allowed, and a negative length.
    for (qint32 size : {T::kMaximumElements + 1, -1}) {
        T big;
        big.writeMessageBegin(QStringLiteral("getNoteTagNames"), T::Reply, 3);
        big.writeFieldBegin(T::List, 0);
        big.writeListBegin(T::String, size);
        QStringList names;
        EXPECT_EQ(EDAMNoteStoreProtocol::readTagNamesReply(big.buffer(), 3, &names).kind, EDAMError::Protocol) << size;
    }
    T negative(QByteArray::fromHex("fffffffb"));
    negative.readBinary();
    EXPECT_TRUE(negative.failed());

    // A reply larger than the limit is refused before it is read.
    T huge(QByteArray(T::kMaximumMessageSize + 1, '\0'));
    EXPECT_TRUE(huge.failed());
}

TEST(NoteStoreCodec, RoundTripsEveryScalarType)
{
    T out;
    out.writeBool(true);
    out.writeByte(-7);
    out.writeI16(-300);
    out.writeI32(-70000);
    out.writeI64(-(qint64(1) << 40));
    out.writeDouble(-2.25);
    out.writeString(QStringLiteral("ü"));
    out.writeMapBegin(T::String, T::I32, 1);
    out.writeSetBegin(T::Byte, 2);
    T in(out.buffer());
    EXPECT_TRUE(in.readBool());
    EXPECT_EQ(in.readByte(), -7);
    EXPECT_EQ(in.readI16(), -300);
    EXPECT_EQ(in.readI32(), -70000);
    EXPECT_EQ(in.readI64(), -(qint64(1) << 40));
    EXPECT_EQ(in.readDouble(), -2.25);
    EXPECT_EQ(in.readString(), QStringLiteral("ü"));
    T::Type key = T::Stop, value = T::Stop, element = T::Stop;
    EXPECT_EQ(in.readMapBegin(&key, &value), 1);
    EXPECT_EQ(key, T::String);
    EXPECT_EQ(value, T::I32);
    EXPECT_EQ(in.readSetBegin(&element), 2);
    EXPECT_EQ(element, T::Byte);
    EXPECT_FALSE(in.failed());
    EXPECT_TRUE(in.atEnd());
}

} // namespace
