#pragma once

#include "app/KPLBasePreferencesViewController.h"

// A preference pane that holds the place of one not built yet: it has the pane's identity (so
// the window's toolbar and the openers' indexes are as they will be) and an empty view.
class KPLStandInPreferencesViewController : public KPLBasePreferencesViewController
{
    Q_OBJECT
public:
    KPLStandInPreferencesViewController(const QString &identifier, const QString &label, const QIcon &image,
                                        QObject *parent = nullptr);

    QString viewIdentifier() const override { return m_identifier; }
    QIcon toolbarItemImage() const override { return m_image; }
    QString toolbarItemLabel() const override { return m_label; }

protected:
    QWidget *loadView() override;

private:
    QString m_identifier;
    QString m_label;
    QIcon m_image;
};
