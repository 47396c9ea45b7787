#include "app/KPLGenernalPreferencesViewController.h"

#include "app/AppDelegate.h"
#include "app/DynamicMenus.h"
#include "app/KPLHotKeyFailureNotice.h"
#include "app/KPLHotKeyShortcutStore.h"
#include "app/KPLMainMenu.h"
#include "app/KPLPreferenceBinding.h"
#include "app/KPLPreferencePopUpButton.h"
#include "app/KPLQuickNoteStatusItem.h"
#include "app/KPLShortcutValidator.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLLibraryTypes.h"
#include "platform/ActionDispatcher.h"
#include "platform/HotKeyCenter.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemBeep.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString kPrefix = QStringLiteral("Preferences/General/");

// The top items that may receive quick notes: site and general categories and the Inbox.
bool receivesQuickNotes(qint64 catType)
{
    return catType == KPLCatTypeSite || catType == KPLCatTypeGeneral || catType == KPLCatTypeInbox;
}

template <typename T> T *named(T *widget, const QString &outlet)
{
    widget->setObjectName(outlet);
    return widget;
}

} // namespace

KPLGenernalPreferencesViewController::KPLGenernalPreferencesViewController(QObject *parent)
    : KPLBasePreferencesViewController(parent)
{
}

KPLGenernalPreferencesViewController::~KPLGenernalPreferencesViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // A recording cut short by the pane's end leaves the centre running.
    while (m_pausedByRecording > 0) {
        --m_pausedByRecording;
        HotKeyCenter::shared()->resume();
    }
    for (KPLShortcutRecorder *recorder : {m_shortcutOpenLibrary, m_shortcutQuickNote}) {
        if (recorder) {
            recorder->setDelegate(nullptr);
        }
    }
}

QString KPLGenernalPreferencesViewController::viewIdentifier() const
{
    return QStringLiteral("GeneralPreferences");
}

QIcon KPLGenernalPreferencesViewController::toolbarItemImage() const
{
    return KPLBasePreferencesViewController::toolbarItemImage();
}

QString KPLGenernalPreferencesViewController::toolbarItemLabel() const
{
    return KPLLocalizedString(QStringLiteral("General"));
}

// ---- Settings behind the check boxes ----

bool KPLGenernalPreferencesViewController::isOpenExternalModeOnLaunch()
{
    return prfs()->isLauchExternalModeFirst();
}

void KPLGenernalPreferencesViewController::setIsOpenExternalModeOnLaunch(bool value)
{
    prfs()->setIsLauchExternalModeFirst(value);
}

bool KPLGenernalPreferencesViewController::isHideTabbarToolbarOnEditorOnly()
{
    return prfs()->isHideTabbarToolbarOnEditorOnly();
}

void KPLGenernalPreferencesViewController::setIsHideTabbarToolbarOnEditorOnly(bool value)
{
    prfs()->setIsHideTabbarToolbarOnEditorOnly(value);
}

bool KPLGenernalPreferencesViewController::isEnableDailyQuickNote()
{
    return prfs()->isEnableDailyQuickNote();
}

void KPLGenernalPreferencesViewController::setIsEnableDailyQuickNote(bool value)
{
    prfs()->setIsEnableDailyQuickNote(value);
}

// ---- View ----

QWidget *KPLGenernalPreferencesViewController::loadView()
{
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(6);

    m_tranShowLocalPictureInEditor = named(new QCheckBox(view), QStringLiteral("tranShowLocalPictureInEditor"));
    m_tranLocalPictureAsTumbnail = named(new QCheckBox(view), QStringLiteral("tranLocalPictureAsTumbnail"));
    m_tranInsertSpacesInsteadOfTab = named(new QCheckBox(view), QStringLiteral("tranInsertSpacesInsteadOfTab"));
    m_tranMakeLinkClickable = named(new QCheckBox(view), QStringLiteral("tranMakeLinkClickable"));
    m_tranOpenExternalFirst = named(new QCheckBox(view), QStringLiteral("tranOpenExternalFirst"));
    m_tranHideToolbarAndTabbarWhenEditorOnly =
        named(new QCheckBox(view), QStringLiteral("tranHideToolbarAndTabbarWhenEditorOnly"));
    m_tranEnableAnimation = named(new QCheckBox(view), QStringLiteral("tranEnableAnimation"));
    column->addWidget(m_tranShowLocalPictureInEditor);
    auto *thumbnails = new QHBoxLayout;
    thumbnails->addSpacing(20);
    thumbnails->addWidget(m_tranLocalPictureAsTumbnail);
    column->addLayout(thumbnails);
    for (QCheckBox *box : {m_tranInsertSpacesInsteadOfTab, m_tranMakeLinkClickable, m_tranOpenExternalFirst,
                           m_tranHideToolbarAndTabbarWhenEditorOnly, m_tranEnableAnimation}) {
        column->addWidget(box);
    }

    m_tranTyping = named(new QGroupBox(view), QStringLiteral("tranTyping"));
    auto *typing = new QVBoxLayout(m_tranTyping);
    m_tranChangeCurrentLineBackgroundColor =
        named(new QCheckBox(m_tranTyping), QStringLiteral("tranChangeCurrentLineBackgroundColor"));
    m_tranTypewriterPercenNote = named(new QLabel(m_tranTyping), QStringLiteral("tranTypewriterPercenNote"));
    m_tranTypewriterPercenNote->setWordWrap(true);
    m_tfTypewriterPercent = named(new QSpinBox(m_tranTyping), QStringLiteral("tfTypewriterPercent"));
    m_tfTypewriterPercent->setSuffix(QStringLiteral(" %"));
    typing->addWidget(m_tranChangeCurrentLineBackgroundColor);
    auto *percent = new QHBoxLayout;
    percent->addWidget(m_tranTypewriterPercenNote, 1);
    percent->addWidget(m_tfTypewriterPercent);
    typing->addLayout(percent);
    column->addWidget(m_tranTyping);

    m_tranQuickNoteBox = named(new QGroupBox(view), QStringLiteral("tranQuickNoteBox"));
    auto *quickNote = new QGridLayout(m_tranQuickNoteBox);
    m_tranEnableQuickNote = named(new QCheckBox(m_tranQuickNoteBox), QStringLiteral("tranEnableQuickNote"));
    m_tranQuickNoteStoreInNote = named(new QLabel(m_tranQuickNoteBox), QStringLiteral("tranQuickNoteStoreInNote"));
    m_puDailyQuickNoteStoreIn =
        named(new KPLPreferencePopUpButton(m_tranQuickNoteBox), QStringLiteral("puDailyQuickNoteStoreIn"));
    m_puDailyQuickNewNoteType =
        named(new KPLPreferencePopUpButton(m_tranQuickNoteBox), QStringLiteral("puDailyQuickNewNoteType"));
    m_puDailyQuickNoteStoreIn->setMinimumContentsLength(18);
    quickNote->addWidget(m_tranEnableQuickNote, 0, 0, 1, 2);
    quickNote->addWidget(m_tranQuickNoteStoreInNote, 1, 0);
    quickNote->addWidget(m_puDailyQuickNoteStoreIn, 1, 1);
    quickNote->addWidget(m_puDailyQuickNewNoteType, 2, 1);
    m_tranQuickNoteNoTrayNote = named(new QLabel(m_tranQuickNoteBox), QStringLiteral("tranQuickNoteNoTrayNote"));
    m_tranQuickNoteNoTrayNote->setWordWrap(true);
    m_tranQuickNoteNoTrayNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_tranQuickNoteNoTrayNote->hide();
    quickNote->addWidget(m_tranQuickNoteNoTrayNote, 3, 0, 1, 2);
    quickNote->setColumnStretch(1, 1);
    column->addWidget(m_tranQuickNoteBox);

    m_tranShortcutTitle = named(new QGroupBox(view), QStringLiteral("tranShortcutTitle"));
    auto *shortcuts = new QGridLayout(m_tranShortcutTitle);
    m_tranLibraryGlobalSearchShortcutNote =
        named(new QLabel(m_tranShortcutTitle), QStringLiteral("tranLibraryGlobalSearchShortcutNote"));
    m_tranQuickNoteGlobalShortcutNote =
        named(new QLabel(m_tranShortcutTitle), QStringLiteral("tranQuickNoteGlobalShortcutNote"));
    m_shortcutOpenLibrary = named(new KPLShortcutRecorder(m_tranShortcutTitle), QStringLiteral("shortcutOpenLibrary"));
    m_shortcutQuickNote = named(new KPLShortcutRecorder(m_tranShortcutTitle), QStringLiteral("shortcutQuickNote"));
    shortcuts->addWidget(m_tranLibraryGlobalSearchShortcutNote, 0, 0);
    shortcuts->addWidget(m_shortcutOpenLibrary, 0, 1);
    shortcuts->addWidget(m_tranQuickNoteGlobalShortcutNote, 1, 0);
    shortcuts->addWidget(m_shortcutQuickNote, 1, 1);
    shortcuts->setColumnStretch(1, 1);
    column->addWidget(m_tranShortcutTitle);
    column->addStretch(1);

    view->setMinimumWidth(560);
    return view;
}

void KPLGenernalPreferencesViewController::viewDidLoad()
{
    MyPreferences *settings = prfs();
    translateUI();
    setupData();

    using Binding = KPLPreferenceBinding;
    Binding::bindCheckBox(m_tranShowLocalPictureInEditor, QStringLiteral("isShowLocalPictrueInEditor"), settings);
    Binding::bindCheckBox(m_tranLocalPictureAsTumbnail, QStringLiteral("isLocalPictrueAsTumbnail"), settings);
    Binding::bindCheckBox(m_tranInsertSpacesInsteadOfTab, QStringLiteral("isSpaceInsteadTabs"), settings);
    Binding::bindCheckBox(m_tranMakeLinkClickable, QStringLiteral("isMakeLinksClickableInEditor"), settings);
    Binding::bindCheckBox(m_tranChangeCurrentLineBackgroundColor, QStringLiteral("changeCurrentLineBGColor"), settings);
    Binding::bindCheckBox(m_tranEnableAnimation, QStringLiteral("isEnableAnimation"), settings);
    Binding::bindSpinBox(m_tfTypewriterPercent, QStringLiteral("typewriterScrollingActivatePercent"), 0, 100, settings);
    // The three switches whose settings the pane edits through its own properties.
    Binding::bindCheckBox(m_tranOpenExternalFirst, QStringLiteral("isLauchExternalModeFirst"), settings,
                          {[this] { return QVariant(isOpenExternalModeOnLaunch()); },
                           [this](const QVariant &value) { setIsOpenExternalModeOnLaunch(value.toBool()); }});
    Binding::bindCheckBox(m_tranHideToolbarAndTabbarWhenEditorOnly, QStringLiteral("isHideTabbarToolbarOnEditorOnly"),
                          settings,
                          {[this] { return QVariant(isHideTabbarToolbarOnEditorOnly()); },
                           [this](const QVariant &value) { setIsHideTabbarToolbarOnEditorOnly(value.toBool()); }});
    Binding::bindCheckBox(m_tranEnableQuickNote, QStringLiteral("isEnableDailyQuickNote"), settings,
                          {[this] { return QVariant(isEnableDailyQuickNote()); },
                           [this](const QVariant &value) { setIsEnableDailyQuickNote(value.toBool()); }});

    connect(m_puDailyQuickNoteStoreIn, &QComboBox::activated, this,
            [this] { quickNoteCatChangeAction(m_puDailyQuickNoteStoreIn); });
    connect(m_puDailyQuickNewNoteType, &QComboBox::activated, this,
            [this] { quickNoteNewNoteTypeChangeAction(m_puDailyQuickNewNoteType); });

    // Menu items are looked up when a shortcut is checked: the menu may change meanwhile.
    m_validator = std::make_unique<KPLShortcutValidator>([this] {
        QList<QAction *> items;
        if (AppDelegate *delegate = appDelegate()) {
            for (const KPLMainMenu::Entry &entry : delegate->dynamicMenus()->mainMenu()->entries()) {
                items << entry.item;
            }
        }
        return items;
    });

    for (KPLShortcutRecorder *recorder : {m_shortcutOpenLibrary, m_shortcutQuickNote}) {
        recorder->setDelegate(this);
        connect(recorder, &KPLShortcutRecorder::shortcutChanged, this, [this, recorder](const KeyCombination &c) {
            KPLHotKeyShortcutStore::store(prfs(), keyOfRecorder(recorder), c);
        });
    }
    NotificationCenter::defaultCenter().addObserver(this, MyPreferencesDidChangeNotification, settings,
                                                    [this](const Notification &n) { preferencesDidChange(n); });
    installShortcut(KPLHotKeyShortcutStore::quickSearchKey());
    installShortcut(KPLHotKeyShortcutStore::quickNoteKey());
    updateQuickNoteNoTrayNote();
}

void KPLGenernalPreferencesViewController::viewDidAppear()
{
    // The desktop may have gained or lost its notification area meanwhile.
    updateQuickNoteNoTrayNote();
    setupQuickNoteStoreInMenu();
}

void KPLGenernalPreferencesViewController::translateUI()
{
    const auto text = [](const QString &outlet) { return KPLLocalizedString(kPrefix + outlet); };
    for (QCheckBox *box : {m_tranShowLocalPictureInEditor, m_tranLocalPictureAsTumbnail, m_tranInsertSpacesInsteadOfTab,
                           m_tranMakeLinkClickable, m_tranOpenExternalFirst, m_tranHideToolbarAndTabbarWhenEditorOnly,
                           m_tranChangeCurrentLineBackgroundColor, m_tranEnableQuickNote, m_tranEnableAnimation}) {
        box->setText(KPLMnemonicSafe(text(box->objectName())));
    }
    for (QGroupBox *box : {m_tranTyping, m_tranQuickNoteBox, m_tranShortcutTitle}) {
        box->setTitle(KPLMnemonicSafe(text(box->objectName())));
    }
    for (QLabel *label : {m_tranTypewriterPercenNote, m_tranQuickNoteStoreInNote, m_tranLibraryGlobalSearchShortcutNote,
                          m_tranQuickNoteGlobalShortcutNote, m_tranQuickNoteNoTrayNote}) {
        label->setText(text(label->objectName()));
    }
}

void KPLGenernalPreferencesViewController::setupData()
{
    m_puDailyQuickNewNoteType->removeAllItems();
    for (const char *title : {"Every day a new Note", "Every 3 day a new Note", "Every 7 day a new Note",
                              "Every 14 day a new Note"}) {
        m_puDailyQuickNewNoteType->addItemWithTitle(KPLLocalizedString(QString::fromLatin1(title)));
    }
    const qint64 stored = prfs()->dailyQuickNoteNewNoteType();
    m_puDailyQuickNewNoteType->setCurrentIndex(stored >= 0 && stored < 4 ? int(stored) : -1);
}

void KPLGenernalPreferencesViewController::setupQuickNoteStoreInMenu()
{
    AppDelegate *delegate = appDelegate();
    if (!delegate || !m_puDailyQuickNoteStoreIn) {
        return;
    }
    m_storeInMenuPending = true;
    const quint64 generation = ++m_storeInMenuGeneration;
    QPointer<KPLGenernalPreferencesViewController> self(this);
    delegate->fetchLibraryTreeDataWithCompletion([self, generation] {
        if (!self || generation != self->m_storeInMenuGeneration || !self->m_puDailyQuickNoteStoreIn) {
            return;
        }
        self->m_storeInMenuPending = false;
        KPLPreferencePopUpButton *popUp = self->m_puDailyQuickNoteStoreIn;
        AppDelegate *delegate = self->appDelegate();
        popUp->removeAllItems();
        qint64 tag = self->prfs()->dailyQuickNoteStoreCatUUID();
        if (tag < 100) {
            tag = KPLCatTypeInbox;
        }
        const QList<KPLCatTreeItemPtr> &tree = delegate->libraryCatsTreeContent();
        if (!tree.isEmpty() && tree.first()) {
            for (const KPLCatTreeItemPtr &child : tree.first()->sortedChildren()) {
                if (!receivesQuickNotes(child->catType())) {
                    continue;
                }
                popUp->addItemWithTitle(child->name(), child->uuid());
                for (const KPLCatTreeItemPtr &sub : child->sortedChildren()) {
                    popUp->addItemWithTitle(QStringLiteral("%1/%2").arg(child->name(), sub->name()), sub->uuid());
                }
            }
        }
        popUp->selectItemWithTag(tag);
    });
}

void KPLGenernalPreferencesViewController::quickNoteCatChangeAction(QObject *)
{
    if (m_puDailyQuickNoteStoreIn && m_puDailyQuickNoteStoreIn->currentIndex() >= 0) {
        prfs()->setDailyQuickNoteStoreCatUUID(m_puDailyQuickNoteStoreIn->selectedTag());
    }
}

void KPLGenernalPreferencesViewController::quickNoteNewNoteTypeChangeAction(QObject *)
{
    if (m_puDailyQuickNewNoteType && m_puDailyQuickNewNoteType->currentIndex() >= 0) {
        prfs()->setDailyQuickNoteNewNoteType(m_puDailyQuickNewNoteType->currentIndex());
    }
}

// ---- Shortcuts ----

QString KPLGenernalPreferencesViewController::keyOfRecorder(const KPLShortcutRecorder *recorder) const
{
    return recorder == m_shortcutQuickNote ? KPLHotKeyShortcutStore::quickNoteKey()
                                           : KPLHotKeyShortcutStore::quickSearchKey();
}

KPLShortcutRecorder *KPLGenernalPreferencesViewController::recorderOfKey(const QString &key) const
{
    return key == KPLHotKeyShortcutStore::quickNoteKey() ? m_shortcutQuickNote : m_shortcutOpenLibrary;
}

void KPLGenernalPreferencesViewController::preferencesDidChange(const Notification &notification)
{
    const QString key = notification.userInfo.value(MyPreferencesChangedPropertyKey).toString();
    if (key == KPLHotKeyShortcutStore::quickSearchKey() || key == KPLHotKeyShortcutStore::quickNoteKey()) {
        installShortcut(key);
    }
    if (key == QLatin1String("isEnableDailyQuickNote")) {
        updateQuickNoteNoTrayNote();
    }
}

void KPLGenernalPreferencesViewController::updateQuickNoteNoTrayNote()
{
    if (m_tranQuickNoteNoTrayNote) {
        m_tranQuickNoteNoTrayNote->setVisible(isEnableDailyQuickNote()
                                              && !KPLQuickNoteStatusItem::isSystemTrayAvailable());
    }
}

void KPLGenernalPreferencesViewController::installShortcut(const QString &key)
{
    const QString identifier = KPLHotKeyShortcutStore::identifierForKey(key);
    HotKeyCenter *center = HotKeyCenter::shared();
    center->unregisterHotKey(identifier);
    m_hotKeyActions.remove(identifier);
    const KeyCombination combination = KPLHotKeyShortcutStore::stored(prfs(), key);
    if (KPLShortcutRecorder *recorder = recorderOfKey(key)) {
        recorder->setShortcut(combination);
    }
    if (combination.isNull()) {
        return;
    }
    const QString selector = key == KPLHotKeyShortcutStore::quickNoteKey() ? QStringLiteral("toggleQuickNotePopverAction:")
                                                                          : QStringLiteral("openQuickSearchUI:");
    QString error;
    const bool registered = center->registerHotKey(
        identifier, combination,
        [selector, quickNote = key == KPLHotKeyShortcutStore::quickNoteKey(), app = QPointer<AppDelegate>(appDelegate())] {
            AppDelegate *delegate = app;
            if (!delegate) {
                return;
            }
            // The quick-note object answers both shortcuts as the status item registers them.
            if (KPLQuickNoteStatusItem *note = delegate->quickNote()) {
                if (quickNote) {
                    note->toggleQuickNotePopverAction(nullptr);
                } else {
                    note->openQuickSearchUIInGlobal(nullptr);
                }
            } else if (ActionDispatcher::answers(delegate, selector)) {
                QMetaObject::invokeMethod(delegate, selector.chopped(1).toLatin1().constData(),
                                          Q_ARG(QObject *, nullptr));
            }
        },
        &error);
    if (registered) {
        m_hotKeyActions.insert(identifier, selector);
    } else {
        KPLHotKeyFailureNotice::shared().report(identifier, combination, error);
    }
}

bool KPLGenernalPreferencesViewController::shortcutRecorderShouldBeginRecording(KPLShortcutRecorder *)
{
    // No global shortcut fires while one is being recorded.
    ++m_pausedByRecording;
    HotKeyCenter::shared()->pause();
    return true;
}

void KPLGenernalPreferencesViewController::shortcutRecorderDidEndRecording(KPLShortcutRecorder *)
{
    if (m_pausedByRecording > 0) {
        --m_pausedByRecording;
        HotKeyCenter::shared()->resume();
    }
}

bool KPLGenernalPreferencesViewController::shortcutRecorderCanRecordShortcut(KPLShortcutRecorder *recorder,
                                                                              const KeyCombination &combination)
{
    KPLShortcutValidator::Refusal refusal;
    const QString identifier = KPLHotKeyShortcutStore::identifierForKey(keyOfRecorder(recorder));
    if (!m_validator || !m_validator->isTaken(combination, identifier, &refusal)) {
        return true;
    }
    SystemBeep::beep();
    if (AppDelegate *delegate = appDelegate()) {
        delegate->showAlertWithTitle(refusal.title, refusal.message, recorder->window(), nullptr);
    }
    return false;
}

bool KPLGenernalPreferencesViewController::shortcutRecorderShouldUnconditionallyAllowModifiers(
    KPLShortcutRecorder *, const KeyCombination &combination)
{
    // The recorder requires no modifier and allows all: only the key decides.
    return combination.isFunctionKey();
}
