#pragma once

#include "app/KPLAlertPresenter.h"

#include <QJsonArray>
#include <QList>

// Alerts of a vorn-dev run, recorded instead of shown: each as [message, informative text].
// A question (an alert with more than one button) is answered with the button given at creation
// (0 = the first, default button); a plain alert is dismissed with its only button.
class DevAlertRecorder : public KPLAlertPresenter
{
public:
    explicit DevAlertRecorder(int questionAnswer = 0) : m_answer(questionAnswer) {}

    void showSheet(const KPLAlert &alert, QWidget *window, std::function<void(int)> closed) override;
    int runModal(const KPLAlert &alert) override;

    // The button that answers the next questions.
    void setQuestionAnswer(int answer) { m_answer = answer; }
    // The button that answers the next question only (queued answers go first).
    void queueQuestionAnswer(int answer) { m_queued.append(answer); }
    // Called with each alert as it is recorded.
    void setOnAlert(std::function<void(const KPLAlert &)> onAlert) { m_onAlert = std::move(onAlert); }

    qsizetype count() const { return m_alerts.size(); }
    const QList<KPLAlert> &alerts() const { return m_alerts; }
    QJsonArray toJson() const;

private:
    int answer(const KPLAlert &alert);

    int m_answer;
    QList<int> m_queued;
    QList<KPLAlert> m_alerts;
    std::function<void(const KPLAlert &)> m_onAlert;
};
