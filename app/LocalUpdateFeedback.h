#pragma once

#include "UpdateFeedbackInterface.h"

// Updates and feedback without a network: remembers the log files, checks nothing, sends nothing.
class LocalUpdateFeedback : public UpdateFeedbackInterface
{
public:
    void setLogURLs(const QList<QUrl> &urls) override { m_logURLs = urls; }
    QList<QUrl> logURLs() const override { return m_logURLs; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    void checkForUpdatesInBackground() override {}
    void sendTrackingReport() override {}
    void setupIssuesController(bool) override {}

private:
    QList<QUrl> m_logURLs;
};
