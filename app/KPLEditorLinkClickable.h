#pragma once

#include <QString>

// Posted (no object, no user info) while Ctrl alone is held and when it no longer is: the main
// windows make the links of their current editor clickable, or plain text again.
inline const QString kKPLTheEditorLinkEnableClickableNotification =
    QStringLiteral("kKPLTheEditorLinkEnableClickableNotification");
inline const QString kKPLTheEditorLinkDisableClickableNotification =
    QStringLiteral("kKPLTheEditorLinkDisableClickableNotification");
