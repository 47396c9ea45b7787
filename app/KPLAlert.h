#pragma once

#include <QString>
#include <QStringList>

// What an alert shows: its style, its two texts and its buttons, first (default) button first.
struct KPLAlert {
    enum Style { Warning, Informational };
    Style style = Warning;
    QString messageText;
    QString informativeText;
    QStringList buttons;
    // A one-line text field under the texts (its text is handed back with the button).
    bool hasTextField = false;
};
