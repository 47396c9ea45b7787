#include "editor/KPLMDTextViewKeyHook.h"

#include "editor/Autocomplete.h"
#include "editor/KPLPictrueTextAttachment.h"

#include "core/MyPreferences.h"

bool KPLMDTextViewKeyHook::textViewDoCommandBySelector(KPLMDTextView *textView, const QString &selector)
{
    if (selector == QLatin1String("insertTab:")) {
        return !textViewShouldInsertTab(textView);
    }
    if (selector == QLatin1String("insertNewline:")) {
        return !textViewShouldInsertNewline(textView);
    }
    if (selector == QLatin1String("deleteBackward:")) {
        return !textViewShouldDeleteBackward(textView);
    }
    return false;
}

bool KPLMDTextViewKeyHook::textViewShouldDeleteBackward(KPLMDTextView *textView)
{
    const TextRange selection = textView->selectedRange();
    if (MyPreferences::sharedInstance()->isSpaceInsteadTabs() && selection.length == 0
        && Autocomplete::unindentForSpacesBefore(textView, selection.location)) {
        return false;
    }
    // Backspace right after an inline image (or over a short selection holding one) removes the
    // image's Markdown and its character together.
    if (selection.length <= 3 && selection.location >= 5) {
        const TextRange scan = selection.length == 0 ? TextRange{selection.location - 1, 1} : selection;
        for (int i = scan.location; i < scan.end(); ++i) {
            if (KPLPictrueTextAttachment::at(textView->textStorage(), i)) {
                textView->removeInlineImageAt(i, false);
                return false;
            }
        }
    }
    return true;
}

bool KPLMDTextViewKeyHook::textViewShouldInsertTab(KPLMDTextView *textView)
{
    const TextRange selection = textView->selectedRange();
    const KPLListItemType type = textView->currentLineListItemTypeWithRange(selection);
    if (selection.length == 0 && type != KPLListItemTypeOrdered && type != KPLListItemTypeUnordered) {
        if (MyPreferences::sharedInstance()->isSpaceInsteadTabs()) {
            Autocomplete::insertSpacesForTab(textView);
            return false;
        }
        return true;
    }
    textView->indent(nullptr);
    return false;
}

bool KPLMDTextViewKeyHook::textViewShouldInsertNewline(KPLMDTextView *textView)
{
    if (textView->completeNextListItem(true)) {
        return false;
    }
    if (textView->completeNextBlockquoteLine()) {
        return false;
    }
    return !textView->completeNextIndentedLine();
}
