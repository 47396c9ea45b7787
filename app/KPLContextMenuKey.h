#pragma once

#include <QObject>

// Shift+F10 opens the context menu of the control that has the keys, as the Menu key does: the
// control gets a keyboard context-menu request at its caret or current row (the middle of the
// control when it has neither). Watches the running application's keys from now on; lives with
// `parent`.
class KPLContextMenuKey : public QObject
{
    Q_OBJECT
public:
    explicit KPLContextMenuKey(QObject *parent = nullptr);
    ~KPLContextMenuKey() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
