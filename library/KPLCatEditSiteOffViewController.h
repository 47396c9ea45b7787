#pragma once

#include "library/KPLCatEditBaseViewController.h"

class QLabel;
class QLineEdit;
class QComboBox;
class QPushButton;

// The popover of a general top-level category: its name, its list order (stored and announced at
// once when chosen) and a button that makes it a site category.
// Main thread only.
class KPLCatEditSiteOffViewController : public KPLCatEditBaseViewController
{
    Q_OBJECT
public:
    explicit KPLCatEditSiteOffViewController(QObject *parent = nullptr);
    ~KPLCatEditSiteOffViewController() override;

    // Stores the fields (the name announced when it changed).
    void viewWillClose() override;
    void setupData() override;
    // The order pop-up's action: stores, then announces the order to the document list.
    Q_INVOKABLE void puOrderTypeChange(QObject *sender = nullptr);
    // Stores the name and order with the site kind, then announces the change of kind.
    Q_INVOKABLE void setToSiteCategory(QObject *sender = nullptr);

protected:
    QWidget *loadView() override;
    void translateUI() override;

private:
    void save();

    QLineEdit *m_tbName = nullptr;
    QLabel *m_tranName = nullptr;
    QComboBox *m_puOrderType = nullptr;
    QLabel *m_tranSortBy = nullptr;
    QPushButton *m_tranSetToSiteBtn = nullptr;
};
