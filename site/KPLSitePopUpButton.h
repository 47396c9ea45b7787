#pragma once

#include <QComboBox>

// A pop-up button that tells when its menu closes (the site chooser of the Extension pane acts on
// the item last highlighted then).
class KPLSitePopUpButton : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void hidePopup() override;

Q_SIGNALS:
    void menuDidClose();
};
