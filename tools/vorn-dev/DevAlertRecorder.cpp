#include "DevAlertRecorder.h"

void DevAlertRecorder::showSheet(const KPLAlert &alert, QWidget *, std::function<void(int button)> closed)
{
    m_alerts.append({alert.messageText, alert.informativeText});
    if (closed) {
        closed(0);
    }
}

int DevAlertRecorder::runModal(const KPLAlert &alert)
{
    m_alerts.append({alert.messageText, alert.informativeText});
    return 0;
}

QJsonArray DevAlertRecorder::toJson() const
{
    QJsonArray list;
    for (const auto &[message, text] : m_alerts) {
        list.append(QJsonArray{message, text});
    }
    return list;
}
