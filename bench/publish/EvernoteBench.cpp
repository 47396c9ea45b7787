#include "platform/evernote/EDAMNoteStoreProtocol.h"
#include "publish/ENMLSanitizer.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>

namespace {

// A rendered document of `sections` sections: headings, paragraphs with links, a table, a code
// block, task boxes and markup the service refuses.
QString longBody(int sections)
{
    QString html;
    for (int i = 0; i < sections; ++i) {
        html += QStringLiteral("<h2 id=\"s%1\" class=\"h\">Section %1</h2>"
                               "<p style=\"color:#333\" onclick=\"x()\">Text with <a href=\"https://example.com/%1\">a link</a>, "
                               "<em>emphasis</em> &amp; <code>code</code>.</p>"
                               "<table><tr><th>a</th><th>b</th></tr><tr><td>1</td><td>2</td></tr></table>"
                               "<pre><code class=\"lang-cpp\">int main() { return %1; }</code></pre>"
                               "<ul><li><input type=\"checkbox\" checked> done</li><li><input type=\"checkbox\"> open</li></ul>"
                               "<script>var s = %1;</script><iframe src=\"https://x.example/\"></iframe>")
                    .arg(i);
    }
    return html;
}

void BM_SanitizeLongBody(benchmark::State &state)
{
    const QString html = longBody(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ENMLSanitizer::sanitizedBody(html));
    }
    state.SetBytesProcessed(state.iterations() * html.size() * 2);
}
BENCHMARK(BM_SanitizeLongBody)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

EDAMNote noteWithResources(int count, int bytesEach)
{
    EDAMNote note;
    note.title = QStringLiteral("Bench");
    note.content = QStringLiteral("<en-note>") + QString(20000, QLatin1Char('x')) + QStringLiteral("</en-note>");
    note.active = true;
    QList<EDAMResource> resources;
    for (int i = 0; i < count; ++i) {
        const QByteArray body(bytesEach, char(i));
        EDAMResource resource;
        resource.data = EDAMData(QCryptographicHash::hash(body, QCryptographicHash::Md5), qint32(body.size()), body);
        resource.mime = QStringLiteral("image/png");
        resources << resource;
    }
    note.resources = resources;
    return note;
}

void BM_WriteCreateNoteWithResources(benchmark::State &state)
{
    const EDAMNote note = noteWithResources(int(state.range(0)), 256 * 1024);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EDAMNoteStoreProtocol::createNoteCall(QStringLiteral("token"), note, 1));
    }
}
BENCHMARK(BM_WriteCreateNoteWithResources)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_ReadNoteReplyWithResources(benchmark::State &state)
{
    EDAMNote note = noteWithResources(int(state.range(0)), 256 * 1024);
    ThriftBinaryProtocol out;
    out.writeMessageBegin(QStringLiteral("getNote"), ThriftBinaryProtocol::Reply, 1);
    out.writeFieldBegin(ThriftBinaryProtocol::Struct, 0);
    note.write(out);
    out.writeFieldStop();
    const QByteArray reply = out.buffer();
    for (auto _ : state) {
        EDAMNote read;
        benchmark::DoNotOptimize(EDAMNoteStoreProtocol::readNoteReply(reply, QStringLiteral("getNote"), 1, &read));
    }
    state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(BM_ReadNoteReplyWithResources)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
