// vorn-dev md-engine: renders Markdown with the engine's HTML (or TOC) renderer.
#include "tests/kit/DevCommand.h"

#include "hoedown/buffer.h"
#include "hoedown/document.h"
#include "hoedown/html.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>

namespace CmdMdEngine {

namespace {

const char *const kUsage = "usage: vorn-dev md-engine [--extensions HEX] [--render-flags HEX] [--nesting N] "
                           "[--toc-level N] [--toc-only] [--smartypants] [FILE]";

// Accepts hexadecimal with or without a 0x prefix: "0x1F" becomes "1F" and gives 31, while "0x"
// alone leaves nothing and is refused. value is untouched on failure.
bool parseHex(const QString &text, unsigned int &value)
{
    QString t = text;
    if (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X"))) {
        t = t.mid(2);
    }
    bool ok = false;
    // Parsed as 64 bits so that a number too large for 32 bits is seen and refused. 1FFFFFFFF
    // would otherwise be cut to FFFFFFFF without notice.
    const qulonglong v = t.toULongLong(&ok, 16);
    if (!ok || t.isEmpty() || v > 0xFFFFFFFFull) {
        return false;
    }
    value = static_cast<unsigned int>(v);
    return true;
}

bool readAll(FILE *in, QByteArray &out)
{
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        out.append(chunk, qsizetype(n));
    }
    // fread returns 0 both at the end of the input and on an error; ferror tells the two apart.
    return !std::ferror(in);
}

// Passes flags, nesting and TOC level to hoedown as given, with no stored settings involved, then
// writes the resulting bytes straight to standard output.
int runMdEngine(int, char **, const QStringList &args)
{
    unsigned int extensions = 0, renderFlags = 0;
    qulonglong nesting = 16;
    int tocLevel = 0;
    bool tocOnly = false, smartypants = false;
    QString file;

    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--extensions") || a == QLatin1String("--render-flags")) {
            unsigned int v = 0;
            // hasValue is tested first, so args[i + 1] is never read past the end of the list. The
            // index moves on only once the value has been accepted.
            if (!hasValue || !parseHex(args[i + 1], v)) {
                return DevCommand::fail(QStringLiteral("md-engine: %1 needs a hexadecimal number").arg(a));
            }
            (a == QLatin1String("--extensions") ? extensions : renderFlags) = v;
            ++i;
        } else if (a == QLatin1String("--nesting")) {
            // ok stays false when the value is missing, so that case gets the same message as a
            // value that is not a number.
            bool ok = false;
            nesting = hasValue ? args[i + 1].toULongLong(&ok) : 0;
            if (!ok || nesting == 0) {
                return DevCommand::fail(QStringLiteral("md-engine: --nesting needs a number of 1 or more"));
            }
            ++i;
        } else if (a == QLatin1String("--toc-level")) {
            bool ok = false;
            tocLevel = hasValue ? args[i + 1].toInt(&ok) : -1;
            if (!ok || tocLevel < 0) {
                return DevCommand::fail(QStringLiteral("md-engine: --toc-level needs a number of 0 or more"));
            }
            ++i;
        } else if (a == QLatin1String("--toc-only")) {
            tocOnly = true;
        } else if (a == QLatin1String("--smartypants")) {
            smartypants = true;
        } else if (a.startsWith(QLatin1String("--")) || !file.isEmpty()) {
            return DevCommand::fail(QString::fromLatin1(kUsage));
        } else {
            file = a;
        }
    }

    QByteArray input;
    if (file.isEmpty()) {
        if (!readAll(stdin, input)) {
            return DevCommand::fail(QStringLiteral("md-engine: cannot read standard input"));
        }
    } else {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            return DevCommand::fail(QStringLiteral("md-engine: cannot read '%1': %2").arg(file, f.errorString()));
        }
        input = f.readAll();
    }

    // The level goes to either renderer, but the render flags only reach the HTML one; with
    // --toc-only they have no effect.
    hoedown_renderer_callbacks *renderer = tocOnly
        ? hoedown_html_toc_renderer_create(tocLevel)
        : hoedown_html_renderer_create(static_cast<hoedown_html_render_flags>(renderFlags), tocLevel);
    // The document works with the renderer's state while rendering, so the renderer has to outlive
    // it. The 64 below is the step in which the buffer grows, not a limit on the output.
    hoedown_document *doc = hoedown_document_new(renderer, extensions, static_cast<size_t>(nesting));
    hoedown_buffer *out = hoedown_buffer_create(64);
    hoedown_document_render(doc, out, reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));

    // Smart punctuation is a second pass over the finished HTML, not over the Markdown. It needs
    // its own buffer because it reads from out while it writes.
    if (smartypants) {
        hoedown_buffer *smart = hoedown_buffer_create(64);
        hoedown_smartypants_render(smart, out->data, out->size);
        std::fwrite(smart->data, 1, smart->size, stdout);
        hoedown_buffer_free(smart);
    } else {
        // Written by size, since a hoedown buffer is not guaranteed to end in a zero byte.
        std::fwrite(out->data, 1, out->size, stdout);
    }

    // Released in reverse order of creation, the document before the renderer it was built on.
    hoedown_buffer_free(out);
    hoedown_document_destroy(doc);
    hoedown_html_renderer_destroy(renderer);
    return 0;
}

DevCommand cmd("md-engine",
               "md-engine [--extensions HEX] [--render-flags HEX] [--nesting N] [--toc-level N] [--toc-only] "
               "[--smartypants] [FILE]",
               runMdEngine);

} // namespace

} // namespace CmdMdEngine
