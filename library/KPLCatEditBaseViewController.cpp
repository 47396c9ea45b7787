#include "KPLCatEditBaseViewController.h"

#include "KPLEditorViewController.h"

#include "app/AppDelegate.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

KPLCatEditBaseViewController::KPLCatEditBaseViewController(QObject *parent) : QObject(parent) {}

KPLCatEditBaseViewController::~KPLCatEditBaseViewController()
{
    if (m_popover) {
        m_popover->removeEventFilter(this);
        delete m_popover;
    }
    if (m_view && !m_view->parentWidget()) {
        delete m_view;
    }
}

void KPLCatEditBaseViewController::setCatData(const KPLCatTreeItemPtr &item)
{
    if (item && item != m_catData) {
        m_catData = item;
        AppDelegate *delegate = appDelegate();
        m_dbManager = delegate && m_winCtl ? delegate->libraryModeDBManagerByURL(m_winCtl->libraryURL()) : nullptr;
    }
    if (isViewLoaded()) {
        setupData();
    }
}

void KPLCatEditBaseViewController::viewDidLoad()
{
    translateUI();
    setupData();
}

QLineEdit *KPLCatEditBaseViewController::addNameRow(QWidget *view, QGridLayout *grid, int row, QLabel **label)
{
    *label = new QLabel(view);
    (*label)->setObjectName(QStringLiteral("tranName"));
    auto *field = new QLineEdit(view);
    field->setObjectName(QStringLiteral("tbName"));
    field->setMinimumWidth(200);
    closePopoverOnReturn(field);
    grid->addWidget(*label, row, 0);
    grid->addWidget(field, row, 1);
    return field;
}

void KPLCatEditBaseViewController::saveCatRecordWithName(KPLDBCat &record, const QString &name)
{
    const bool nameChanged = name != record.name();
    record.setName(name);
    m_dbManager->saveItemDBCat(record);
    if (m_catData) {
        m_catData->setName(record.name());
    }
    if (nameChanged) {
        NotificationCenter::defaultCenter().post(kKPLLibraryCategoryItemDidChangedNotification, nullptr,
                                                 {{QStringLiteral("uuid"), record.uuid()}});
    }
}

AppDelegate *KPLCatEditBaseViewController::appDelegate() const
{
    return AppDelegate::sharedDelegate();
}

std::optional<KPLDBCat> KPLCatEditBaseViewController::catRecord() const
{
    return m_catData && m_dbManager ? m_dbManager->itemDBCatWithUUID(m_catData->uuid()) : std::nullopt;
}

QWidget *KPLCatEditBaseViewController::view()
{
    if (!m_view) {
        m_view = loadView();
        viewDidLoad();
    }
    return m_view;
}

QWidget *KPLCatEditBaseViewController::popover()
{
    if (!m_popover) {
        auto *frame = new QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        frame->setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->addWidget(view());
        frame->installEventFilter(this);
        m_popover = frame;
    }
    return m_popover;
}

void KPLCatEditBaseViewController::showPopover(const QRect &anchor)
{
    QWidget *pop = popover();
    pop->adjustSize();
    pop->move(anchor.left(), anchor.bottom() + 1);
    pop->show();
}

void KPLCatEditBaseViewController::closePopover()
{
    if (m_popover && m_popover->isVisible()) {
        m_popover->hide(); // the hide event runs the close hooks
    } else {
        popoverDidClose();
    }
}

bool KPLCatEditBaseViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popover && event->type() == QEvent::Hide) {
        popoverDidClose();
    }
    return QObject::eventFilter(watched, event);
}

void KPLCatEditBaseViewController::dismissPopoverWithoutClosing()
{
    if (m_popover && m_popover->isVisible()) {
        m_isDismissing = true;
        m_popover->hide();
        m_isDismissing = false;
    }
}

void KPLCatEditBaseViewController::popoverDidClose()
{
    if (m_isDismissing) {
        return;
    }
    emit popoverWillClose();
    viewWillClose();
    viewDidClose();
}

void KPLCatEditBaseViewController::closePopoverOnReturn(QLineEdit *field)
{
    connect(field, &QLineEdit::returnPressed, this, &KPLCatEditBaseViewController::closePopover);
}

QList<KPLCatEditBaseViewController::DateFormat> KPLCatEditBaseViewController::dateFormatArray()
{
    return {
        {QStringLiteral("2014/10/24"), QStringLiteral("yyyy/M/d")},
        {QStringLiteral("2014/10/24 10:24 AM"), QStringLiteral("yyyy/M/d H:m aa")},
        {QStringLiteral("10/24/2014"), QStringLiteral("M/d/yyyy")},
        {QStringLiteral("10/24/2014 10:24 AM"), QStringLiteral("M/d/yyyy H:m aa")},
        {QStringLiteral("10/24"), QStringLiteral("M/d")},
        {QStringLiteral("10/24 10:24 AM"), QStringLiteral("M/d H:m aa")},
    };
}

QString KPLCatEditBaseViewController::dateFormatTitleByValue(const QString &value)
{
    for (const DateFormat &format : dateFormatArray()) {
        if (format.second == value) {
            return format.first;
        }
    }
    return {};
}

QString KPLCatEditBaseViewController::dateFormatValueByTitle(const QString &title)
{
    for (const DateFormat &format : dateFormatArray()) {
        if (format.first == title) {
            return format.second;
        }
    }
    return {};
}

QString KPLCatEditBaseViewController::fullBuildPath(const QString &relative) const
{
    AppDelegate *delegate = appDelegate();
    if (!delegate) {
        return {};
    }
    const QString base = delegate->libraryModeBuildSiteURLByLibURL(m_winCtl ? m_winCtl->libraryURL() : QUrl()).toLocalFile();
    if (relative.isEmpty() || base.isEmpty()) {
        return base;
    }
    return QDir::cleanPath(base + QLatin1Char('/') + relative);
}

QUrl KPLCatEditBaseViewController::fullBuildURL(const QString &relative) const
{
    const QString path = fullBuildPath(relative);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path + QLatin1Char('/'));
}

QString KPLCatEditBaseViewController::fullSkinPath() const
{
    AppDelegate *delegate = appDelegate();
    return delegate ? delegate->applicationThemesDirectorySiteThemes().toLocalFile() : QString();
}

QList<quint64> KPLCatEditBaseViewController::listOrderTypesSorted()
{
    return KPLDBCat::listOrderTypesSorted();
}

QMap<quint64, QString> KPLCatEditBaseViewController::dicListOrderTypeTagNameMaps()
{
    return KPLDBCat::dicListOrderTypeTagNameMaps();
}
