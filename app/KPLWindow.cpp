#include "app/KPLWindow.h"

KPLWindow::KPLWindow(QWidget *parent, Qt::WindowFlags flags) : QMainWindow(parent, flags)
{
    setMinimumSize(kMinimumWidth, kMinimumHeight);
}

KPLWindow::~KPLWindow()
{
    emit aboutToBeDestroyed();
}

bool KPLWindow::hasStandardWindowButton(int kind)
{
    return kind != DocumentIconButton && kind != DocumentVersionsButton;
}
