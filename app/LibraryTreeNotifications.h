#pragma once

#include <QString>

// Posted (no object, no user info) after a count refresh of the library tree data.
inline const QString kKPLLibraryCategoryTreeNeedToUpdateNotification =
    QStringLiteral("kKPLLibraryCategoryTreeNeedToUpdateNotification");

// Posted (no object; user info "libURL": the library folder, "uuid": the document id) after a
// document was added to a library from outside its windows, such as a quick note filed into a new
// document: the library's windows show it in their lists.
inline const QString kKPLLibraryDocumentDidAddNotification = QStringLiteral("kKPLLibraryDocumentDidAddNotification");
