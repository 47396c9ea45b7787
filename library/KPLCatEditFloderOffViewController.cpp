#include "library/KPLCatEditFloderOffViewController.h"

#include "editor/KPLEditorViewController.h"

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
    m_tbName = addNameRow(view, grid, 0, &m_tranName);
    return view;
}

void KPLCatEditFloderOffViewController::translateUI()
{
    m_tranName->setText(KPLLocalizedString(QStringLiteral("CatEdit/tranName")));
}

void KPLCatEditFloderOffViewController::setupData()
{
    if (const std::optional<KPLDBCat> record = catRecord()) {
        m_tbName->setText(record->name());
    }
}

void KPLCatEditFloderOffViewController::viewWillClose()
{
    std::optional<KPLDBCat> record = catRecord();
    if (!record || !m_tbName) {
        return;
    }
    saveCatRecordWithName(*record, m_tbName->text());
}
