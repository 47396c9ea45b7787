#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class LITabControl;
class QLineEdit;

// The questions the tab bar's in-place title editor asks while a title is edited. The bar passes
// them on with itself as the control; an operation left at its default (no answer) gets the bar's
// own answer, given beside each. Main thread only.
class LITabDelegate
{
public:
    virtual ~LITabDelegate() = default;

    // Before the first change of the title; false refuses the change. Default true.
    virtual std::optional<bool> controlTextShouldBeginEditing(LITabControl *control, QLineEdit *fieldEditor)
    {
        return std::nullopt;
    }
    // Before the edit ends; false keeps the editor open. Default true.
    virtual std::optional<bool> controlTextShouldEndEditing(LITabControl *control, QLineEdit *fieldEditor)
    {
        return std::nullopt;
    }
    // Whether the edited text may become the title when the edit ends; false keeps the editor open.
    // Default true.
    virtual std::optional<bool> controlIsValidObject(LITabControl *control, const QVariant &object)
    {
        return std::nullopt;
    }
    // A key command in the editor ("insertNewline:", "insertTab:", "insertBacktab:",
    // "cancelOperation:"); true means the delegate handled it and the editor does nothing more.
    // Default false.
    virtual std::optional<bool> controlDoCommandBySelector(LITabControl *control, QLineEdit *fieldEditor,
                                                           const QString &selector)
    {
        return std::nullopt;
    }
};
