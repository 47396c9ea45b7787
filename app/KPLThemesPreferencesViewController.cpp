#include "app/KPLThemesPreferencesViewController.h"
#include "platform/ResourceFolder.h"

#include "app/AppOwners.h"
#include "app/StorageLocations.h"
#include "render/PreviewAssetSnippets.h"
#include "app/KPLPreferenceBinding.h"
#include "app/KPLPreferencePopUpButton.h"
#include "app/StorageLocations.h"
#include "core/FontFamilies.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "platform/UrlOpener.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString kFontInfoKey = QStringLiteral("editorFontInfo");
const QString kFontNameKey = QStringLiteral("name");
const QString kFontSizeKey = QStringLiteral("size");
constexpr double kDefaultFontSize = 16;
constexpr int kSmallestFontSize = 12;
constexpr int kLargestFontSize = 35;

QString paneText(const QString &outlet)
{
    return KPLLocalizedString(QStringLiteral("Preferences/Themes/") + outlet);
}

QString customFontTitle()
{
    return KPLLocalizedString(QStringLiteral("Custom..."));
}

bool hasFontFamily(const QString &family)
{
    return !family.isEmpty() && QFontDatabase::hasFamily(family);
}

// Names of the entries of `folder`, sorted by name: files whose extension is "css" (any case)
// without it, and, when `withFolders`, folders (hidden ones too) as they are. Broken links are
// left out.
QStringList styleSheetNames(const QString &folder, bool withFolders)
{
    QStringList names;
    if (folder.isEmpty()) {
        return names;
    }
    QDir dir(folder);
    if (!dir.exists()) {
        return names;
    }
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                                    QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &info : entries) {
        if (info.isDir()) {
            if (withFolders) {
                names << info.fileName();
            }
        } else if (info.suffix().compare(QLatin1String("css"), Qt::CaseInsensitive) == 0) {
            names << info.completeBaseName();
        }
    }
    return names;
}

QLabel *makeLabel(const char *outlet, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(outlet));
    return label;
}

QPushButton *makeButton(const char *outlet, const char *action, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(outlet));
    button->setProperty("action", QLatin1String(action));
    button->setAutoDefault(false);
    return button;
}

KPLPreferencePopUpButton *makePopUp(const char *outlet, const char *action, QWidget *parent)
{
    auto *popUp = new KPLPreferencePopUpButton(parent);
    popUp->setObjectName(QLatin1String(outlet));
    if (action) {
        popUp->setProperty("action", QLatin1String(action));
    }
    return popUp;
}

// A check box named by its first outlet; `alias` is the other outlet the control also answers to.
QCheckBox *makeCheckBox(const char *outlet, const char *alias, const char *action, QWidget *parent)
{
    auto *box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(outlet));
    if (alias) {
        box->setProperty("alias", QLatin1String(alias));
    }
    if (action) {
        box->setProperty("action", QLatin1String(action));
    }
    return box;
}

QSpinBox *makeSpinBox(const char *key, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(key));
    return box;
}

// The spin boxes: the key each edits and the range it shows.
struct SpinRange {
    const char *key;
    int minimum;
    int maximum;
};
constexpr SpinRange kSpinRanges[] = {
    {"editorLineSpacing", 0, 40},
    {"editorTextInsetsH", 0, 400},
    {"editorTextInsetsV", 0, 400},
    {"editorContentMaxWidth", 300, 4000},
    {"editorTextIndentVal", 0, 8},
};

} // namespace

KPLThemesPreferencesViewController::KPLThemesPreferencesViewController(QObject *parent)
    : KPLBasePreferencesViewController(parent)
{
    m_dateFormatArray = {
        {QStringLiteral("2014/10/24"), QStringLiteral("yyyy/M/d")},
        {QStringLiteral("2014/10/24 23:24:30"), QStringLiteral("yyyy/MM/dd HH:mm:ss")},
        {QStringLiteral("2014/6/4 23:24:30"), QStringLiteral("yyyy/M/d HH:mm:ss")},
        {QStringLiteral("2014/10/24 10:24 AM"), QStringLiteral("yyyy/M/d H:m aa")},
        {QStringLiteral("2014/10/24 10:24:30 AM"), QStringLiteral("yyyy/M/d H:m:s aa")},
        {QStringLiteral("10/24/2014"), QStringLiteral("M/d/yyyy")},
        {QStringLiteral("10/24/2014 10:24 AM"), QStringLiteral("M/d/yyyy H:m aa")},
        {QStringLiteral("10/24/2014 10:24:30 AM"), QStringLiteral("M/d/yyyy H:m:s aa")},
        {QStringLiteral("10/24"), QStringLiteral("M/d")},
        {QStringLiteral("10/24 10:24 AM"), QStringLiteral("M/d H:m aa")},
    };
}

KPLThemesPreferencesViewController::~KPLThemesPreferencesViewController()
{
    delete m_fontPanel;
}

QString KPLThemesPreferencesViewController::viewIdentifier() const
{
    return QStringLiteral("ThemesPreferences");
}

QIcon KPLThemesPreferencesViewController::toolbarItemImage() const
{
    // The desktop's own image where its icon theme has one, else the program's colour wheel.
    return QIcon::fromTheme(QStringLiteral("preferences-desktop-theme"),
                            QIcon(ResourceFolder::filePath(QStringLiteral("images/preferences-themes.svg"))));
}

QString KPLThemesPreferencesViewController::toolbarItemLabel() const
{
    return KPLLocalizedString(QStringLiteral("Themes"));
}

QStringList KPLThemesPreferencesViewController::defaultFontNameLists()
{
    // The presets name fonts of another system: each is listed as the family this one has of its
    // kind, once.
    QStringList names;
    for (const QString &preset : {QStringLiteral("Courier"), QStringLiteral("Menlo"), QStringLiteral("Helvetica Neue"),
                                  QStringLiteral("Georgia")}) {
        const QString family = FontFamilies::systemFamily(preset);
        if (!names.contains(family)) {
            names << family;
        }
    }
    return names;
}

QStringList KPLThemesPreferencesViewController::defaultLaTeXFontNameLists()
{
    return {QStringLiteral("Latin-Modern"), QStringLiteral("TeX"), QStringLiteral("STIX-Web"),
            QStringLiteral("Asana-Math"), QStringLiteral("Neo-Euler"), QStringLiteral("Gyre-Pagella"),
            QStringLiteral("Gyre-Termes")};
}

QStringList KPLThemesPreferencesViewController::fontSizeTitles()
{
    QStringList titles;
    for (int size = kSmallestFontSize; size <= kLargestFontSize; ++size) {
        titles << QString::number(size);
    }
    return titles;
}

QString KPLThemesPreferencesViewController::dateFormatTitleByValue(const QString &format) const
{
    for (const DateFormat &pair : m_dateFormatArray) {
        if (pair.format == format) {
            return pair.title;
        }
    }
    return {};
}

QString KPLThemesPreferencesViewController::dateFormatValueByTitle(const QString &title) const
{
    for (const DateFormat &pair : m_dateFormatArray) {
        if (pair.title == title) {
            return pair.format;
        }
    }
    return {};
}

// ---- Font ----

QString KPLThemesPreferencesViewController::storedFontFamily()
{
    return prfs()->editorFontInfo().value(kFontNameKey).toString();
}

void KPLThemesPreferencesViewController::storeFont(const QString &family, double size)
{
    QVariantMap info = prfs()->editorFontInfo();
    info.insert(kFontNameKey, family);
    info.insert(kFontSizeKey, size);
    prfs()->setEditorFontInfo(info);
}

double KPLThemesPreferencesViewController::fontSizeSetting()
{
    const QVariantMap info = prfs()->editorFontInfo();
    const double size = info.value(kFontSizeKey).toDouble();
    if (info.value(kFontNameKey).toString().isEmpty() || size <= 0) {
        return kDefaultFontSize;
    }
    return size;
}

void KPLThemesPreferencesViewController::setFontSizeSetting(double size)
{
    if (!(size > 0)) {
        return;
    }
    QString family = storedFontFamily();
    if (family.isEmpty()) {
        family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
    storeFont(family, size);
}

bool KPLThemesPreferencesViewController::isEnableCodeBlockLineNumber()
{
    return prfs()->isEnableCodeblockLineNumber();
}

void KPLThemesPreferencesViewController::setIsEnableCodeBlockLineNumber(bool on)
{
    prfs()->setIsEnableCodeblockLineNumber(on);
}

QFontDialog *KPLThemesPreferencesViewController::fontPanel()
{
    if (!m_fontPanel) {
        m_fontPanel = new QFontDialog(view()->window());
        m_fontPanel->setObjectName(QStringLiteral("fontPanel"));
        m_fontPanel->setOption(QFontDialog::DontUseNativeDialog);
        connect(m_fontPanel, &QFontDialog::currentFontChanged, this, [this] { changeFont(m_fontPanel); });
    }
    return m_fontPanel;
}

void KPLThemesPreferencesViewController::orderFrontFontPanel()
{
    QFontDialog *panel = fontPanel();
    QFont font(storedFontFamily().isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()
                                            : storedFontFamily());
    font.setPointSizeF(fontSizeSetting());
    {
        // Showing the editor font is not a choice of the user.
        const QSignalBlocker blocker(panel);
        panel->setCurrentFont(font);
    }
    ++m_fontPanelShown;
    if (panel->isVisible()) {
        panel->raise();
        panel->activateWindow();
    } else {
        panel->open();
    }
}

void KPLThemesPreferencesViewController::fontPanelReportsFont(const QFont &font)
{
    QFontDialog *panel = fontPanel();
    {
        const QSignalBlocker blocker(panel);
        panel->setCurrentFont(font);
    }
    applyFontPanelFont(font);
}

void KPLThemesPreferencesViewController::changeFont(QObject *sender)
{
    auto *panel = qobject_cast<QFontDialog *>(sender);
    if (!panel) {
        panel = m_fontPanel;
    }
    if (panel) {
        applyFontPanelFont(panel->currentFont());
    }
}

void KPLThemesPreferencesViewController::applyFontPanelFont(const QFont &font)
{
    const QString family = font.family();
    // Sizes in points are logical pixels; a font given in pixels keeps its pixel size.
    const double size = font.pixelSize() > 0 ? double(font.pixelSize()) : font.pointSizeF();
    if (family.isEmpty() || !(size > 0)) {
        return;
    }
    storeFont(family, size);
    QStringList history = prfs()->editorFontNamesHistory();
    if (!defaultFontNameLists().contains(family) && !history.contains(family)) {
        history << family;
        prfs()->setEditorFontNamesHistory(history);
    }
    setupFontDataUI();
}

void KPLThemesPreferencesViewController::setupFontDataUI()
{
    setupFontNameLists();
}

void KPLThemesPreferencesViewController::setupFontNameLists()
{
    KPLPreferencePopUpButton *list = outlet<KPLPreferencePopUpButton>(QStringLiteral("puFontNamesList"));
    list->removeAllItems();
    // A family this system lacks is shown, but cannot be chosen.
    for (const QString &name : defaultFontNameLists()) {
        list->addItemWithTitle(name, 0, hasFontFamily(name));
    }
    list->addSeparator();
    const QStringList history = prfs()->editorFontNamesHistory();
    if (!history.isEmpty()) {
        for (const QString &name : history) {
            list->addItemWithTitle(name, 0, hasFontFamily(name));
        }
        list->addSeparator();
    }
    list->addItemWithTitle(customFontTitle());
    list->selectItemWithTitle(storedFontFamily());
}

void KPLThemesPreferencesViewController::fontNameListChange(QObject *sender)
{
    KPLPreferencePopUpButton *list = popUp(sender, "puFontNamesList");
    const QString title = list->titleOfSelectedItem();
    if (title == customFontTitle()) {
        orderFrontFontPanel();
    } else if (hasFontFamily(title)) {
        storeFont(title, fontSizeSetting());
    }
    // A refused choice shows the stored family again.
    list->selectItemWithTitle(storedFontFamily());
}

void KPLThemesPreferencesViewController::changeFontSizeAction(QObject *sender)
{
    bool ok = false;
    const int size = popUp(sender, "puFontSizeList")->titleOfSelectedItem().toInt(&ok);
    if (ok && size >= kSmallestFontSize && size <= kLargestFontSize) {
        setFontSizeSetting(size);
    }
}

void KPLThemesPreferencesViewController::resetEditorSettingData(QObject *)
{
    setFontSizeSetting(kDefaultFontSize);
    prfs()->setEditorLineSpacing(4);
    prfs()->setEditorTextInsetsH(4);
    prfs()->setEditorTextInsetsV(60);
    prfs()->setEditorContentMaxWidth(700);
    outlet<KPLPreferencePopUpButton>(QStringLiteral("puFontSizeList"))->selectItemWithTitle(QStringLiteral("16"));
}

// ---- Themes and style sheets ----

void KPLThemesPreferencesViewController::populateStylesPopUpButton()
{
    KPLPreferencePopUpButton *light = outlet<KPLPreferencePopUpButton>(QStringLiteral("puThemesList"));
    KPLPreferencePopUpButton *dark = outlet<KPLPreferencePopUpButton>(QStringLiteral("puThemesListDark"));
    light->removeAllItems();
    dark->removeAllItems();
    StorageLocations *storage = AppOwners::of(appDelegate()).storage;
    const QStringList names = storage ? storage->editorThemeNames() : QStringList();
    for (const QString &name : names) {
        light->addItemWithTitle(name);
        dark->addItemWithTitle(name);
    }
}

void KPLThemesPreferencesViewController::populatePreviewCSSPopUpButton()
{
    KPLPreferencePopUpButton *list = outlet<KPLPreferencePopUpButton>(QStringLiteral("puPreviewCSS"));
    list->removeAllItems();
    StorageLocations *storage = AppOwners::of(appDelegate()).storage;
    if (storage) {
        for (const QString &name : styleSheetNames(PreviewAssetSnippets::innerPreviewCSSFolderURL().toLocalFile(), false)) {
            list->addItemWithTitle(name);
        }
    }
    list->addSeparator();
    if (storage) {
        // A user sheet named like a built-in one moves to its place here (titles are unique).
        for (const QString &name : styleSheetNames(storage->applicationThemesDirectoryPreviewCSS().toLocalFile(), true)) {
            list->addItemWithTitle(name);
        }
    }
}

void KPLThemesPreferencesViewController::themesChange(QObject *sender)
{
    const QString title = popUp(sender, "puThemesList")->titleOfSelectedItem();
    if (title.isEmpty()) {
        return;
    }
    if (prfs()->isDarkThemes()) {
        prfs()->setIsDarkThemes(false);
    }
    prfs()->setEditorThemeName(title);
}

void KPLThemesPreferencesViewController::themesChangeDark(QObject *sender)
{
    const QString title = popUp(sender, "puThemesListDark")->titleOfSelectedItem();
    if (title.isEmpty()) {
        return;
    }
    if (!prfs()->isDarkThemes()) {
        prfs()->setIsDarkThemes(true);
    }
    prfs()->setEditorDarkThemeName(title);
}

void KPLThemesPreferencesViewController::openThemesInFinder(QObject *)
{
    if (StorageLocations *storage = AppOwners::of(appDelegate()).storage) {
        openFolder(storage->applicationThemesDirectoryEditorThemes().toLocalFile());
    }
}

void KPLThemesPreferencesViewController::reloadThemesList(QObject *)
{
    populateStylesPopUpButton();
    refreshBinding(outlet(QStringLiteral("puThemesList")));
    refreshBinding(outlet(QStringLiteral("puThemesListDark")));
}

void KPLThemesPreferencesViewController::previewCSSChange(QObject *sender)
{
    const QString title = popUp(sender, "puPreviewCSS")->titleOfSelectedItem();
    if (!title.isEmpty()) {
        prfs()->setPreviewCSSName(title);
    }
}

void KPLThemesPreferencesViewController::openPreviewCSSInFinder(QObject *)
{
    if (StorageLocations *storage = AppOwners::of(appDelegate()).storage) {
        openFolder(storage->applicationThemesDirectoryPreviewCSS().toLocalFile());
    }
}

void KPLThemesPreferencesViewController::reloadPreviewCSS(QObject *)
{
    populatePreviewCSSPopUpButton();
    refreshBinding(outlet(QStringLiteral("puPreviewCSS")));
}

void KPLThemesPreferencesViewController::openSystemDefaultCSSFiles(QObject *)
{
    if (!AppOwners::of(appDelegate()).isEmpty()) {
        openFolder(PreviewAssetSnippets::innerPreviewCSSFolderURL().toLocalFile());
    }
}

bool KPLThemesPreferencesViewController::openFolder(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        return false;
    }
    return UrlOpener::openExternally(QUrl::fromLocalFile(path), view() ? view()->window() : nullptr);
}

// ---- Date format, math font, render options ----

void KPLThemesPreferencesViewController::setupDateFormatList()
{
    KPLPreferencePopUpButton *list = outlet<KPLPreferencePopUpButton>(QStringLiteral("puListDateFormat"));
    list->removeAllItems();
    for (const DateFormat &pair : m_dateFormatArray) {
        list->addItemWithTitle(pair.title);
    }
}

void KPLThemesPreferencesViewController::listDateFormatChange(QObject *sender)
{
    const QString format = dateFormatValueByTitle(popUp(sender, "puListDateFormat")->titleOfSelectedItem());
    if (!format.isEmpty()) {
        prfs()->setDocumentListDateformat(format);
    }
}

void KPLThemesPreferencesViewController::setupLaTeXFontNameLists()
{
    KPLPreferencePopUpButton *list = outlet<KPLPreferencePopUpButton>(QStringLiteral("puLaTeXFontNamesList"));
    list->removeAllItems();
    for (const QString &name : defaultLaTeXFontNameLists()) {
        list->addItemWithTitle(name);
    }
    const QString stored = prfs()->latexFontName();
    if (!stored.isEmpty()) {
        list->selectItemWithTitle(stored);
    }
}

void KPLThemesPreferencesViewController::laTeXFontNameChange(QObject *sender)
{
    const QString title = popUp(sender, "puLaTeXFontNamesList")->titleOfSelectedItem();
    if (!title.isEmpty()) {
        prfs()->setLatexFontName(title);
    }
}

void KPLThemesPreferencesViewController::checkboxTranslateNewlinesToBR(QObject *sender)
{
    prfs()->setIsTranslateNewlineToBRtags(checkBox(sender, "tranTranNewlineToBR")->checkState() == Qt::Checked);
}

void KPLThemesPreferencesViewController::checkboxIsEnableMath(QObject *sender)
{
    prfs()->setIsEnableMath(checkBox(sender, "tranEnableLaTeX")->checkState() == Qt::Checked);
}

void KPLThemesPreferencesViewController::checkboxIsEnableTOC(QObject *sender)
{
    prfs()->setIsRenderTOC(checkBox(sender, "tranEnableTOC")->checkState() == Qt::Checked);
}

void KPLThemesPreferencesViewController::checkboxIsSmartypants(QObject *sender)
{
    prfs()->setIsSmartypants(checkBox(sender, "tranEnableSmartypants")->checkState() == Qt::Checked);
}

KPLPreferencePopUpButton *KPLThemesPreferencesViewController::popUp(QObject *sender, const char *outletName)
{
    if (auto *list = qobject_cast<KPLPreferencePopUpButton *>(sender)) {
        return list;
    }
    return outlet<KPLPreferencePopUpButton>(QLatin1String(outletName));
}

QCheckBox *KPLThemesPreferencesViewController::checkBox(QObject *sender, const char *outletName)
{
    if (auto *box = qobject_cast<QCheckBox *>(sender)) {
        return box;
    }
    return outlet<QCheckBox>(QLatin1String(outletName));
}

void KPLThemesPreferencesViewController::refreshBinding(QWidget *control)
{
    if (KPLPreferenceBinding *binding = KPLPreferenceBinding::bindingOf(control)) {
        binding->refresh();
    }
}

// ---- View ----

QWidget *KPLThemesPreferencesViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("KPLThemesPreferencesViewController"));
    auto *column = new QVBoxLayout(view);

    // Editor font and layout.
    auto *editor = new QGroupBox(view);
    auto *grid = new QGridLayout(editor);
    int row = 0;
    grid->addWidget(makeLabel("tranFontName", editor), row, 0, Qt::AlignRight);
    grid->addWidget(makePopUp("puFontNamesList", "fontNameListChange", editor), row, 1);
    grid->addWidget(makeLabel("tranFontSize", editor), row, 2, Qt::AlignRight);
    grid->addWidget(makePopUp("puFontSizeList", "changeFontSizeAction", editor), row++, 3);
    grid->addWidget(makeLabel("tranLineSpacing", editor), row, 0, Qt::AlignRight);
    grid->addWidget(makeSpinBox("editorLineSpacing", editor), row, 1);
    grid->addWidget(makeLabel("tranFirstLineIndent", editor), row, 2, Qt::AlignRight);
    grid->addWidget(makeSpinBox("editorTextIndentVal", editor), row++, 3);
    grid->addWidget(makeLabel("tranTextInsets", editor), row++, 0, 1, 4);
    grid->addWidget(makeLabel("tranTextInsetsLeftRight", editor), row, 0, Qt::AlignRight);
    grid->addWidget(makeSpinBox("editorTextInsetsH", editor), row, 1);
    grid->addWidget(makeLabel("tranTextInsetsTopBottom", editor), row, 2, Qt::AlignRight);
    grid->addWidget(makeSpinBox("editorTextInsetsV", editor), row++, 3);
    grid->addWidget(makeLabel("tranEditorLineWidth", editor), row, 0, Qt::AlignRight);
    grid->addWidget(makeSpinBox("editorContentMaxWidth", editor), row, 1);
    grid->addWidget(makeButton("tranResetButton", "resetEditorSettingData", editor), row++, 3);
    column->addWidget(editor);

    // Editor themes.
    auto *themes = new QGroupBox(view);
    grid = new QGridLayout(themes);
    row = 0;
    grid->addWidget(makeLabel("tranEditorLightThemes", themes), row, 0, Qt::AlignRight);
    grid->addWidget(makePopUp("puThemesList", "themesChange", themes), row++, 1);
    grid->addWidget(makeLabel("tranEditorDarkThemes", themes), row, 0, Qt::AlignRight);
    grid->addWidget(makePopUp("puThemesListDark", "themesChangeDark", themes), row++, 1);
    auto *note = makeLabel("tranSwitchThemesNote", themes);
    note->setWordWrap(true);
    grid->addWidget(note, row++, 0, 1, 2);
    auto *themeButtons = new QHBoxLayout;
    themeButtons->addStretch();
    themeButtons->addWidget(makeButton("tranEditButtonThemes", "openThemesInFinder", themes));
    themeButtons->addWidget(makeButton("tranReloadButtonThemes", "reloadThemesList", themes));
    grid->addLayout(themeButtons, row++, 0, 1, 2);
    column->addWidget(themes);

    // Preview and rendering.
    auto *preview = new QGroupBox(view);
    grid = new QGridLayout(preview);
    row = 0;
    grid->addWidget(makeLabel("tranPreviewCSS", preview), row, 0, Qt::AlignRight);
    grid->addWidget(makePopUp("puPreviewCSS", "previewCSSChange", preview), row++, 1);
    auto *cssButtons = new QHBoxLayout;
    cssButtons->addStretch();
    cssButtons->addWidget(makeButton("tranEditButton", "openPreviewCSSInFinder", preview));
    cssButtons->addWidget(makeButton("tranReloadButton", "reloadPreviewCSS", preview));
    cssButtons->addWidget(makeButton("tranShowVornCSSButton", "openSystemDefaultCSSFiles", preview));
    grid->addLayout(cssButtons, row++, 0, 1, 2);
    grid->addWidget(makeCheckBox("tranDebugPreviewCSS", nullptr, nullptr, preview), row++, 1);
    grid->addWidget(makeLabel("tranListDateFormat", preview), row, 0, Qt::AlignRight);
    grid->addWidget(makePopUp("puListDateFormat", "listDateFormatChange", preview), row++, 1);
    grid->addWidget(makeCheckBox("tranTranNewlineToBR", "checkboxTranslateNewlinesToBR", "checkboxTranslateNewlinesToBR", preview), row++, 1);
    grid->addWidget(makeCheckBox("tranEnableLaTeX", "checkboxIsEnableMath", "checkboxIsEnableMath", preview), row++, 1);
    grid->addWidget(makeCheckBox("tranEnableTOC", "checkboxIsEnableTOC", "checkboxIsEnableTOC", preview), row++, 1);
    grid->addWidget(makeCheckBox("tranEnableSmartypants", "checkboxSmartypants", "checkboxIsSmartypants", preview), row++, 1);
    grid->addWidget(makeCheckBox("tranEnableCodeBlock", nullptr, nullptr, preview), row++, 1);
    grid->addWidget(makeLabel("tranLaTeXFont", preview), row, 0, Qt::AlignRight);
    grid->addWidget(makePopUp("puLaTeXFontNamesList", "laTeXFontNameChange", preview), row++, 1);
    column->addWidget(preview);
    column->addStretch();
    return view;
}

void KPLThemesPreferencesViewController::translateUI()
{
    QWidget *v = view();
    for (QLabel *label : v->findChildren<QLabel *>()) {
        if (label->objectName().startsWith(QLatin1String("tran"))) {
            label->setText(paneText(label->objectName()));
        }
    }
    for (QCheckBox *box : v->findChildren<QCheckBox *>()) {
        box->setText(paneText(box->objectName()));
    }
    for (QPushButton *button : v->findChildren<QPushButton *>()) {
        QString key = button->objectName();
        // The two Edit and the two Reload buttons share their texts.
        if (key.endsWith(QLatin1String("Themes"))) {
            key.chop(int(qstrlen("Themes")));
        }
        button->setText(paneText(key));
    }
}

void KPLThemesPreferencesViewController::viewDidLoad()
{
    prfs();
    translateUI();
    populateStylesPopUpButton();
    populatePreviewCSSPopUpButton();
    setupDateFormatList();
    setupLaTeXFontNameLists();
    setupFontDataUI();
    KPLPreferencePopUpButton *sizes = outlet<KPLPreferencePopUpButton>(QStringLiteral("puFontSizeList"));
    for (const QString &title : fontSizeTitles()) {
        sizes->addItemWithTitle(title);
    }
    bindControls();
}

void KPLThemesPreferencesViewController::bindControls()
{
    using Match = KPLPreferenceBinding::PopUpMatch;
    Settings *settings = prfs();
    const auto stringOf = [settings](const QString &key) {
        return [settings, key] { return QVariant(settings->stringForKey(key)); };
    };
    // A pop-up whose choice runs the pane's action and which shows `read` (the stored value by
    // default) whenever `key` changes.
    const auto bindAction = [&](const char *outletName, const QString &key,
                                KPLPreferenceBinding::Reader read,
                                void (KPLThemesPreferencesViewController::*action)(QObject *)) {
        KPLPreferencePopUpButton *list = outlet<KPLPreferencePopUpButton>(QLatin1String(outletName));
        return KPLPreferenceBinding::bindPopUp(list, key, Match::Title, settings,
                                               {std::move(read), [this, list, action](const QVariant &) { (this->*action)(list); }});
    };

    bindAction("puFontNamesList", kFontInfoKey, [this] { return QVariant(storedFontFamily()); },
               &KPLThemesPreferencesViewController::fontNameListChange)
        ->followKey(QStringLiteral("editorFontNamesHistory"));
    bindAction("puFontSizeList", kFontInfoKey, [this] { return QVariant(QString::number(qint64(fontSizeSetting()))); },
               &KPLThemesPreferencesViewController::changeFontSizeAction);
    bindAction("puThemesList", QStringLiteral("editorThemeName"), stringOf(QStringLiteral("editorThemeName")),
               &KPLThemesPreferencesViewController::themesChange);
    bindAction("puThemesListDark", QStringLiteral("editorDarkThemeName"), stringOf(QStringLiteral("editorDarkThemeName")),
               &KPLThemesPreferencesViewController::themesChangeDark);
    bindAction("puPreviewCSS", QStringLiteral("previewCSSName"), stringOf(QStringLiteral("previewCSSName")),
               &KPLThemesPreferencesViewController::previewCSSChange);
    bindAction("puListDateFormat", QStringLiteral("documentListDateformat"),
               [this] { return QVariant(dateFormatTitleByValue(prfs()->documentListDateformat())); },
               &KPLThemesPreferencesViewController::listDateFormatChange);
    bindAction("puLaTeXFontNamesList", QStringLiteral("latexFontName"), stringOf(QStringLiteral("latexFontName")),
               &KPLThemesPreferencesViewController::laTeXFontNameChange);

    for (const SpinRange &range : kSpinRanges) {
        KPLPreferenceBinding::bindSpinBox(outlet<QSpinBox>(QLatin1String(range.key)), QLatin1String(range.key),
                                          range.minimum, range.maximum, settings);
    }

    const struct {
        const char *outlet;
        const char *key;
        void (KPLThemesPreferencesViewController::*action)(QObject *);
    } boxes[] = {
        {"tranTranNewlineToBR", "isTranslateNewlineToBRtags", &KPLThemesPreferencesViewController::checkboxTranslateNewlinesToBR},
        {"tranEnableLaTeX", "isEnableMath", &KPLThemesPreferencesViewController::checkboxIsEnableMath},
        {"tranEnableTOC", "isRenderTOC", &KPLThemesPreferencesViewController::checkboxIsEnableTOC},
        {"tranEnableSmartypants", "isSmartypants", &KPLThemesPreferencesViewController::checkboxIsSmartypants},
        {"tranDebugPreviewCSS", "isDebugCSSStyle", nullptr},
        {"tranEnableCodeBlock", "isEnableCodeblockLineNumber", nullptr},
    };
    for (const auto &b : boxes) {
        QCheckBox *box = outlet<QCheckBox>(QLatin1String(b.outlet));
        KPLPreferenceBinding::Accessors accessors;
        if (b.action) {
            const auto action = b.action;
            accessors.write = [this, box, action](const QVariant &) { (this->*action)(box); };
        } else if (qstrcmp(b.key, "isEnableCodeblockLineNumber") == 0) {
            accessors.read = [this] { return QVariant(isEnableCodeBlockLineNumber()); };
            accessors.write = [this](const QVariant &on) { setIsEnableCodeBlockLineNumber(on.toBool()); };
        }
        KPLPreferenceBinding::bindCheckBox(box, QLatin1String(b.key), settings, std::move(accessors));
    }

    // Each push button runs the action it is named for, with itself as the sender.
    for (QPushButton *button : view()->findChildren<QPushButton *>()) {
        const QByteArray action = button->property("action").toString().toLatin1();
        if (action.isEmpty()) {
            continue;
        }
        connect(button, &QPushButton::clicked, this,
                [this, button, action] { QMetaObject::invokeMethod(this, action.constData(), Q_ARG(QObject *, button)); });
    }
}
