#pragma once

#include "KPLCatEditBaseViewController.h"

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

    void setCatData(const KPLCatTreeItemPtr &item) override;
    // Stores the fields (the name announced when it changed).
    void viewWillClose() override;
    bool isViewAwake() const { return m_isViewAwake; }
    // Fills the fields from the stored category.
    void setupData();

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    void translateUI();

    bool m_isViewAwake = false;
    QLineEdit *m_tbName = nullptr;
    QLabel *m_tranName = nullptr;
};
