#include "app/KPLStandInPreferencesViewController.h"

KPLStandInPreferencesViewController::KPLStandInPreferencesViewController(const QString &identifier,
                                                                         const QString &label, const QIcon &image,
                                                                         QObject *parent)
    : KPLBasePreferencesViewController(parent), m_identifier(identifier), m_label(label), m_image(image)
{
}

QWidget *KPLStandInPreferencesViewController::loadView()
{
    auto *view = new QWidget;
    view->setMinimumSize(560, 360);
    return view;
}
