#pragma once

#include "app/KPLBasePreferencesViewController.h"
#include "app/KPLShortcutRecorder.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <memory>

class KPLPreferencePopUpButton;
class KPLShortcutValidator;
class QCheckBox;
class QGroupBox;
class QLabel;
class QSpinBox;
struct Notification;

// The General preference pane: the editor and typing switches, the start-up mode, the daily quick
// note (on or off, the library category that receives the notes, how often a new note starts) and
// the two global shortcuts, library quick search and quick note.
//
// The shortcuts are stored through KPLHotKeyShortcutStore; whenever one is stored (by this pane or
// anyone else), and once when the view loads, the pane registers it again with the hot-key centre
// under "values.<key>": the quick search opens the quick-note object's global quick search, the
// quick note its `toggleQuickNotePopverAction:` (also while the daily quick note is off); without
// a quick-note object the quick search runs the delegate's `openQuickSearchUI:`. A refusal is
// logged and told as the status item tells its own.
// Recording pauses the centre. A shortcut needs Ctrl, Alt or Meta unless it is F1 to F20; one
// that a main-menu item or the centre reports taken is refused with a beep and a sheet.
// Main thread only.
class KPLGenernalPreferencesViewController : public KPLBasePreferencesViewController,
                                             public KPLShortcutRecorder::Delegate
{
    Q_OBJECT
public:
    explicit KPLGenernalPreferencesViewController(QObject *parent = nullptr);
    ~KPLGenernalPreferencesViewController() override;

    QString viewIdentifier() const override;
    QIcon toolbarItemImage() const override;
    QString toolbarItemLabel() const override;
    void viewDidAppear() override;

    // Settings the check boxes edit under other names.
    bool isOpenExternalModeOnLaunch();
    void setIsOpenExternalModeOnLaunch(bool value);
    bool isHideTabbarToolbarOnEditorOnly();
    void setIsHideTabbarToolbarOnEditorOnly(bool value);
    bool isEnableDailyQuickNote();
    void setIsEnableDailyQuickNote(bool value);

    void translateUI();
    // Fills the new-note period pop-up.
    void setupData();
    // Fills the category pop-up from the library's tree data (when that is ready).
    void setupQuickNoteStoreInMenu();
    // True while the category pop-up waits for the tree data.
    bool isQuickNoteStoreMenuPending() const { return m_storeInMenuPending; }

    Q_INVOKABLE void quickNoteCatChangeAction(QObject *sender = nullptr);
    Q_INVOKABLE void quickNoteNewNoteTypeChangeAction(QObject *sender = nullptr);

    // The selector the pane's hot key `identifier` runs; empty when the pane registered none.
    QString hotKeyAction(const QString &identifier) const { return m_hotKeyActions.value(identifier); }

    KPLPreferencePopUpButton *puDailyQuickNoteStoreIn() const { return m_puDailyQuickNoteStoreIn; }
    KPLPreferencePopUpButton *puDailyQuickNewNoteType() const { return m_puDailyQuickNewNoteType; }
    KPLShortcutRecorder *shortcutOpenLibrary() const { return m_shortcutOpenLibrary; }
    KPLShortcutRecorder *shortcutQuickNote() const { return m_shortcutQuickNote; }
    // Says where the quick note opens when the desktop shows no icon for it.
    QLabel *quickNoteNoTrayNote() const { return m_tranQuickNoteNoTrayNote; }

    // ---- KPLShortcutRecorder::Delegate ----
    bool shortcutRecorderShouldBeginRecording(KPLShortcutRecorder *recorder) override;
    void shortcutRecorderDidEndRecording(KPLShortcutRecorder *recorder) override;
    bool shortcutRecorderCanRecordShortcut(KPLShortcutRecorder *recorder, const KeyCombination &combination) override;
    bool shortcutRecorderShouldUnconditionallyAllowModifiers(KPLShortcutRecorder *recorder,
                                                             const KeyCombination &combination) override;

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    // The settings key a recorder edits ("libraryQuickSearch", "libraryQuickNote").
    QString keyOfRecorder(const KPLShortcutRecorder *recorder) const;
    KPLShortcutRecorder *recorderOfKey(const QString &key) const;
    // Registers the stored shortcut of `key` again (none when cleared).
    void installShortcut(const QString &key);
    void preferencesDidChange(const Notification &notification);
    // Shows the note that the quick note has no icon while the quick note is on and the desktop
    // has no notification area.
    void updateQuickNoteNoTrayNote();

    std::unique_ptr<KPLShortcutValidator> m_validator;
    QHash<QString, QString> m_hotKeyActions;
    int m_pausedByRecording = 0;
    bool m_storeInMenuPending = false;
    quint64 m_storeInMenuGeneration = 0;

    QCheckBox *m_tranShowLocalPictureInEditor = nullptr;
    QCheckBox *m_tranLocalPictureAsTumbnail = nullptr;
    QCheckBox *m_tranInsertSpacesInsteadOfTab = nullptr;
    QCheckBox *m_tranMakeLinkClickable = nullptr;
    QCheckBox *m_tranOpenExternalFirst = nullptr;
    QCheckBox *m_tranHideToolbarAndTabbarWhenEditorOnly = nullptr;
    QCheckBox *m_tranEnableAnimation = nullptr;
    QGroupBox *m_tranTyping = nullptr;
    QCheckBox *m_tranChangeCurrentLineBackgroundColor = nullptr;
    QLabel *m_tranTypewriterPercenNote = nullptr;
    QSpinBox *m_tfTypewriterPercent = nullptr;
    QGroupBox *m_tranQuickNoteBox = nullptr;
    QCheckBox *m_tranEnableQuickNote = nullptr;
    QLabel *m_tranQuickNoteStoreInNote = nullptr;
    KPLPreferencePopUpButton *m_puDailyQuickNoteStoreIn = nullptr;
    KPLPreferencePopUpButton *m_puDailyQuickNewNoteType = nullptr;
    QLabel *m_tranQuickNoteNoTrayNote = nullptr;
    QGroupBox *m_tranShortcutTitle = nullptr;
    QLabel *m_tranLibraryGlobalSearchShortcutNote = nullptr;
    QLabel *m_tranQuickNoteGlobalShortcutNote = nullptr;
    KPLShortcutRecorder *m_shortcutOpenLibrary = nullptr;
    KPLShortcutRecorder *m_shortcutQuickNote = nullptr;
};
