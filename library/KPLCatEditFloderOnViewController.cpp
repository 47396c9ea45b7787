#include "library/KPLCatEditFloderOnViewController.h"

#include "editor/KPLEditorViewController.h"

#include "core/LocalizedStrings.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "platform/NotificationCenter.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

KPLCatEditFloderOnViewController::KPLCatEditFloderOnViewController(QObject *parent)
    : KPLCatEditBaseViewController(parent)
{
}

KPLCatEditFloderOnViewController::~KPLCatEditFloderOnViewController() = default;

QWidget *KPLCatEditFloderOnViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("KPLCatEditFloderOnViewController"));
    auto *grid = new QGridLayout(view);
    auto field = [&](const char *name) {
        auto *f = new QLineEdit(view);
        f->setObjectName(QLatin1String(name));
        f->setMinimumWidth(200);
        closePopoverOnReturn(f);
        return f;
    };
    auto label = [&](const char *name) {
        auto *l = new QLabel(view);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    m_tbName = addNameRow(view, grid, 0, &m_tranName);
    m_tranHtmlFileName = label("tranHtmlFileName");
    m_tbDocName = field("tbDocName");
    m_lbMsg = label("lbMsg");
    grid->addWidget(m_tranHtmlFileName, 1, 0);
    grid->addWidget(m_tbDocName, 1, 1);
    grid->addWidget(m_lbMsg, 2, 1);
    return view;
}

void KPLCatEditFloderOnViewController::viewDidLoad()
{
    KPLCatEditBaseViewController::viewDidLoad();
    // Typing (not filling the field from the store) checks the name.
    connect(m_tbDocName, &QLineEdit::textEdited, this, [this] { checkDocNameIsExist(); });
    checkDocNameIsExist();
}

void KPLCatEditFloderOnViewController::translateUI()
{
    m_tranName->setText(KPLLocalizedString(QStringLiteral("CatEdit/tranName")));
    m_tranHtmlFileName->setText(KPLLocalizedString(QStringLiteral("CatEdit/tranHtmlFileName")));
}

void KPLCatEditFloderOnViewController::setCatData(const KPLCatTreeItemPtr &item)
{
    KPLCatEditBaseViewController::setCatData(item);
    checkDocNameIsExist();
}

void KPLCatEditFloderOnViewController::setupData()
{
    if (const std::optional<KPLDBCat> record = catRecord()) {
        m_tbName->setText(record->name());
        m_tbDocName->setText(record->docName());
    }
}

void KPLCatEditFloderOnViewController::checkDocNameIsExist()
{
    if (!m_lbMsg) {
        return;
    }
    const KPLCatTreeItemPtr item = catData();
    const QString name = m_tbDocName->text();
    if (name.isEmpty() || !item || !dbManager()) {
        m_lbMsg->clear();
        return;
    }
    if (std::optional<KPLDBCat> record = dbManager()->itemDBCatWithUUID(item->uuid())) {
        record->setDocName(name);
        dbManager()->saveItemDBCat(*record);
    }
    m_lbMsg->setText(dbManager()->checkDBCatDocNameIsExist(name, item->uuid())
                         ? KPLLocalizedString(QStringLiteral("This HTML file name is existed!"))
                         : QString());
}

void KPLCatEditFloderOnViewController::viewWillClose()
{
    std::optional<KPLDBCat> record = catRecord();
    if (!record || !m_tbName) {
        return;
    }
    record->setDocName(m_tbDocName->text());
    saveCatRecordWithName(*record, m_tbName->text());
}
