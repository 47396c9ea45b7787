#include "tests/kit/DevAlertRecorder.h"

void DevAlertRecorder::showSheet(const KPLAlert &alert, QWidget *, std::function<void(int)> closed)
{
    m_alerts << alert;
    if (m_onAlert) {
        m_onAlert(alert);
    }
    if (closed) {
        closed(answer(alert));
    }
}

int DevAlertRecorder::runModal(const KPLAlert &alert)
{
    m_alerts << alert;
    if (m_onAlert) {
        m_onAlert(alert);
    }
    return answer(alert);
}

int DevAlertRecorder::answer(const KPLAlert &alert)
{
    if (alert.buttons.size() <= 1) {
        return 0;
    }
    return m_queued.isEmpty() ? m_answer : m_queued.takeFirst();
}

QJsonArray DevAlertRecorder::toJson() const
{
    QJsonArray list;
    for (const KPLAlert &alert : m_alerts) {
        list.append(QJsonArray{alert.messageText, alert.informativeText});
    }
    return list;
}
