#pragma once

#include "editor/KPLMDTextView.h"

// What Return, Tab and Backspace do in a Markdown text view before the view acts: lists, quotes
// and indentation go on on Return; Tab indents list lines and selections, and types spaces up to
// the next stop when spaces stand in for tabs; Backspace removes indentation spaces a step at a
// time. The editor pane and the quick note install one as their text view's delegate.
//
// Each key it handles is one undo step, and the view's own handling of the key is skipped.
class KPLMDTextViewKeyHook : public KPLMDTextViewDelegate
{
public:
    // Routes "insertNewline:", "insertTab:" and "deleteBackward:" to the three hooks below; true
    // when the hook handled the key. Other commands are left to the view.
    bool textViewDoCommandBySelector(KPLMDTextView *textView, const QString &selector) override;

    // True lets the view delete as usual; false: the hook handled Backspace.
    virtual bool textViewShouldDeleteBackward(KPLMDTextView *textView);
    // True lets the view type a tab; false: the hook handled Tab.
    virtual bool textViewShouldInsertTab(KPLMDTextView *textView);
    // True lets the view insert a line break; false: the hook handled Return.
    virtual bool textViewShouldInsertNewline(KPLMDTextView *textView);
};
