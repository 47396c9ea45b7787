#pragma once

#include "platform/TextRange.h"

#include <QString>
#include <QVariantMap>

// One entry of a document's outline: a header of the text.
struct DocOutlineItem {
    QString title; // the header element's text; an ATX header's with its "#" marks
    int start = 0; // UTF-16 offset of the element
    TextRange range; // offset and length of the element
    int level = 1; // 1 to 6

    // The entry as a dictionary: "title", "start", "range" ([location, length]) and "level".
    QVariantMap toVariantMap() const
    {
        return {{QStringLiteral("title"), title},
                {QStringLiteral("start"), start},
                {QStringLiteral("range"), QVariantList{range.location, range.length}},
                {QStringLiteral("level"), level}};
    }
    friend bool operator==(const DocOutlineItem &, const DocOutlineItem &) = default;
};
