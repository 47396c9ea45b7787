#include "site/KPLNewSiteMenuWindowController.h"

#include "site/KPLSiteMenuData.h"
#include "site/KPLSiteSheetDialog.h"
#include "app/KPLDialogButtonTag.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

KPLNewSiteMenuWindowController::KPLNewSiteMenuWindowController(QObject *parent) : QObject(parent) {}

KPLNewSiteMenuWindowController::~KPLNewSiteMenuWindowController()
{
    delete m_window;
}

KPLSiteSheetDialog *KPLNewSiteMenuWindowController::window()
{
    if (!m_window) {
        m_window = new KPLSiteSheetDialog([this] { btnCancelAction(); });
        m_window->setObjectName(QStringLiteral("KPLNewSiteMenuWindowController"));
        auto *form = new QFormLayout;
        m_tbName = m_window->addTextRow(form, "tranName", "tbName");
        m_tbURL = m_window->addTextRow(form, "tranURL", "tbURL");
        m_tbClassName = m_window->addTextRow(form, "tranCSSName", "tbClassName");
        auto *note = new QLabel(m_window);
        note->setObjectName(QStringLiteral("tranCSSNote"));
        note->setWordWrap(true);
        form->addRow(QString(), note);
        m_checkboxOpenInNewWindow = new QCheckBox(m_window);
        m_checkboxOpenInNewWindow->setObjectName(QStringLiteral("checkboxOpenInNewWindow"));
        form->addRow(QString(), m_checkboxOpenInNewWindow);

        m_window->setContent(form, &m_btnCancel, &m_btnOK, [this] { btnCancelAction(); }, [this] { btnOKAction(); });
        windowDidLoad();
    }
    return m_window;
}

void KPLNewSiteMenuWindowController::windowDidLoad()
{
    translateUI();
    m_isAwaked = true;
    if (m_hasMenuItem) {
        setupData();
    }
}

void KPLNewSiteMenuWindowController::translateUI()
{
    m_btnCancel->setText(KPLLocalizedTitle(QStringLiteral("Publish/tranCancel")));
    m_btnOK->setText(KPLLocalizedTitle(QStringLiteral("Publish/tranOK")));
    for (const char *name : {"tranName", "tranURL", "tranCSSName"}) {
        if (auto *label = m_window->findChild<QLabel *>(QLatin1String(name))) {
            label->setText(KPLLocalizedString(QStringLiteral("Publish/") + QLatin1String(name)));
        }
    }
    if (auto *note = m_window->findChild<QLabel *>(QStringLiteral("tranCSSNote"))) {
        note->setText(KPLLocalizedString(QStringLiteral("Publish/tranCSSNote")));
    }
    m_checkboxOpenInNewWindow->setText(KPLLocalizedTitle(QStringLiteral("Publish/tranNewWin")));
    // Titled after what it edits: the site's menu.
    m_window->setWindowTitle(KPLLocalizedString(QStringLiteral("Preferences/Extension/tranViewItemMenu")));
}

void KPLNewSiteMenuWindowController::setMenuItem(const QVariantMap &item)
{
    m_menuItem = item;
    m_hasMenuItem = true;
    if (m_isAwaked) {
        setupData();
    }
}

void KPLNewSiteMenuWindowController::setupData()
{
    if (!m_hasMenuItem) {
        return;
    }
    m_isEdit = true;
    m_tbName->setText(m_menuItem.value(QStringLiteral("name")).toString());
    m_tbURL->setText(m_menuItem.value(QStringLiteral("url")).toString());
    m_tbClassName->setText(m_menuItem.value(QStringLiteral("className")).toString());
    m_checkboxOpenInNewWindow->setChecked(KPLSiteMenuData::targetOpensNewWindow(m_menuItem.value(QStringLiteral("target"))));
}

void KPLNewSiteMenuWindowController::clearExtensionData()
{
    window();
    m_isEdit = false;
    m_tbName->setText(QStringLiteral(""));
    m_tbURL->setText(QStringLiteral(""));
    m_tbClassName->setText(QStringLiteral(""));
    m_checkboxOpenInNewWindow->setChecked(false);
}

void KPLNewSiteMenuWindowController::btnOKAction(QObject *)
{
    window();
    if (m_tbName->text().isEmpty()) {
        m_tbName->setFocus();
        return;
    }
    if (m_tbURL->text().isEmpty()) {
        m_tbURL->setFocus();
        return;
    }
    const bool target = m_checkboxOpenInNewWindow->isChecked();
    const QString className = m_tbClassName->text().isNull() ? QStringLiteral("") : m_tbClassName->text();
    if (m_isEdit) {
        m_menuItem.insert(QStringLiteral("name"), m_tbName->text());
        m_menuItem.insert(QStringLiteral("url"), m_tbURL->text());
        m_menuItem.insert(QStringLiteral("className"), className);
        m_menuItem.insert(QStringLiteral("target"), target);
        emit buttonClicked(KPLDialogButtonTagConfirm, {});
        return;
    }
    const QVariantMap item{{QStringLiteral("name"), m_tbName->text()},
                           {QStringLiteral("url"), m_tbURL->text()},
                           {QStringLiteral("className"), className},
                           {QStringLiteral("target"), target}};
    emit buttonClicked(KPLDialogButtonTagConfirm, item);
}

void KPLNewSiteMenuWindowController::btnCancelAction(QObject *)
{
    emit buttonClicked(KPLDialogButtonTagCancel, {});
}
