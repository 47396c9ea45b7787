#pragma once

#include "library/KPLCatEditBaseViewController.h"

class QLabel;
class QLineEdit;

// The popover of a sub-category inside a site: its name and the file name of its page in the built
// site, stored as it is typed, with a warning when another page of the site uses it.
// Main thread only.
class KPLCatEditFloderOnViewController : public KPLCatEditBaseViewController
{
    Q_OBJECT
public:
    explicit KPLCatEditFloderOnViewController(QObject *parent = nullptr);
    ~KPLCatEditFloderOnViewController() override;

    void setCatData(const KPLCatTreeItemPtr &item) override;
    // Stores the fields (the name announced when it changed).
    void viewWillClose() override;
    void setupData() override;
    // Stores a typed HTML file name at once and shows whether the site already uses it.
    void checkDocNameIsExist();

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

    void translateUI() override;

private:
    QLineEdit *m_tbName = nullptr;
    QLabel *m_tranName = nullptr;
    QLineEdit *m_tbDocName = nullptr;
    QLabel *m_lbMsg = nullptr;
    QLabel *m_tranHtmlFileName = nullptr;
};
