#include "app/KPLBasePreferencesViewController.h"

#include "app/AppDelegatePointer.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"

#include <QApplication>
#include <QStyle>

KPLBasePreferencesViewController::KPLBasePreferencesViewController(QObject *parent) : QObject(parent) {}

KPLBasePreferencesViewController::~KPLBasePreferencesViewController()
{
    // The view has no parent of ours until the window takes it; one still without a parent goes
    // with the pane.
    if (m_view && !m_view->parentWidget()) {
        delete m_view;
    }
}

MyPreferences *KPLBasePreferencesViewController::prfs()
{
    if (!m_prfs) {
        m_prfs = MyPreferences::sharedInstance();
    }
    return m_prfs;
}

AppDelegate *KPLBasePreferencesViewController::appDelegate() const
{
    return AppDelegatePointer::runningApplication();
}

QString KPLBasePreferencesViewController::viewIdentifier() const
{
    return QStringLiteral("GeneralPreferences");
}

QIcon KPLBasePreferencesViewController::toolbarItemImage() const
{
    return QIcon::fromTheme(QStringLiteral("preferences-system"),
                            QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
}

QString KPLBasePreferencesViewController::toolbarItemLabel() const
{
    return KPLLocalizedString(QStringLiteral("General"));
}

QWidget *KPLBasePreferencesViewController::view()
{
    if (!m_view) {
        m_view = loadView();
        viewDidLoad();
    }
    return m_view;
}

QWidget *KPLBasePreferencesViewController::loadView()
{
    return new QWidget;
}
