#pragma once

#include <QPlainTextEdit>

// The input box of one extension field value: plain text wrapped at any character, the field's
// example text as placeholder, Tab moving on to the next input.
class KPLExtensionValueInput : public QPlainTextEdit
{
    Q_OBJECT
public:
    KPLExtensionValueInput(const QString &variableName, QWidget *parent = nullptr);

    QString variableName() const { return m_variableName; }
    // Replaces the text without announcing a change.
    void setTextQuietly(const QString &text);

private:
    QString m_variableName;
};
