#pragma once

#include <QList>
#include <QUrl>

// The update, feedback and issue-report calls the end of launch makes. Nothing of ours sends
// anything anywhere: the one implementation (LocalUpdateFeedback) keeps the log files for a report
// the user writes by hand and does nothing else; doubles record the calls.
class UpdateFeedbackInterface
{
public:
    virtual ~UpdateFeedbackInterface() = default;

    // The files attached to feedback and issue reports (the launch log).
    virtual void setLogURLs(const QList<QUrl> &urls) = 0;
    virtual QList<QUrl> logURLs() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    virtual void checkForUpdatesInBackground() = 0;
    // The launch tracking report.
    virtual void sendTrackingReport() = 0;
    virtual void setupIssuesController(bool reportingUnhandledIssues) = 0;
};
