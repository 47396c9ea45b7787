#include "core/MyPreferences.h"

#include "core/FontFamilies.h"

#include "platform/ApplicationInfo.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QThread>

namespace {

const QString kEditorFontInfo = QStringLiteral("editorFontInfo");

QVariantMap defaultEditorFontInfo()
{
    return QVariantMap{{QStringLiteral("name"), QStringLiteral("Menlo")}, {QStringLiteral("size"), 16.0}};
}

} // namespace

#define VORN_PREF_GET_BOOL boolForKey
#define VORN_PREF_GET_INT integerForKey
#define VORN_PREF_GET_STRING stringForKey
#define VORN_PREF_GET_DATA dataForKey
#define VORN_PREF_GET_DICT dictionaryForKey
#define VORN_PREF_GET_LIST stringListForKey
#define VORN_PREF_GET_DATE dateForKey
#define VORN_PREF_SET_BOOL setBool
#define VORN_PREF_SET_INT setInteger
#define VORN_PREF_SET_STRING setString
#define VORN_PREF_SET_DATA setData
#define VORN_PREF_SET_DICT setDictionary
#define VORN_PREF_SET_LIST setStringList
#define VORN_PREF_SET_DATE setDate
#define VORN_PREF_ENUM_BOOL Bool
#define VORN_PREF_ENUM_INT Int
#define VORN_PREF_ENUM_STRING String
#define VORN_PREF_ENUM_DATA Data
#define VORN_PREF_ENUM_DICT Dict
#define VORN_PREF_ENUM_LIST List
#define VORN_PREF_ENUM_DATE Date

#define VORN_PREF_DEFINE(kind, name, Name) \
    VORN_PREF_TYPE_##kind MyPreferences::name() const \
    { \
        return VORN_PREF_GET_##kind(QStringLiteral(#name)); \
    } \
    void MyPreferences::set##Name(VORN_PREF_TYPE_##kind value) \
    { \
        VORN_PREF_SET_##kind(QStringLiteral(#name), value); \
    }
VORN_PREFERENCES(VORN_PREF_DEFINE)
#undef VORN_PREF_DEFINE

const QList<MyPreferences::KeyInfo> &MyPreferences::settingsTable()
{
#define VORN_PREF_ROW(kind, name, Name) KeyInfo{QStringLiteral(#name), ValueType::VORN_PREF_ENUM_##kind},
    static const QList<KeyInfo> table{VORN_PREFERENCES(VORN_PREF_ROW)};
#undef VORN_PREF_ROW
    return table;
}

std::optional<MyPreferences::ValueType> MyPreferences::typeOfKey(const QString &key)
{
    static const QHash<QString, ValueType> types = [] {
        QHash<QString, ValueType> h;
        for (const KeyInfo &info : settingsTable()) {
            h.insert(info.key, info.type);
        }
        return h;
    }();
    const auto it = types.constFind(key);
    if (it == types.cend()) {
        return std::nullopt;
    }
    return *it;
}

MyPreferences *MyPreferences::sharedInstance()
{
    // A function-local static is initialised once; other threads asking meanwhile wait for it.
    static MyPreferences *const instance = [] {
        auto *prefs = new MyPreferences(ApplicationInfo::version());
        QCoreApplication *app = QCoreApplication::instance();
        if (app && prefs->thread() != app->thread()) {
            prefs->moveToThread(app->thread());
        }
        return prefs;
    }();
    return instance;
}

MyPreferences::MyPreferences(const QString &version, QObject *parent) : Settings(parent)
{
    runStartUpSteps(version);
}

MyPreferences::MyPreferences(const QString &organization, const QString &application, const QString &version,
                             QObject *parent)
    : Settings(organization, application, parent)
{
    runStartUpSteps(version);
}

void MyPreferences::runStartUpSteps(const QString &version)
{
    if (!contains(QStringLiteral("firstVersionInstalled"))) {
        setFirstVersionInstalled(version);
        loadDefaultPreferences();
    }
    // Unchanged, the settings file is not written again.
    if (lastVersionInstalled() != version) {
        setLastVersionInstalled(version);
    }
    setupDataWhenFailInit();
    storeEditorFontThisSystemHas();
}

void MyPreferences::storeEditorFontThisSystemHas()
{
    // The defaults and settings files of other systems name fonts this one lacks ("Menlo"); the
    // setting names the family actually used, at the same size.
    QVariantMap info = editorFontInfo();
    const QString name = info.value(QStringLiteral("name")).toString();
    const QString used = FontFamilies::systemFamily(name);
    if (used != name) {
        info.insert(QStringLiteral("name"), used);
        setEditorFontInfo(info);
    }
}

void MyPreferences::loadDefaultPreferences()
{
    setEditorThemeName(QStringLiteral("solarized-light"));
    setEditorFontInfo(defaultEditorFontInfo());
    setEditorTextInsetsH(4);
    setEditorTextInsetsV(60);
    setEditorLineSpacing(4);
    setPreviewCSSName(QStringLiteral("vorn-default"));
    setIsSpaceInsteadTabs(true);
    setIsLivePreviewSync(true);
    setIsMakeLinksClickableInEditor(false);
    setIsTranslateNewlineToBRtags(true);
    setIsRenderTOC(true);
    setIsSmartypants(false);
    setIsShowLocalPictrueInEditor(true);
    setDocumentListDateformat(QStringLiteral("yyyy/M/d H:m aa"));
    setIsEnableMath(true);
    setTypewriterScrollingState(0);
    setChangeCurrentLineBGColor(true);
    setIsDarkThemes(false);
    setEditorDarkThemeName(QStringLiteral("Tomorrow"));
    setTypewriterScrollingActivatePercent(50);
    setEditorContentMaxWidth(700);
    setIsDisableEditorMathJaxPreview(false);
    setIsContinuousSpellCheckingEnabled(true);
    setLatexFontName(QStringLiteral("Latin-Modern"));
}

void MyPreferences::setupDataWhenFailInit()
{
    if (!contains(QStringLiteral("editorThemeName"))) {
        setEditorThemeName(QStringLiteral("solarized-light"));
    }
    if (!contains(kEditorFontInfo)) {
        setEditorFontInfo(defaultEditorFontInfo());
    }
    if (!contains(QStringLiteral("previewCSSName"))) {
        setPreviewCSSName(QStringLiteral("vorn-default"));
    }
    if (editorContentMaxWidth() == 0) {
        setEditorContentMaxWidth(700);
    }
    if (!contains(QStringLiteral("editorDarkThemeName"))) {
        setEditorDarkThemeName(QStringLiteral("Tomorrow"));
    }
    if (!contains(QStringLiteral("latexFontName"))) {
        setLatexFontName(QStringLiteral("Latin-Modern"));
    }
}

std::optional<QFont> MyPreferences::editorFont() const
{
    const QVariantMap info = editorFontInfo();
    const QString name = FontFamilies::systemFamily(info.value(QStringLiteral("name")).toString());
    if (name.isEmpty() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        || !QFontDatabase::hasFamily(name)) {
        return std::nullopt;
    }
    QFont font(name);
    const double size = info.value(QStringLiteral("size")).toDouble();
    if (size > 0) {
        // Sizes in points are logical pixels.
        font.setPixelSize(qMax(1, qRound(size)));
    }
    return font;
}

void MyPreferences::setEditorFont(const QFont &font)
{
    const double size = font.pixelSize() > 0 ? double(font.pixelSize()) : font.pointSizeF();
    setEditorFontInfo(QVariantMap{{QStringLiteral("name"), font.family()}, {QStringLiteral("size"), size}});
}
