// An alert presenter that shows nothing: it keeps every alert and answers the first button.
#pragma once

#include "app/KPLAlertPresenter.h"

#include <QList>

#include <functional>

struct RecordingAlerts : KPLAlertPresenter {
    QList<KPLAlert> alerts;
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
        return 0;
    }
};
