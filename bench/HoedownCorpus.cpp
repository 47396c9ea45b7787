#include "bench/HoedownCorpus.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <cstdint>

namespace {

struct Rng {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 11);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

const char *const kWords[] = {
    "the", "editor", "renders", "markdown", "into", "a", "preview", "while", "you", "type", "notes", "library",
    "quickly", "with", "every", "heading", "list", "table", "and", "code", "block", "stays", "readable", "for",
    "writers", "who", "prefer", "plain", "text", "files", "over", "opaque", "formats", "because", "they", "last",
    "décor", "naïve", "über", "文档", "é", "of", "in", "on", "is", "it", "to", "that", "this", "from",
};
constexpr uint32_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

void words(std::string &out, Rng &rng, int n)
{
    for (int i = 0; i < n; ++i) {
        if (i)
            out += ' ';
        out += kWords[rng.below(kWordCount)];
    }
}

void sentence(std::string &out, Rng &rng, int &refCounter)
{
    const int n = 6 + int(rng.below(12));
    for (int i = 0; i < n; ++i) {
        if (i)
            out += ' ';
        switch (rng.below(24)) {
        case 0: out += "*"; words(out, rng, 2); out += "*"; break;
        case 1: out += "**"; words(out, rng, 2); out += "**"; break;
        case 2: out += "`"; words(out, rng, 1); out += "()`"; break;
        case 3: out += "["; words(out, rng, 2); out += "](https://example.com/"; words(out, rng, 1); out += ")"; break;
        case 4: out += "["; words(out, rng, 1); out += "][ref" + std::to_string(rng.below(uint32_t(refCounter + 1))) + "]"; break;
        case 5: out += "https://vorn.example.org/docs/page"; break;
        case 6: out += "~~"; words(out, rng, 1); out += "~~"; break;
        case 7: out += "5 < 7 & \"quoted\""; break;
        case 8: out += "$x^2$"; break;
        default: out += kWords[rng.below(kWordCount)];
        }
    }
    out += ". ";
}

void paragraph(std::string &out, Rng &rng, int &refCounter)
{
    const int lines = 1 + int(rng.below(4));
    for (int l = 0; l < lines; ++l) {
        sentence(out, rng, refCounter);
        sentence(out, rng, refCounter);
        out += '\n';
    }
    out += '\n';
}

} // namespace

std::string makeMarkdownCorpus(size_t minBytes)
{
    Rng rng;
    std::string out;
    out.reserve(minBytes + 65536);
    int section = 0, refCounter = 0;

    while (out.size() < minBytes) {
        out += (section % 5 == 0) ? "# " : "## ";
        out += "Section " + std::to_string(section++) + ": ";
        words(out, rng, 3);
        out += "\n\n";

        paragraph(out, rng, refCounter);
        paragraph(out, rng, refCounter);

        switch (rng.below(6)) {
        case 0:
        case 1: {
            const int items = 3 + int(rng.below(5));
            for (int i = 0; i < items; ++i) {
                out += (i % 3 == 2) ? "- [ ] " : (i % 3 == 1 ? "- [x] " : "- ");
                sentence(out, rng, refCounter);
                out += '\n';
                if (i == 1) {
                    out += "    - nested ";
                    words(out, rng, 4);
                    out += "\n    - another *nested* item\n";
                }
            }
            out += '\n';
            break;
        }
        case 2: {
            out += "| Name | Kind | Size | Notes |\n|:-----|:----:|-----:|-------|\n";
            const int rows = 3 + int(rng.below(6));
            for (int r = 0; r < rows; ++r) {
                out += "| ";
                words(out, rng, 1);
                out += " | `" + std::to_string(rng.below(100)) + "` | " + std::to_string(rng.below(100000)) + " | ";
                words(out, rng, 3);
                out += " |\n";
            }
            out += '\n';
            break;
        }
        case 3: {
            out += "```python\n";
            const int lines = 4 + int(rng.below(10));
            for (int l = 0; l < lines; ++l) {
                out += "def f" + std::to_string(l) + "(x):\n    return x * " + std::to_string(l) + "  # <tag> & \"q\"\n";
            }
            out += "```\n\n";
            break;
        }
        case 4: {
            out += "> ";
            sentence(out, rng, refCounter);
            out += "\n> ";
            sentence(out, rng, refCounter);
            out += "\n\n";
            break;
        }
        default: {
            const int items = 2 + int(rng.below(4));
            for (int i = 0; i < items; ++i) {
                out += std::to_string(i + 1) + ". ";
                sentence(out, rng, refCounter);
                out += '\n';
            }
            out += '\n';
            break;
        }
        }

        out += "[ref" + std::to_string(refCounter) + "]: https://example.com/ref/" + std::to_string(refCounter) +
               " \"Reference " + std::to_string(refCounter) + "\"\n\n";
        ++refCounter;
    }
    return out;
}

bool readCorpusFile(const std::string &path, std::string *text)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.is_open() && !in.bad() && !text->empty();
}

std::string takeCorpusFileArgument(int &argc, char **argv)
{
    if (argc == 2 && argv[1][0] != '-') {
        argc = 1;
        return argv[1];
    }
    return {};
}
