#include "upload/KPLNewImagesUploadCustomWindowController.h"

#include "app/KPLDynamicControllListView.h"
#include "core/LocalizedStrings.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int kContainerWidth = 484;
constexpr int kContainerHeight = 174;

} // namespace

KPLNewImagesUploadCustomWindowController::KPLNewImagesUploadCustomWindowController(QObject *parent)
    : KPLNewImagesUploadBaseWindowController(parent)
{
}

void KPLNewImagesUploadCustomWindowController::buildForm(QFormLayout *form, QVBoxLayout *extra)
{
    QWidget *dialog = dialogWidget();
    auto *basic = new QGroupBox(dialog);
    basic->setObjectName(QStringLiteral("tranBasicInfo"));
    auto *basicForm = new QFormLayout(basic);
    m_tbName = addLineEdit(basicForm, QStringLiteral("tranName"), QStringLiteral("tbName"));
    m_tbApiURL = addLineEdit(basicForm, QStringLiteral("tranAPIURL"), QStringLiteral("tbApiURL"));
    m_tbPostFileName = addLineEdit(basicForm, QStringLiteral("tranPostFileName"), QStringLiteral("tbPostFileName"));
    m_tbResponseURLPath = addLineEdit(basicForm, QStringLiteral("tranResponseURLPath"), QStringLiteral("tbResponseURLPath"));
    m_tbResponsePrefix = addLineEdit(basicForm, QStringLiteral("tranResponseURLPrefix"), QStringLiteral("tbResponsePrefix"));
    form->addRow(basic);

    auto *rows = new QGroupBox(dialog);
    rows->setObjectName(QStringLiteral("tranPostHeaderBody"));
    auto *rowsLayout = new QVBoxLayout(rows);
    auto *buttons = new QHBoxLayout;
    auto *addHeader = new QPushButton(rows);
    addHeader->setObjectName(QStringLiteral("tranAddPostHeadFields"));
    auto *addBody = new QPushButton(rows);
    addBody->setObjectName(QStringLiteral("tranAddPostBodyFields"));
    buttons->addWidget(addHeader);
    buttons->addWidget(addBody);
    buttons->addStretch(1);
    rowsLayout->addLayout(buttons);
    m_svHeaderAndBody = new QScrollArea(rows);
    m_svHeaderAndBody->setObjectName(QStringLiteral("svHeaderAndBody"));
    m_svHeaderAndBody->setMinimumSize(kContainerWidth + 20, kContainerHeight);
    m_svHeaderAndBody->setWidgetResizable(false);
    rowsLayout->addWidget(m_svHeaderAndBody);
    extra->addWidget(rows);
    connect(addHeader, &QPushButton::clicked, this, [this, addHeader] { addPOSTHeaderDataAction(addHeader); });
    connect(addBody, &QPushButton::clicked, this, [this, addBody] { addPOSTBodyDataAction(addBody); });
}

void KPLNewImagesUploadCustomWindowController::translateUI()
{
    QWidget *dialog = dialogWidget();
    for (const char *outlet : {"tranName", "tranAPIURL", "tranPostFileName", "tranResponseURLPath", "tranResponseURLPrefix"}) {
        if (auto *label = dialog->findChild<QLabel *>(QLatin1String(outlet))) {
            label->setText(titleOf(QLatin1String(outlet)));
        }
    }
    for (const char *outlet : {"tranBasicInfo", "tranPostHeaderBody"}) {
        if (auto *box = dialog->findChild<QGroupBox *>(QLatin1String(outlet))) {
            box->setTitle(titleOf(QLatin1String(outlet)));
        }
    }
    for (const char *outlet : {"tranAddPostHeadFields", "tranAddPostBodyFields"}) {
        if (auto *button = dialog->findChild<QPushButton *>(QLatin1String(outlet))) {
            button->setText(titleOf(QLatin1String(outlet)));
        }
    }
    m_tbResponseURLPath->setPlaceholderText(titleOf(QStringLiteral("tranResponseURLTB")));
    m_tbResponsePrefix->setPlaceholderText(titleOf(QStringLiteral("tranResponseURLPreTB")));
}

void KPLNewImagesUploadCustomWindowController::fillForm(const KPLImagesUploadServiceItem &item)
{
    m_tbName->setText(item.name());
    m_tbApiURL->setText(item.apiURL());
    m_tbPostFileName->setText(item.fileDataName());
    m_tbResponseURLPath->setText(item.responseURLPath());
    m_tbResponsePrefix->setText(item.responsePrefix());
    setupHeaderAndBodyDataControllsWithServiceItem(item);
    m_svHeaderAndBody->verticalScrollBar()->setValue(0);
}

void KPLNewImagesUploadCustomWindowController::clearForm()
{
    for (QLineEdit *edit : {m_tbName, m_tbApiURL, m_tbPostFileName, m_tbResponseURLPath, m_tbResponsePrefix}) {
        edit->clear();
    }
    setupHeaderAndBodyDataControllsWithServiceItem(KPLImagesUploadServiceItem());
}

QList<KPLNewImagesUploadBaseWindowController::RequiredField> KPLNewImagesUploadCustomWindowController::requiredFields()
{
    return {
        {m_tbName, m_tbName->text(), QStringLiteral("Please fill Name!")},
        {m_tbApiURL, m_tbApiURL->text(), QStringLiteral("Please fill API URL!")},
        {m_tbPostFileName, m_tbPostFileName->text(), QStringLiteral("Please fill POST File Name!")},
        {m_tbResponseURLPath, m_tbResponseURLPath->text(), QStringLiteral("Please fill Response URL Path!")},
    };
}

void KPLNewImagesUploadCustomWindowController::writeForm(KPLImagesUploadServiceItem &item)
{
    item.setName(m_tbName->text());
    item.setApiURL(m_tbApiURL->text());
    item.setFileDataName(m_tbPostFileName->text());
    item.setResponseURLPath(m_tbResponseURLPath->text());
    item.setResponsePrefix(m_tbResponsePrefix->text().isNull() ? QStringLiteral("") : m_tbResponsePrefix->text());
    setupServiceItemChangedHeaderAndBodyValuesWithServiceItem(item);
}

// ---- Rows ----------------------------------------------------------------------------------------

void KPLNewImagesUploadCustomWindowController::addRowsOf(const KPLImagesUploadServiceItem::Pairs &pairs,
                                                         const QString &titleKey, bool header, int *y,
                                                         RowControls *controls)
{
    auto *label = new QLabel(KPLLocalizedString(titleKey), m_container);
    label->setGeometry(20, header ? 18 : *y + 8, 410, 22);
    label->show();
    *y = header ? 38 : *y + 28;
    for (int i = 0; i < pairs.size(); ++i) {
        auto *name = new QLineEdit(pairs[i].first, m_container);
        name->setObjectName(QStringLiteral("%1Name%2").arg(header ? QStringLiteral("header") : QStringLiteral("body")).arg(i));
        name->setGeometry(20, *y, 150, 22);
        auto *value = new QLineEdit(pairs[i].second, m_container);
        value->setObjectName(QStringLiteral("%1Value%2").arg(header ? QStringLiteral("header") : QStringLiteral("body")).arg(i));
        value->setGeometry(180, *y, 260, 22);
        auto *remove = new QPushButton(m_container);
        remove->setObjectName(QStringLiteral("%1Delete%2").arg(header ? QStringLiteral("header") : QStringLiteral("body")).arg(i));
        remove->setGeometry(448, *y, 22, 22);
        remove->setIcon(remove->style()->standardIcon(QStyle::SP_DialogDiscardButton));
        remove->setFlat(true);
        remove->setProperty("tag", i);
        remove->setToolTip(KPLLocalizedString(QStringLiteral("Delete")));
        connect(remove, &QPushButton::clicked, this, [this, remove, header] {
            header ? deleteHeaderDataAction(remove) : deleteBodyDataAction(remove);
        });
        name->show();
        value->show();
        remove->show();
        controls->append(qMakePair(name, value));
        *y += 28;
    }
}

void KPLNewImagesUploadCustomWindowController::setupHeaderAndBodyDataControllsWithServiceItem(const KPLImagesUploadServiceItem &item)
{
    const int origin = m_svHeaderAndBody->verticalScrollBar()->value();
    if (!m_container) {
        m_container = new KPLDynamicControllListView(QRect(0, 0, kContainerWidth, kContainerHeight));
        m_container->setObjectName(QStringLiteral("headerAndBodyControllContainer"));
        m_svHeaderAndBody->setWidget(m_container);
    }
    // The old rows go once their own signals have returned (a delete button removes its row).
    for (QWidget *child : m_container->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    m_postHeaderControlls.clear();
    m_postBodyControlls.clear();

    int y = 10;
    if (!item.headerData().isEmpty()) {
        addRowsOf(item.headerData(), QStringLiteral("POST Header Data"), true, &y, &m_postHeaderControlls);
    }
    if (!item.formData().isEmpty()) {
        addRowsOf(item.formData(), QStringLiteral("POST Body Data"), false, &y, &m_postBodyControlls);
    }
    m_container->setFrame(QRect(m_container->frame().topLeft(), QSize(kContainerWidth, y + 30)));
    m_svHeaderAndBody->verticalScrollBar()->setValue(origin);

    // Keyboard order: the response path, then each row's name and value, then back to the name.
    QWidget *previous = m_tbResponseURLPath;
    for (const RowControls *rows : {&m_postHeaderControlls, &m_postBodyControlls}) {
        for (const auto &[name, value] : *rows) {
            QWidget::setTabOrder(previous, name);
            QWidget::setTabOrder(name, value);
            previous = value;
        }
    }
    QWidget::setTabOrder(previous, m_tbName);
}

void KPLNewImagesUploadCustomWindowController::setupServiceItemChangedHeaderAndBodyValuesWithServiceItem(
    KPLImagesUploadServiceItem &item) const
{
    auto pairsOf = [](const RowControls &rows) {
        KPLImagesUploadServiceItem::Pairs pairs;
        for (const auto &[name, value] : rows) {
            pairs.append({name->text().isNull() ? QStringLiteral("") : name->text(),
                          value->text().isNull() ? QStringLiteral("") : value->text()});
        }
        return pairs;
    };
    item.setHeaderData(pairsOf(m_postHeaderControlls));
    item.setFormData(pairsOf(m_postBodyControlls));
}

void KPLNewImagesUploadCustomWindowController::addPOSTHeaderDataAction(QObject *)
{
    window();
    KPLImagesUploadServiceItem &target = *tempServiceItem();
    setupServiceItemChangedHeaderAndBodyValuesWithServiceItem(target);
    KPLImagesUploadServiceItem::Pairs pairs = target.headerData();
    pairs.append({QStringLiteral(""), QStringLiteral("")});
    target.setHeaderData(pairs);
    setupHeaderAndBodyDataControllsWithServiceItem(target);
}

void KPLNewImagesUploadCustomWindowController::addPOSTBodyDataAction(QObject *)
{
    window();
    KPLImagesUploadServiceItem &target = *tempServiceItem();
    setupServiceItemChangedHeaderAndBodyValuesWithServiceItem(target);
    KPLImagesUploadServiceItem::Pairs pairs = target.formData();
    pairs.append({QStringLiteral(""), QStringLiteral("")});
    target.setFormData(pairs);
    setupHeaderAndBodyDataControllsWithServiceItem(target);
}

void KPLNewImagesUploadCustomWindowController::deleteRow(bool header, int index)
{
    window();
    const RowControls &rows = header ? m_postHeaderControlls : m_postBodyControlls;
    if (index < 0 || index >= rows.size()) {
        return;
    }
    KPLImagesUploadServiceItem &target = *tempServiceItem();
    setupServiceItemChangedHeaderAndBodyValuesWithServiceItem(target);
    KPLImagesUploadServiceItem::Pairs pairs = header ? target.headerData() : target.formData();
    pairs.removeAt(index);
    header ? target.setHeaderData(pairs) : target.setFormData(pairs);
    setupHeaderAndBodyDataControllsWithServiceItem(target);
}

namespace {

int tagOf(QObject *sender)
{
    bool ok = false;
    const int tag = sender ? sender->property("tag").toInt(&ok) : -1;
    return ok ? tag : -1;
}

} // namespace

void KPLNewImagesUploadCustomWindowController::deleteHeaderDataAction(QObject *sender)
{
    deleteRow(true, tagOf(sender));
}

void KPLNewImagesUploadCustomWindowController::deleteBodyDataAction(QObject *sender)
{
    deleteRow(false, tagOf(sender));
}

void KPLNewImagesUploadCustomWindowController::deleteHeaderDataAtIndex(int index)
{
    deleteRow(true, index);
}

void KPLNewImagesUploadCustomWindowController::deleteBodyDataAtIndex(int index)
{
    deleteRow(false, index);
}
