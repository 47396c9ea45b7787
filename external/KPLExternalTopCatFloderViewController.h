#pragma once

#include "external/KPLExternalTopCatBaseViewController.h"

#include <QPointer>

#include <QLabel>
#include <QLineEdit>

// The rename popover of a sub-folder or file of the external sidebar: a label and the name field.
// Closing the popover applies the name: the item moves inside its own folder, never over
// anything that exists (an open document moves through its document), the node takes the new
// name and path, and the sidebars and tabs are told.
class KPLExternalTopCatFloderViewController : public KPLExternalTopCatBaseViewController
{
    Q_OBJECT
public:
    explicit KPLExternalTopCatFloderViewController(QObject *parent = nullptr);

    void setCatData(const KPLExternalCategoryItemPtr &item) override;
    void viewWillClose() override { saveCatData(); }

    QLineEdit *tbName() const { return m_tbName; }
    QLabel *tranName() const { return m_tranName; }
    bool isAwaked() const { return m_isAwaked; }

    void translateUI();
    void setupData();
    // Selects the name before its extension (files).
    void selectedFilenameNoExt();
    // Applies the field's name (see the class comment); a name that would leave the folder gets
    // the "Error:" sheet and changes nothing.
    void saveCatData();
    // Moves a file: through the open document that has it, else on the disk.
    void moveDocumentOldPath(const QString &oldPath, const QString &newPath);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    void renameFolder(const KPLExternalCategoryItemPtr &item, const QString &newPath);

    QPointer<QLineEdit> m_tbName;
    QPointer<QLabel> m_tranName;
    bool m_isAwaked = false;
};
