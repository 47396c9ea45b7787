#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The cell of both account lists of the Publishing pane: the account's icon, its name, its address
// under it, and the Edit and Remove buttons.
class KPLPublishingServiceItemView : public QWidget
{
    Q_OBJECT
public:
    explicit KPLPublishingServiceItemView(QWidget *parent = nullptr);

    QLabel *imageView() const { return m_imageView; }
    QLabel *lbServiceName() const { return m_lbServiceName; }
    QLabel *lbServiceURL() const { return m_lbServiceURL; }
    QPushButton *editServiceButton() const { return m_editServiceButton; }
    QPushButton *removeServiceButton() const { return m_removeServiceButton; }

private:
    QLabel *m_imageView = nullptr;
    QLabel *m_lbServiceName = nullptr;
    QLabel *m_lbServiceURL = nullptr;
    QPushButton *m_editServiceButton = nullptr;
    QPushButton *m_removeServiceButton = nullptr;
};
