#pragma once

#include "app/KPLAlertPresenter.h"

#include <QJsonArray>
#include <QList>
#include <QStringList>
#include <QThread>

#include <functional>

// The alert presenter of the tests and of vorn-dev (header only, so a test links nothing more for it): it shows nothing, records every alert and
// answers at once. A question (an alert with more than one button) gets the first queued answer,
// else the standing `answer` (0 = the first button, unless given); an alert with one
// button is closed with it, unless `answersEveryAlert` hands it the answers too. An alert with a
// text field hands back the first queued text (the field keeps its own without one).
class RecordingAlertPresenter : public KPLAlertPresenter
{
public:
    // One alert as it was put up.
    struct Shown {
        KPLAlert alert;
        QWidget *window = nullptr; // the sheet's window; none for a modal alert
        bool modal = false;
        QThread *thread = nullptr; // the thread that put it up
    };

    explicit RecordingAlertPresenter(int questionAnswer = 0) : answer(questionAnswer) {}

    void showSheet(const KPLAlert &alert, QWidget *window, std::function<void(int)> closed) override;
    int runModal(const KPLAlert &alert) override;
    int runModalWithText(const KPLAlert &alert, QString *text) override;

    // What was put up, in order: the alerts, and each with its window, modality and thread (two
    // views of one record: forget them together with clear()).
    QList<KPLAlert> alerts;
    QList<Shown> shown;
    // The answers: queued ones first, each used once, then the standing one.
    int answer = 0;
    QList<int> answers;
    bool answersEveryAlert = false;
    QStringList typedTexts;
    // Called with each alert as it is recorded.
    std::function<void(const KPLAlert &)> onAlert;

    void setQuestionAnswer(int button) { answer = button; }
    void queueQuestionAnswer(int button) { answers.append(button); }
    void setOnAlert(std::function<void(const KPLAlert &)> call) { onAlert = std::move(call); }

    qsizetype count() const { return alerts.size(); }
    // Each alert's message text and informative text, joined by `separator`.
    QStringList texts(const QString &separator) const;
    QStringList messageTexts() const;
    QStringList informativeTexts() const;
    // Forgets the alerts recorded so far (the answers stay).
    void clear();
    // Each alert as [message, informative text].
    QJsonArray toJson() const;

private:
    void record(const KPLAlert &alert, QWidget *window, bool modal);
    int answerTo(const KPLAlert &alert);
};

inline void RecordingAlertPresenter::showSheet(const KPLAlert &alert, QWidget *window, std::function<void(int)> closed)
{
    record(alert, window, false);
    const int button = answerTo(alert);
    if (closed) {
        closed(button);
    }
}

inline int RecordingAlertPresenter::runModal(const KPLAlert &alert)
{
    record(alert, nullptr, true);
    return answerTo(alert);
}

inline int RecordingAlertPresenter::runModalWithText(const KPLAlert &alert, QString *text)
{
    record(alert, nullptr, true);
    if (text && !typedTexts.isEmpty()) {
        *text = typedTexts.takeFirst();
    }
    return answerTo(alert);
}

inline void RecordingAlertPresenter::record(const KPLAlert &alert, QWidget *window, bool modal)
{
    alerts.append(alert);
    shown.append(Shown{alert, window, modal, QThread::currentThread()});
    if (onAlert) {
        onAlert(alert);
    }
}

inline int RecordingAlertPresenter::answerTo(const KPLAlert &alert)
{
    if (!answersEveryAlert && alert.buttons.size() <= 1) {
        return 0;
    }
    return answers.isEmpty() ? answer : answers.takeFirst();
}

inline QStringList RecordingAlertPresenter::texts(const QString &separator) const
{
    QStringList list;
    for (const KPLAlert &alert : alerts) {
        list.append(alert.messageText + separator + alert.informativeText);
    }
    return list;
}

inline QStringList RecordingAlertPresenter::messageTexts() const
{
    QStringList list;
    for (const KPLAlert &alert : alerts) {
        list.append(alert.messageText);
    }
    return list;
}

inline QStringList RecordingAlertPresenter::informativeTexts() const
{
    QStringList list;
    for (const KPLAlert &alert : alerts) {
        list.append(alert.informativeText);
    }
    return list;
}

inline void RecordingAlertPresenter::clear()
{
    alerts.clear();
    shown.clear();
}

inline QJsonArray RecordingAlertPresenter::toJson() const
{
    QJsonArray list;
    for (const KPLAlert &alert : alerts) {
        list.append(QJsonArray{alert.messageText, alert.informativeText});
    }
    return list;
}
