#pragma once

#include "app/KPLAlertPresenter.h"

#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>

// Alerts of a vorn-dev run recorded instead of shown: each is answered at once with its first
// button and kept as [message, informative text].
class DevAlertRecorder : public KPLAlertPresenter
{
public:
    void showSheet(const KPLAlert &alert, QWidget *window, std::function<void(int button)> closed) override;
    int runModal(const KPLAlert &alert) override;

    int count() const { return int(m_alerts.size()); }
    QJsonArray toJson() const;

private:
    QList<QPair<QString, QString>> m_alerts;
};
