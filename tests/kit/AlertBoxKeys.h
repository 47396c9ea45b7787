#pragma once

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

// Answers each alert box the program's own presenter shows (header only) with the next of `keys`,
// pressed where the box has its keys, as a person answering it does. A box shown after the keys
// ran out is left open.
class AlertBoxKeys : public QObject
{
public:
    explicit AlertBoxKeys(QList<Qt::Key> keys) : m_keys(std::move(keys))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (!box || !box->isVisible() || m_answered.contains(box) || m_keys.isEmpty()) {
                    continue;
                }
                m_answered << box;
                answered << box->text();
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, m_keys.takeFirst());
            }
        });
        m_timer.start(20);
    }
    // The message texts of the boxes answered, in order.
    QStringList answered;

private:
    QList<Qt::Key> m_keys;
    QList<QPointer<QMessageBox>> m_answered;
    QTimer m_timer;
};
