#pragma once

// The tag the export, upload and publish sheets and the account dialogs end with (their
// buttonClicked signals): which button ended them.
enum KPLDialogButtonTag : int {
    KPLDialogButtonTagCancel = 11,
    KPLDialogButtonTagConfirm = 12,
};
