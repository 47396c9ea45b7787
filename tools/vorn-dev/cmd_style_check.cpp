// vorn-dev style-check FILE: parses an editor theme (.style) and prints every error with its line
// number, then the rules that were read.
#include "tests/kit/DevCommand.h"

#include "highlight/pmh_styleparser.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace CmdStyleCheck {

namespace {

// Parser callback. The context must be the QStringList that runStyleCheck passes along with this
// function, since the cast is unchecked. The message is copied into a QString, so the parser's
// buffer is not needed afterwards.
void collectError(const char *message, unsigned lineNumber, void *context)
{
    auto *errors = static_cast<QStringList *>(context);
    // The message is filled in last, so a percent sign in it is not taken for a placeholder.
    errors->append(QStringLiteral("(Line %1): %2").arg(lineNumber).arg(QString::fromUtf8(message)));
}

QString colourText(const pmh_attr_colour_value &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red).arg(c.green).arg(c.blue).arg(c.alpha);
}

// The attribute's type decides which member of its value is read, so a new kind needs a case here
// and a name in kindText.
QString valueText(const pmh_style_attribute *a)
{
    switch (a->type) {
    case pmh_attr_foreground_color:
    case pmh_attr_background_color:
    case pmh_attr_caret_color:
        return colourText(a->value.colour);
    case pmh_attr_font_size:
        // A relative size shows its sign: 2 prints as "+2 (relative)", and -2 brings its own
        // minus. An absolute size is the bare number.
        return a->value.font_size.is_relative
                   ? QStringLiteral("%1%2 (relative)")
                         .arg(a->value.font_size.size_pt >= 0 ? "+" : "")
                         .arg(a->value.font_size.size_pt)
                   : QString::number(a->value.font_size.size_pt);
    case pmh_attr_font_style: {
        QStringList flags;
        if (a->value.font_styles.italic)
            flags << "italic";
        if (a->value.font_styles.bold)
            flags << "bold";
        if (a->value.font_styles.underlined)
            flags << "underlined";
        if (a->value.font_styles.strikethrough)
            flags << "through";
        // With no flag set, the join would give an empty string, so a placeholder word is printed
        // instead.
        return flags.isEmpty() ? QStringLiteral("(none)") : flags.join(", ");
    }
    case pmh_attr_font_family:
        return QStringLiteral("\"%1\"").arg(QString::fromUtf8(a->value.text));
    case pmh_attr_other:
        return QStringLiteral("\"%1\" (no effect)").arg(QString::fromUtf8(a->value.text));
    }
    return QString();
}

// The kind is used directly as an index, so the names must stay in the order of the enum's values.
QString kindText(pmh_attr_kind kind)
{
    static const char *const names[] = {"foreground colour", "background colour", "caret colour",
                                        "font size", "font family", "font style", "other"};
    return QString::fromLatin1(names[kind]);
}

// Prints a rule's attributes in the order of its lines (the list runs from the last line).
void printRule(const QString &title, const pmh_style_attribute *list)
{
    DevCommand::out(title + "\n");
    QList<const pmh_style_attribute *> lines;
    // Prepending turns the list round: C, B, A comes out as A, B, C. Only pointers are kept, so
    // the sheet must still be alive.
    for (const pmh_style_attribute *a = list; a; a = a->next)
        lines.prepend(a);
    // Reached with a null list, which runStyleCheck passes for an element rule that kept nothing.
    if (lines.isEmpty())
        DevCommand::out(QStringLiteral("  (no accepted attributes)\n"));
    for (const pmh_style_attribute *a : lines) {
        DevCommand::out(QStringLiteral("  %1 = %2 [%3]\n")
                            .arg(QString::fromUtf8(a->name), valueText(a), kindText(a->type)));
    }
}

// Prints the errors first and then the rules that were accepted, even when there were errors. The
// result is 0 for a theme without errors and 1 otherwise.
int runStyleCheck(int, char **, const QStringList &args)
{
    if (args.size() != 1)
        return DevCommand::fail(QStringLiteral("usage: vorn-dev style-check FILE"));
    QFile file(args.first());
    if (!file.open(QIODevice::ReadOnly))
        return DevCommand::fail(QStringLiteral("cannot read %1: %2").arg(args.first(), file.errorString()));
    const QByteArray text = file.readAll();

    QStringList errors;
    // The parser gets no length and relies on the zero byte that QByteArray keeps after its data.
    // Each reported error lands in the list through the callback.
    pmh_style_sheet *sheet = pmh_parse_style_sheet(text.constData(), collectError, &errors);
    for (const QString &error : errors)
        DevCommand::out(error + "\n");
    DevCommand::out(QStringLiteral("%1 error(s)\n").arg(errors.size()));

    if (sheet->editor_styles)
        printRule(QStringLiteral("editor"), sheet->editor_styles);
    if (sheet->editor_current_line_styles)
        printRule(QStringLiteral("editor-current-line"), sheet->editor_current_line_styles);
    if (sheet->editor_selection_styles)
        printRule(QStringLiteral("editor-selection"), sheet->editor_selection_styles);
    for (int i = 0; i < pmh_NUM_LANG_TYPES; ++i) {
        const pmh_style_attribute *list = sheet->element_styles[i];
        if (!list) {
            // An entry is empty when its rule kept no attribute; later entries may still be set.
            bool later = false;
            // Looks ahead so that gaps are shown but trailing empty entries are not: with only
            // entries 0 and 2 set, entry 1 prints as "(element rule 2)" and nothing follows entry
            // 2.
            for (int j = i + 1; j < pmh_NUM_LANG_TYPES; ++j)
                later = later || sheet->element_styles[j];
            if (later)
                printRule(QStringLiteral("(element rule %1)").arg(i + 1), nullptr);
            continue;
        }
        // The element's name comes from the first attribute in the list, which is why an empty
        // entry can only be given by number.
        printRule(QString::fromLatin1(pmh_element_kind_name(list->lang_element_type)), list);
    }
    // The printed lists belong to the sheet, so it is released only after the last rule has been
    // printed.
    pmh_release_style_sheet(sheet);
    return errors.isEmpty() ? 0 : 1;
}

DevCommand styleCheck("style-check", "style-check FILE   (errors of an editor theme, then its rules)",
                      runStyleCheck);

} // namespace

} // namespace CmdStyleCheck
