#include "KPLStandInPreferencesViewController.h"

#include "core/LocalizedStrings.h"

#include <QApplication>
#include <QStyle>

KPLStandInPreferencesViewController::KPLStandInPreferencesViewController(const QString &identifier,
                                                                         const QString &label, const QIcon &image,
                                                                         QObject *parent)
    : KPLBasePreferencesViewController(parent), m_identifier(identifier), m_label(label), m_image(image)
{
}

KPLStandInPreferencesViewController *KPLStandInPreferencesViewController::makeBackup(QObject *parent)
{
    return new KPLStandInPreferencesViewController(
        QStringLiteral("BackupPreferences"), KPLLocalizedString(QStringLiteral("Library & Backup")),
        QIcon::fromTheme(QStringLiteral("drive-harddisk"), QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon)),
        parent);
}

QWidget *KPLStandInPreferencesViewController::loadView()
{
    auto *view = new QWidget;
    view->setMinimumSize(560, 360);
    return view;
}
