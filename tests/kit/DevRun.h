#pragma once

#include "tests/kit/StandInDocumentController.h"

#include <QApplication>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class AppDelegate;

// Options that the account, publish and network commands share:
//   --data-dir DIR        the folder of the account lists (default: the Application Support folder)
//   --library DIR         DIR is the run's main library
//   --service-config FILE JSON of service settings ("tumblr.apiBase": ...) over the build's
struct DevRun {
    QString dataDir;
    QString library;
    QString serviceConfig;

    // Takes the shared options out of `args`; false with `error` set on bad use.
    bool take(QStringList &args, QString *error);
    // Once the application object exists: applies --service-config; false with `error` set.
    bool apply(QString *error) const;
    // The account lists' folder: --data-dir, else the delegate's Application Support folder.
    QString accountsDir(AppDelegate &delegate) const;
};

// The application object of a run that shows widgets: named "vorn-dev" without the subcommand's
// arguments (they are not Qt's), its windows off-screen.
class DevApplication : public QApplication
{
public:
    DevApplication();
};

// The document controller options of every run: untitled documents are made on request, and the
// documents still open when the controller ends are left to the run's windows.
inline constexpr StandInDocumentController::Options kDevDocumentOptions{.makesUntitled = true,
                                                                        .deletesOpenDocuments = false};

namespace DevJSON {
// One JSON object on its own line of standard output.
void printLine(const QJsonObject &object);
// The value for JSON: byte arrays as {"$base64": ...}, dates as {"$dateTime": "yyyy-MM-ddTHH:mm:ss"},
// maps and lists converted throughout.
QJsonValue fromVariant(const QVariant &value);
// The other way: {"$base64"} and {"$dateTime"} objects become bytes and dates, whole numbers
// integers; false with `error` set for a malformed special object.
bool toVariant(const QJsonValue &value, QVariant *out, QString *error);
} // namespace DevJSON
