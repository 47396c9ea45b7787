#pragma once

#include <QByteArray>
#include <QString>

// What a word-processor writer answers: the file's bytes, or an error and no bytes.
struct RichTextResult
{
    QByteArray bytes;
    QString error;
    int images = 0; // pictures embedded

    bool ok() const { return error.isEmpty(); }
};
