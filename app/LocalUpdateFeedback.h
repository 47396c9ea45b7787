#pragma once

#include <QList>
#include <QUrl>

// The update, feedback and issue-report calls the end of launch makes. Nothing of ours sends
// anything anywhere: this keeps the log files for a report the user writes by hand and the
// automatic-check setting, checks nothing and sends nothing.
class LocalUpdateFeedback
{
public:
    // The files attached to feedback and issue reports (the launch log).
    void setLogURLs(const QList<QUrl> &urls) { m_logURLs = urls; }
    QList<QUrl> logURLs() const { return m_logURLs; }
    void setAutomaticallyChecksForUpdates(bool enabled) { m_automaticallyChecksForUpdates = enabled; }
    bool automaticallyChecksForUpdates() const { return m_automaticallyChecksForUpdates; }
    void checkForUpdatesInBackground() {}
    // The launch tracking report.
    void sendTrackingReport() {}
    void setupIssuesController(bool) {}

private:
    QList<QUrl> m_logURLs;
    bool m_automaticallyChecksForUpdates = false;
};
