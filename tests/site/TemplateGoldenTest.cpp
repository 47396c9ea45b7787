// The golden table in data/template_cases.json: each case is a template, its variables, and the
// output and error lines one run must give (a null output means the run returns nothing).
#include "tests/site/SiteTestSupport.h"

#include "site/TQTemplateMarker.h"
#include "site/TQTemplateValue.h"

#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct GoldenCase {
    std::string name;
    QString templateText;
    QJsonValue vars;
    QString now;
    QString delimiters;
    QString engine;
    std::optional<QString> output;
    QStringList errors;
};

void PrintTo(const GoldenCase &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<GoldenCase> loadCases()
{
    QFile file(QStringLiteral(VORN_TEST_DATA_DIR "/template_cases.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    std::vector<GoldenCase> cases;
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("cases")).toArray();
    for (const QJsonValue &value : array) {
        const QJsonObject o = value.toObject();
        GoldenCase c;
        c.name = o.value(QLatin1String("name")).toString().toStdString();
        c.templateText = o.value(QLatin1String("template")).toString();
        c.vars = o.value(QLatin1String("vars"));
        c.now = o.value(QLatin1String("now")).toString();
        c.delimiters = o.value(QLatin1String("delimiters")).toString();
        c.engine = o.value(QLatin1String("engine")).toString();
        if (!o.value(QLatin1String("output")).isNull()) {
            c.output = o.value(QLatin1String("output")).toString();
        }
        for (const QJsonValue &line : o.value(QLatin1String("errors")).toArray()) {
            c.errors.append(line.toString());
        }
        cases.push_back(c);
    }
    return cases;
}

// Markers that misuse the block and range values the engine hands them.
class OddMarkers : public TQTemplateMarker
{
public:
    explicit OddMarkers(TQTemplateEngine *engine) : m_engine(engine) {}
    QStringList markers() const override
    {
        return {QStringLiteral("both"), QStringLiteral("noend"), QStringLiteral("jump")};
    }
    QStringList endMarkersForMarker(const QString &) const override { return {}; }
    QVariant markerEncountered(const QString &marker, const QStringList &, TQTemplateRange range, bool &blockStarted,
                               bool &blockEnded, bool &, TQTemplateRange &nextRange, const TQTemplateBlockFrame *,
                               QVariantMap &newVariables) override
    {
        if (marker == QLatin1String("both")) {
            blockStarted = blockEnded = true;
            newVariables.insert(QStringLiteral("v"), QStringLiteral("set"));
            return QStringLiteral("B");
        }
        if (marker == QLatin1String("noend")) {
            blockStarted = true;
            newVariables.insert(QStringLiteral("v"), QStringLiteral("set"));
            return QStringLiteral("N");
        }
        nextRange = {range.end(), m_engine->templateContents().size() - range.end() + 1};
        return QStringLiteral("J");
    }
    void engineFinishedProcessingTemplate() override {}

private:
    TQTemplateEngine *m_engine;
};

class TemplateGolden : public ::testing::TestWithParam<GoldenCase>
{
protected:
    void SetUp() override { SiteTest::useUtcAndPlainLocale(); }
};

TEST_P(TemplateGolden, RendersAndReports)
{
    const GoldenCase &c = GetParam();
    SiteTest::Engine e;
    if (c.engine == QLatin1String("matcherless")) {
        e.engine.setMatcher(nullptr);
    } else if (c.engine == QLatin1String("odd-markers")) {
        e.engine.loadMarker(std::make_shared<OddMarkers>(&e.engine));
    } else {
        ASSERT_TRUE(c.engine.isEmpty()) << "unknown engine " << c.engine.toStdString();
    }
    if (!c.delimiters.isEmpty()) {
        const QStringList d = c.delimiters.split(QLatin1Char(' '));
        ASSERT_EQ(d.size(), 5);
        e.engine.setMarkerStartDelimiter(d[0]);
        e.engine.setMarkerEndDelimiter(d[1]);
        e.engine.setExpressionStartDelimiter(d[2]);
        e.engine.setExpressionEndDelimiter(d[3]);
        e.engine.setFilterDelimiter(d[4]);
    }
    if (!c.now.isEmpty()) {
        const QDateTime now = QDateTime::fromString(c.now, Qt::ISODate);
        ASSERT_TRUE(now.isValid());
        e.engine.setClock([now] { return now; });
    }
    QString error;
    const QVariantMap vars = TQTemplateValue::fromJson(c.vars, &error).toMap();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    const std::optional<QString> output = e.engine.processTemplate(c.templateText, vars);
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(e.recorder.errors, c.errors);
}

INSTANTIATE_TEST_SUITE_P(Cases, TemplateGolden, ::testing::ValuesIn(loadCases()),
                         [](const ::testing::TestParamInfo<GoldenCase> &info) { return info.param.name; });

TEST(TemplateGoldenTable, HasCasesForEveryErrorCode)
{
    const std::vector<GoldenCase> cases = loadCases();
    ASSERT_GT(cases.size(), 50u);
    QSet<QString> codes;
    for (const GoldenCase &c : cases) {
        for (const QString &line : c.errors) {
            codes.insert(line.section(QLatin1Char(' '), 1, 1));
        }
    }
    EXPECT_EQ(codes.size(), 8) << QStringList(codes.values()).join(u',').toStdString();
}

} // namespace
