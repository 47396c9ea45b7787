#pragma once

// The "tag" of every ButtonClicked notification that the export, upload and publish sheets and
// the account dialogs post: which button ended them.
enum KPLDialogButtonTag : int {
    KPLDialogButtonTagCancel = 11,
    KPLDialogButtonTagConfirm = 12,
};
