#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class KPLLibraryExtensionItem;
using KPLLibraryExtensionItemPtr = std::shared_ptr<KPLLibraryExtensionItem>;

// Kind of an extension field: one value for the whole site, or one value per document.
enum KPLExtensionType : int {
    KPLExtensionTypeSite = 0,
    KPLExtensionTypeDocument = 1,
};

// The definition of one extension field of a site: a template variable ("ext_" + the variable
// name) with the label, height and placeholder of its input box. Stored as JSON keyed by the
// property names; a property without value (a null string, no extra data) is left out.
class KPLLibraryExtensionItem
{
public:
    // The height of a new input box and the least height ever reported.
    static constexpr qint64 kMinimumInputFieldHeight = 22;

    // A definition read from JSON starts like this: no strings, height 0 (reported as 22).
    KPLLibraryExtensionItem() = default;
    // As the field dialog makes one: height 22 and an empty example text.
    static KPLLibraryExtensionItemPtr initWithTitle(const QString &title, const QString &variableName);

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString variableName() const { return m_variableName; }
    void setVariableName(const QString &name) { m_variableName = name; }
    // The stored height when it is 22 or more, else 22 (which also replaces the stored value).
    qint64 inputFieldHeight();
    void setInputFieldHeight(qint64 height) { m_inputFieldHeight = height; }
    QString exampleText() const { return m_exampleText; }
    void setExampleText(const QString &text) { m_exampleText = text; }
    // Free extra data, kept and written back as read.
    std::optional<QJsonObject> extData() const { return m_extData; }
    void setExtData(const std::optional<QJsonObject> &data) { m_extData = data; }
    // Set on definitions that come from a theme's files; neither copied nor coded.
    bool isThemeExtension() const { return m_isThemeExtension; }
    void setIsThemeExtension(bool value) { m_isThemeExtension = value; }

    // "title", "variableName", "inputFieldHeight", "exampleText", "extData".
    static QStringList mutableKeys();
    QVariant valueForKey(const QString &key);
    void setValueForKey(const QString &key, const QVariant &value);
    // A new definition with every key of `mutableKeys`.
    KPLLibraryExtensionItemPtr copy();
    // The definition as an archive object (each key of `mutableKeys` that has a value), and back.
    QVariantMap encodeWithCoder();
    static KPLLibraryExtensionItemPtr initWithCoder(const QVariantMap &coder);

    // The definition's JSON object; the height is read through the rule above.
    QJsonObject toJsonObject();
    // A definition from a JSON object, leniently: missing keys keep their defaults, other keys
    // and values of the wrong type are ignored; "isThemeExtension" may be a boolean or 0/1.
    static KPLLibraryExtensionItemPtr fromJsonObject(const QJsonObject &object);

    // Definition JSON: a compact array of definition objects ("[]" for none).
    static QByteArray definitionJson(const QList<KPLLibraryExtensionItemPtr> &items);
    // The definitions of a JSON array text; nothing when the text is not a JSON array (elements
    // that are not objects are skipped).
    static std::optional<QList<KPLLibraryExtensionItemPtr>> itemsFromDefinitionJson(const QByteArray &json);

private:
    QString m_title;
    QString m_variableName;
    qint64 m_inputFieldHeight = 0;
    QString m_exampleText;
    std::optional<QJsonObject> m_extData;
    bool m_isThemeExtension = false;
};
