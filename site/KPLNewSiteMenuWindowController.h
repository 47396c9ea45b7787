#pragma once

#include "librarydb/KPLCatTreeItem.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

class KPLSiteSheetDialog;
class QCheckBox;
class QLineEdit;
class QPushButton;

// The dialog that adds or edits one item of a site's main menu. It never closes itself: the pane
// that showed it ends the sheet on buttonClicked. An edited item is changed in place
// (`menuItem`), a new one is handed over in buttonClicked.
// Main thread only.
class KPLNewSiteMenuWindowController : public QObject
{
    Q_OBJECT
public:
    explicit KPLNewSiteMenuWindowController(QObject *parent = nullptr);
    ~KPLNewSiteMenuWindowController() override;

    // The dialog, built on first use.
    KPLSiteSheetDialog *window();
    bool isAwaked() const { return m_isAwaked; }
    bool isEdit() const { return m_isEdit; }

    QVariantMap menuItem() const { return m_menuItem; }
    // Edits `item` (the form is filled at once when the dialog is built).
    void setMenuItem(const QVariantMap &item);
    KPLCatTreeItemPtr cat() const { return m_cat.lock(); }
    void setCat(const KPLCatTreeItemPtr &cat) { m_cat = cat; }

    void setupData();
    // New-item mode with an empty form.
    void clearExtensionData();

    Q_INVOKABLE void btnOKAction(QObject *sender = nullptr);
    Q_INVOKABLE void btnCancelAction(QObject *sender = nullptr);

signals:
    // A button was pressed: tag 11 for Cancel, 12 for OK, with the new item ({"name", "url",
    // "className", "target"}) when OK added one (empty when it changed the edited one).
    void buttonClicked(int tag, const QVariantMap &newItem);

private:
    void windowDidLoad();
    void translateUI();

    QPointer<KPLSiteSheetDialog> m_window;
    QLineEdit *m_tbName = nullptr;
    QLineEdit *m_tbURL = nullptr;
    QLineEdit *m_tbClassName = nullptr;
    QCheckBox *m_checkboxOpenInNewWindow = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QVariantMap m_menuItem;
    bool m_hasMenuItem = false;
    std::weak_ptr<KPLCatTreeItem> m_cat;
    bool m_isAwaked = false;
    bool m_isEdit = false;
};
