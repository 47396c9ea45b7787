// An alert presenter that shows nothing: it keeps every alert, answers a question with the next
// queued answer (the first button when none is queued) and closes a sheet with the first button.
#pragma once

#include "app/KPLAlertPresenter.h"

#include <QList>
#include <QStringList>

#include <functional>

struct RecordingAlerts : KPLAlertPresenter {
    QList<KPLAlert> alerts;
    QList<int> answers;
    void showSheet(const KPLAlert &alert, QWidget *, std::function<void(int)> closed) override
    {
        alerts << alert;
        if (closed) {
            closed(0);
        }
    }
    int runModal(const KPLAlert &alert) override
    {
        alerts << alert;
        return answers.isEmpty() ? 0 : answers.takeFirst();
    }
    // The informative texts of the alerts so far, in order.
    QStringList texts() const
    {
        QStringList list;
        for (const KPLAlert &alert : alerts) {
            list << alert.informativeText;
        }
        return list;
    }
};
