#pragma once

#include "app/KPLBasePreferencesViewController.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class KPLPreferenceBinding;
class KPLPreferencePopUpButton;
class QCheckBox;
class QFontDialog;

// The "Themes" preference pane: the editor font (family, size, the font panel), line spacing,
// text insets, maximum line width and first-line indent with a reset; the editor themes of light
// and dark mode; the preview style sheet; the date format of document lists; the render options
// and the math font.
//
// Every control is named by its outlet (`puThemesListDark`, `tranEnableTOC`; the spin boxes by the
// key they edit, `editorLineSpacing`) and each control with an action carries the action's name in
// the dynamic property "action"; every action is an invokable method taking the sender, so a
// developer tool reaches them by name. Bound controls follow their settings while the pane is
// open (see KPLPreferenceBinding).
//
// The pane writes no theme file: Edit opens the folder in the file manager, Reload re-reads it.
// Main thread only.
class KPLThemesPreferencesViewController : public KPLBasePreferencesViewController
{
    Q_OBJECT
public:
    struct DateFormat {
        QString title;  // a fixed sample, not today's date
        QString format; // stored in documentListDateformat
    };

    explicit KPLThemesPreferencesViewController(QObject *parent = nullptr);
    ~KPLThemesPreferencesViewController() override;

    QString viewIdentifier() const override;
    QIcon toolbarItemImage() const override;
    QString toolbarItemLabel() const override;

    static QStringList defaultFontNameLists();
    static QStringList defaultLaTeXFontNameLists();
    // "12" to "35".
    static QStringList fontSizeTitles();

    const QList<DateFormat> &dateFormatArray() const { return m_dateFormatArray; }
    // The title of the first pair with this format / the format of the first pair with this title;
    // empty when none.
    QString dateFormatTitleByValue(const QString &format) const;
    QString dateFormatValueByTitle(const QString &title) const;

    // The size of the editor font (16 when there is none). Writing changes only the size: the
    // stored family stays, installed or not.
    double fontSizeSetting();
    void setFontSizeSetting(double size);
    bool isEnableCodeBlockLineNumber();
    void setIsEnableCodeBlockLineNumber(bool on);

    // Rebuild one list each.
    void populateStylesPopUpButton();
    void populatePreviewCSSPopUpButton();
    void setupDateFormatList();
    void setupFontDataUI();
    void setupFontNameLists();
    void setupLaTeXFontNameLists();
    void translateUI();

    // A control of the view by its outlet name; null when the view has none of that name.
    template <class T = QWidget>
    T *outlet(const QString &name)
    {
        return view()->findChild<T *>(name);
    }

    // ---- The font panel: a non-native font dialog, opened window-modal with open() ----
    QFontDialog *fontPanel();
    // Shows the font panel with the editor font.
    void orderFrontFontPanel();
    Q_INVOKABLE int fontPanelShownCount() const { return m_fontPanelShown; }
    // What the font panel does when the user picks `font` in it (tests and tools answer the panel
    // through this, by name too).
    Q_INVOKABLE void fontPanelReportsFont(const QFont &font);

    // ---- Actions (the sender is the control; null means the pane's own control) ----
    Q_INVOKABLE void changeFont(QObject *sender);
    Q_INVOKABLE void fontNameListChange(QObject *sender);
    Q_INVOKABLE void changeFontSizeAction(QObject *sender);
    Q_INVOKABLE void resetEditorSettingData(QObject *sender);
    Q_INVOKABLE void themesChange(QObject *sender);
    Q_INVOKABLE void themesChangeDark(QObject *sender);
    Q_INVOKABLE void openThemesInFinder(QObject *sender);
    Q_INVOKABLE void reloadThemesList(QObject *sender);
    Q_INVOKABLE void previewCSSChange(QObject *sender);
    Q_INVOKABLE void openPreviewCSSInFinder(QObject *sender);
    Q_INVOKABLE void reloadPreviewCSS(QObject *sender);
    Q_INVOKABLE void openSystemDefaultCSSFiles(QObject *sender);
    Q_INVOKABLE void listDateFormatChange(QObject *sender);
    Q_INVOKABLE void checkboxTranslateNewlinesToBR(QObject *sender);
    Q_INVOKABLE void checkboxIsEnableMath(QObject *sender);
    Q_INVOKABLE void checkboxIsEnableTOC(QObject *sender);
    Q_INVOKABLE void checkboxIsSmartypants(QObject *sender);
    Q_INVOKABLE void laTeXFontNameChange(QObject *sender);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    void bindControls();
    void refreshBinding(QWidget *control);
    bool openFolder(const QString &path);
    QString storedFontFamily();
    void storeFont(const QString &family, double size);
    void applyFontPanelFont(const QFont &font);
    KPLPreferencePopUpButton *popUp(QObject *sender, const char *outletName);
    QCheckBox *checkBox(QObject *sender, const char *outletName);

    QList<DateFormat> m_dateFormatArray;
    QPointer<QFontDialog> m_fontPanel;
    int m_fontPanelShown = 0;
};
