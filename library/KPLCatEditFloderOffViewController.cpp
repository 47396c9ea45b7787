#include "KPLCatEditFloderOffViewController.h"

#include "KPLEditorViewController.h"

#include "core/LocalizedStrings.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "platform/NotificationCenter.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

KPLCatEditFloderOffViewController::KPLCatEditFloderOffViewController(QObject *parent)
    : KPLCatEditBaseViewController(parent)
{
}

KPLCatEditFloderOffViewController::~KPLCatEditFloderOffViewController() = default;

QWidget *KPLCatEditFloderOffViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("KPLCatEditFloderOffViewController"));
    auto *grid = new QGridLayout(view);
    m_tranName = new QLabel(view);
    m_tranName->setObjectName(QStringLiteral("tranName"));
    m_tbName = new QLineEdit(view);
    m_tbName->setObjectName(QStringLiteral("tbName"));
    m_tbName->setMinimumWidth(200);
    closePopoverOnReturn(m_tbName);
    grid->addWidget(m_tranName, 0, 0);
    grid->addWidget(m_tbName, 0, 1);
    return view;
}

void KPLCatEditFloderOffViewController::viewDidLoad()
{
    translateUI();
    m_isViewAwake = true;
    setupData();
}

void KPLCatEditFloderOffViewController::translateUI()
{
    m_tranName->setText(KPLLocalizedString(QStringLiteral("CatEdit/tranName")));
}

void KPLCatEditFloderOffViewController::setCatData(const KPLCatTreeItemPtr &item)
{
    if (item && item != catData()) {
        KPLCatEditBaseViewController::setCatData(item);
    }
    if (m_isViewAwake) {
        setupData();
    }
}

void KPLCatEditFloderOffViewController::setupData()
{
    if (const std::optional<KPLDBCat> record = catRecord()) {
        m_tbName->setText(record->name());
    }
}

void KPLCatEditFloderOffViewController::viewWillClose()
{
    const KPLCatTreeItemPtr item = catData();
    std::optional<KPLDBCat> record = catRecord();
    if (!record || !m_tbName) {
        return;
    }
    const bool nameChanged = m_tbName->text() != record->name();
    record->setName(m_tbName->text());
    item->setName(record->name());
    dbManager()->saveItemDBCat(*record);
    if (nameChanged) {
        NotificationCenter::defaultCenter().post(kKPLLibraryCategoryItemDidChangedNotification, nullptr,
                                                 {{QStringLiteral("uuid"), record->uuid()}});
    }
}
