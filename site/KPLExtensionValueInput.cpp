#include "site/KPLExtensionValueInput.h"

#include <QSignalBlocker>

KPLExtensionValueInput::KPLExtensionValueInput(const QString &variableName, QWidget *parent)
    : QPlainTextEdit(parent), m_variableName(variableName)
{
    setObjectName(variableName);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
}

void KPLExtensionValueInput::setTextQuietly(const QString &text)
{
    const QSignalBlocker blocker(this);
    setPlainText(text);
}
