// vorn-dev hl [--notes] FILE: prints the highlighting elements of a Markdown file, one a line.
#include "tests/kit/DevCommand.h"

#include "highlight/pmh_parser.h"

#include <QFile>

#include <algorithm>
#include <tuple>
#include <vector>

namespace CmdHl {

// Flattens the parser's per-kind lists into tuples and sorts them by start, kind and end before
// printing, so the output order follows the elements and not the layout of the lists.
static int runHl(int, char **, const QStringList &args)
{
    bool notes = false;
    QString path;
    for (const QString &arg : args) {
        if (arg == QLatin1String("--notes")) {
            notes = true;
        } else if (arg.startsWith(QLatin1String("--")) || !path.isEmpty()) {
            // A second file name ends here as well as an unknown option. A file whose own name
            // begins with "--" has to be given with a path, such as ./--x.md.
            return DevCommand::fail(QStringLiteral("usage: hl [--notes] FILE"));
        } else {
            path = arg;
        }
    }
    if (path.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage: hl [--notes] FILE"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return DevCommand::fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    const QByteArray text = file.readAll(); // QByteArray keeps a terminating NUL

    pmh_Element **result = nullptr;
    pmh_parse_markdown(text.constData(), notes ? pmh_EXTENSION_NOTES : pmh_EXTENSION_NONE, &result);
    pmh_sort_elements(result);

    std::vector<std::tuple<uint64_t, uint64_t, int>> elements;
    // The result array has one slot per element kind, each the head of a linked list; a kind with
    // no elements is a null head and adds nothing.
    for (int kind = 0; kind < pmh_NUM_LANG_TYPES; ++kind) {
        for (pmh_Element *e = result[kind]; e; e = e->next) {
            elements.emplace_back(e->pos, e->end, kind);
        }
    }
    // The tuples hold copies of the numbers, so the lists can go before sorting and printing.
    pmh_release_elements(result);
    // Tuples are stored as (start, end, kind) but compared as start, kind, end: of (0, 5, 2) and
    // (0, 9, 1) the second comes first, since kind 1 precedes kind 2 although it ends later.
    std::stable_sort(elements.begin(), elements.end(), [](const auto &a, const auto &b) {
        return std::make_tuple(std::get<0>(a), std::get<2>(a), std::get<1>(a))
            < std::make_tuple(std::get<0>(b), std::get<2>(b), std::get<1>(b));
    });

    QByteArray out;
    for (const auto &[pos, end, kind] : elements) {
        out += pmh_element_kind_name(pmh_element_kind(kind));
        out += ' ';
        out += QByteArray::number(qulonglong(pos));
        out += ' ';
        out += QByteArray::number(qulonglong(end));
        out += '\n';
    }
    DevCommand::outBytes(out);
    return 0;
}

static DevCommand hlCommand("hl", "hl [--notes] FILE   print the highlighting elements of FILE (kind start end)",
                            runHl);

} // namespace CmdHl
