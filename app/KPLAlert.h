#pragma once

#include <QString>
#include <QStringList>

// What an alert shows: its style, its two texts and its buttons.
struct KPLAlert {
    enum Style { Warning, Informational };
    Style style = Warning;
    QString messageText;
    QString informativeText;
    QStringList buttons;
    // The button Return chooses, which holds the keys as the alert shows: the first unless told.
    int defaultButton = 0;
    // A one-line text field under the texts (its text is handed back with the button).
    bool hasTextField = false;
    // Escape and the window's close button close the alert without choosing a button (the answer
    // is -1); otherwise Escape chooses the last button.
    bool closingAnswersNothing = false;
};
