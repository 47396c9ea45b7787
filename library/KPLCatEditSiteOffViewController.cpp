#include "library/KPLCatEditSiteOffViewController.h"

#include "editor/KPLEditorViewController.h"

#include "app/KPLBrowserNotifications.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/KPLLibraryTypes.h"
#include "platform/NotificationCenter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

KPLCatEditSiteOffViewController::KPLCatEditSiteOffViewController(QObject *parent)
    : KPLCatEditBaseViewController(parent)
{
}

KPLCatEditSiteOffViewController::~KPLCatEditSiteOffViewController() = default;

QWidget *KPLCatEditSiteOffViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("KPLCatEditSiteOffViewController"));
    auto *grid = new QGridLayout(view);
    m_tbName = addNameRow(view, grid, 0, &m_tranName);
    m_tranSortBy = new QLabel(view);
    m_tranSortBy->setObjectName(QStringLiteral("tranSortBy"));
    m_puOrderType = new QComboBox(view);
    m_puOrderType->setObjectName(QStringLiteral("puOrderType"));
    connect(m_puOrderType, &QComboBox::activated, this, [this] { puOrderTypeChange(m_puOrderType); });
    m_tranSetToSiteBtn = new QPushButton(view);
    m_tranSetToSiteBtn->setObjectName(QStringLiteral("tranSetToSiteBtn"));
    connect(m_tranSetToSiteBtn, &QPushButton::clicked, this, [this] { setToSiteCategory(m_tranSetToSiteBtn); });
    grid->addWidget(m_tranSortBy, 1, 0);
    grid->addWidget(m_puOrderType, 1, 1);
    grid->addWidget(m_tranSetToSiteBtn, 2, 1);
    return view;
}

void KPLCatEditSiteOffViewController::translateUI()
{
    m_tranName->setText(KPLLocalizedString(QStringLiteral("CatEdit/tranName")));
    m_tranSortBy->setText(KPLLocalizedString(QStringLiteral("CatEdit/tranSortBy")));
    m_tranSetToSiteBtn->setText(KPLLocalizedTitle(QStringLiteral("CatEdit/tranSetToSiteBtn")));
}

void KPLCatEditSiteOffViewController::setupData()
{
    m_puOrderType->clear();
    const QMap<quint64, QString> titles = dicListOrderTypeTagNameMaps();
    for (quint64 order : listOrderTypesSorted()) {
        if (titles.contains(order)) {
            m_puOrderType->addItem(KPLLocalizedString(titles.value(order)), QVariant::fromValue(order));
        }
    }
    const std::optional<KPLDBCat> record = catRecord();
    if (!record) {
        return;
    }
    m_tbName->setText(record->name());
    m_puOrderType->setCurrentIndex(m_puOrderType->findData(QVariant::fromValue(record->sortType())));
}

void KPLCatEditSiteOffViewController::save()
{
    std::optional<KPLDBCat> record = catRecord();
    if (!record || !m_tbName) {
        return;
    }
    if (m_puOrderType->currentIndex() >= 0) {
        record->setSortType(m_puOrderType->currentData().toULongLong());
    }
    saveCatRecordWithName(*record, m_tbName->text());
}

void KPLCatEditSiteOffViewController::viewWillClose()
{
    save();
}

void KPLCatEditSiteOffViewController::puOrderTypeChange(QObject *)
{
    save();
    const KPLCatTreeItemPtr item = catData();
    if (!item || m_puOrderType->currentIndex() < 0) {
        return;
    }
    NotificationCenter::defaultCenter().post(kKPLCatSortDidChangedNotification, nullptr,
                                             {{QStringLiteral("sortType"), m_puOrderType->currentData().toLongLong()},
                                              {QStringLiteral("uuid"), item->uuid()}});
}

void KPLCatEditSiteOffViewController::setToSiteCategory(QObject *)
{
    const KPLCatTreeItemPtr item = catData();
    if (!item || !dbManager() || !dbManager()->itemDBCatWithUUID(item->uuid())) {
        return;
    }
    // The typed name and order go with the new kind: the site popover that follows reads the row.
    save();
    if (!dbManager()->updateDBCatWithCatType(item->uuid(), KPLCatTypeSite)) {
        return;
    }
    item->setCatType(KPLCatTypeSite);
    NotificationCenter::defaultCenter().post(KPLCatEditSiteChangeCatTypeOnNotification);
}
