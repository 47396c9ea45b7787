#pragma once

#include "highlight/pmh_parser.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace HighlightTest {

struct Span {
    std::string kind;
    uint64_t pos = 0;
    uint64_t end = 0;
    std::string label;   // "" when null
    std::string address; // "" when null

    bool operator==(const Span &o) const { return kind == o.kind && pos == o.pos && end == o.end; }
};

inline std::ostream &operator<<(std::ostream &os, const Span &s)
{
    return os << s.kind << ' ' << s.pos << ' ' << s.end;
}

// Parses text and returns every language element, ordered by start, kind and end.
inline std::vector<Span> parse(const std::string &text, int extensions = pmh_EXTENSION_NONE)
{
    pmh_Element **result = nullptr;
    pmh_parse_markdown(text.c_str(), extensions, &result);
    pmh_sort_elements(result);
    std::vector<std::tuple<uint64_t, int, uint64_t, Span>> all;
    for (int kind = 0; kind < pmh_NUM_LANG_TYPES; ++kind) {
        for (pmh_Element *e = result[kind]; e; e = e->next) {
            Span s{pmh_element_kind_name(pmh_element_kind(kind)), e->pos, e->end,
                   e->label ? e->label : "", e->address ? e->address : ""};
            all.emplace_back(e->pos, kind, e->end, s);
        }
    }
    pmh_release_elements(result);
    std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) {
        return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a))
            < std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
    });
    std::vector<Span> out;
    for (auto &t : all)
        out.push_back(std::get<3>(t));
    return out;
}

// The elements as "KIND pos end" lines, the format of vorn-dev hl.
inline std::string format(const std::vector<Span> &spans)
{
    std::string out;
    for (const Span &s : spans)
        out += s.kind + ' ' + std::to_string(s.pos) + ' ' + std::to_string(s.end) + '\n';
    return out;
}

inline std::vector<Span> ofKind(const std::vector<Span> &spans, const std::string &kind)
{
    std::vector<Span> out;
    for (const Span &s : spans)
        if (s.kind == kind)
            out.push_back(s);
    return out;
}

} // namespace HighlightTest
