#pragma once

#include "library/KPLCatEditBaseViewController.h"

class QLabel;
class QLineEdit;

// The popover of a sub-category outside any site: its name.
// Main thread only.
class KPLCatEditFloderOffViewController : public KPLCatEditBaseViewController
{
    Q_OBJECT
public:
    explicit KPLCatEditFloderOffViewController(QObject *parent = nullptr);
    ~KPLCatEditFloderOffViewController() override;

    // Stores the fields (the name announced when it changed).
    void viewWillClose() override;
    void setupData() override;

protected:
    QWidget *loadView() override;
    void translateUI() override;

private:
    QLineEdit *m_tbName = nullptr;
    QLabel *m_tranName = nullptr;
};
