#pragma once

#include "tests/kit/DevRun.h"

#include <QStringList>

// vorn-dev publish wpcom|blogger|medium|tumblr FILE --account N [--set FIELD=VALUE]... [--tick NAME]...
//                                      [--image-account INDEX|none] [--answer ok|cancel]
//                                      [--no-update] [--cancel-after-ms N]
// Tumblr: --image-account offers only that image account of the list (none: no image account);
// --answer answers the question asked before local image links are posted (default ok).
// The service's publish sheet off-screen, opened the way a main window opens it for account N of
// the publishing list and FILE; alerts are recorded instead of shown, addresses recorded instead
// of opened. WordPress.com waits for its categories and the fetched post; then the fields are set,
// categories ticked (every one of that name), the update check box turned off, and Publish pressed
// (Cancel too after N ms); the run waits for tag 11 or 12, or an alert once nothing is under way
// (60 s). Prints {tag, alerts [[message, text]...], categories [{name, checked, children}],
// fields (as loaded, before --set), record, opened}. Exit 0 for tag 12, 1 otherwise, 2 bad use.
namespace PublishSheetRun {
// Whether `verb` names a service sheet.
bool handles(const QString &verb);
int run(int argc, char **argv, const DevRun &options, QStringList args);
} // namespace PublishSheetRun
