#pragma once

#include <QString>

// Text a web service wrote (an error message, a fault string) on its way to the user: at most
// kMaximumLength characters, the rest cut and marked with "…". A server's reply can hold megabytes
// of text, which no alert can lay out.
class ServerText
{
public:
    static constexpr qsizetype kMaximumLength = 400;

    static QString shortened(const QString &text);
};
