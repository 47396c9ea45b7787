#pragma once

#include <QFont>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class HGMarkdownHighlighter;
class KPLEditorTextGeometry;
class KPLMDTextView;
class KPLMDTextViewKeyHook;
class KPLTextCheckingController;
class QObject;
class StorageLocations;

// What the two Markdown editors (a document's editor pane and the quick note) share about their
// text view: its standard set-up and key hook, the highlighter made from the editor settings, the
// editor theme, the whole-text passes, the inline math preview and the live editor settings both
// follow. Each editor owns one beside its text view and geometry, and keeps the shared settings
// snapshot in its own (`Settings`); the editor's own whole-text pass and math preview check are
// handed in, as the two decide differently when there is a text to highlight and where the preview
// goes.
class KPLEditorTextSupport
{
public:
    // The editor settings both editors follow, as last applied.
    struct Settings {
        QFont editorFont;
        QString editorThemeName, darkEditorThemeName;
        qint64 editorLineSpacing = 0;
        bool isEnableMath = false, isShowLocalPictrueInEditor = false, isMakeLinkClickable = false;
        bool isDarkMode = false, isDisableMathJaxPreviewInEditor = false, changeCurrentLineBGColorState = false;
    };
    // The editor theme as applied: its name, whether it came from the user's folder and whether
    // its file could be read.
    struct Theme {
        QString name;
        bool isUser = false;
        bool isLoaded = false;
    };

    // `parseAll`: the editor's whole-text pass; `checkMath`: its math preview check.
    KPLEditorTextSupport(KPLMDTextView *textView, KPLEditorTextGeometry *geometry, Settings &prfs,
                         std::function<void()> parseAll, std::function<void()> checkMath);
    ~KPLEditorTextSupport();

    // The editor font setting, or the system font at 16 px.
    static QFont currentEditorFont();
    // No frame, no horizontal scroll bar, undo, and the spelling and grammar settings.
    static void setupTextView(KPLMDTextView *textView);
    // Reads the shared settings; the disabled inline math preview starts off.
    static void takeSettings(Settings &prfs);
    // Math the inline preview shows: $$...$$, $...$ or \\[...\\] (a chart block is not).
    static bool isMathPreviewSource(const QString &source);

    // Gives the text view the editing keys (Tab, Return, Backspace as in an editor pane).
    void installKeyHook();
    // A highlighter on the text view with the font, link and math settings (not yet active), and
    // the checking of spelling and substitutions that works from its elements (in front of the key
    // hook).
    HGMarkdownHighlighter *makeHighlighter(QObject *parent);
    HGMarkdownHighlighter *highlighter() const { return m_highlighter; }
    KPLTextCheckingController *textChecking() const { return m_textChecking.get(); }
    // Connected for `owner`, while both it and this live: a moved selection moves the current-line
    // band and checks the math preview, as does every painted range. Call after `makeHighlighter`.
    void observeSelection(QObject *owner);

    // ---- Theme ----
    // Clears the view's colours and the highlighter's styles to the plain text ones.
    void clearTextViewHighlighterStyle();
    // Applies the editor theme `theme` (the bundled solarized-light when it has no file in
    // `storage`'s theme folders, or without `storage`); the theme's errors reach `errorHandler`.
    Theme applyTheme(const QString &theme, StorageLocations *storage,
                     const std::function<void(const QStringList &)> &errorHandler);

    // ---- Highlighting ----
    // The whole text of `length` characters, a long one in its visible range only.
    void highlightText(qsizetype length);
    // Shows the inline preview under the math at the caret, `lineOffset` below the line's rect;
    // hides it when the caret left the math or the preview is off.
    void checkIsShowMathChartPreview(double lineOffset);

    // ---- Live settings ----
    // Applies the editor font `font` to the highlighter and the view.
    void applyEditorFont(const QFont &font);
    // Applies the changed ones of the current-line band, line spacing, local pictures, math,
    // clickable links and the inline math preview; the theme, font and appearance are the
    // editor's own. True when math was switched.
    bool applySettingsChanges();

private:
    KPLMDTextView *m_textView;
    KPLEditorTextGeometry *m_geometry;
    Settings &m_prfs;
    std::function<void()> m_parseAll;
    std::function<void()> m_checkMath;
    HGMarkdownHighlighter *m_highlighter = nullptr;
    std::unique_ptr<KPLMDTextViewKeyHook> m_keyHook;
    // After the key hook: it hands keys on to the hook, so it goes first.
    std::unique_ptr<KPLTextCheckingController> m_textChecking;
    // The view's selectionDidChange and the highlighter's passPainted, cut when this goes.
    QMetaObject::Connection m_selectionConnection;
    QMetaObject::Connection m_passConnection;
};
