#include "tests/site/SiteTestSupport.h"

#include "site/TQTemplateMarker.h"
#include "site/TQTemplateStandardFilters.h"
#include "site/TQTemplateStandardMarkers.h"
#include "site/TQTemplateValue.h"

#include "tests/support/TestSupport.h"

#include <QColor>
#include <QDir>

#include <gtest/gtest.h>

namespace {

const QString kWorld = QStringLiteral("World");

TEST(TemplateEngine, GlobalsOutliveRunsAndRunVariablesDoNot)
{
    SiteTest::Engine e;
    e.engine.setObject(QStringLiteral("Site"), QStringLiteral("site"));
    e.engine.addEntriesFromDictionary({{QStringLiteral("year"), qint64(2024)}});
    EXPECT_EQ(e.engine.objectForKey(QStringLiteral("year")), QVariant(qint64(2024)));

    EXPECT_EQ(e.render(QStringLiteral("{% set x 1 %}{{ site }} {{ year }}{{ x }}")), QStringLiteral("Site 20241"));
    EXPECT_EQ(e.engine.templateVariables().value(QStringLiteral("x")), QVariant(QStringLiteral("1")));
    EXPECT_EQ(e.engine.remainingRange().location, TQTemplateRange::NotFound);
    EXPECT_EQ(e.render(QStringLiteral("{{ site }}{{ x }}")), QStringLiteral("Site"));
    EXPECT_EQ(e.recorder.errors, QStringList{QStringLiteral("error 3 1 \"x\" is not a valid variable")});
    EXPECT_EQ(e.recorder.domains, QStringList{QStringLiteral("TQTemplateEngineErrorDomain")});
    EXPECT_EQ(e.engine.templateContents(), QStringLiteral("{{ site }}{{ x }}"));
    EXPECT_EQ(TQTemplateEngine::engineVersion(), QStringLiteral("1.0.1"));
}

TEST(TemplateEngine, StoresThroughPathsWithoutTouchingTheCallersValues)
{
    SiteTest::Engine e;
    const QVariantMap post{{QStringLiteral("title"), QStringLiteral("A")},
                           {QStringLiteral("tags"), QVariantList{QStringLiteral("x"), QStringLiteral("y")}}};
    const QVariantMap vars{{QStringLiteral("post"), post}};
    EXPECT_EQ(e.render(QStringLiteral("{% set post.title B %}{% set post.tags.1 z %}{{ post.title }}"
                                      "{% for t in post.tags %}{{ t }}{% /for %}"),
                       vars),
              QStringLiteral("Bxz"));
    EXPECT_EQ(vars.value(QStringLiteral("post")).toMap(), post);
    EXPECT_EQ(e.engine.templateVariables().value(QStringLiteral("post")).toMap().value(QStringLiteral("title")),
              QVariant(QStringLiteral("B")));
    // A new name through a path that leads nowhere goes into the innermost scope under the whole name.
    e.engine.setValue(QStringLiteral("v"), QStringLiteral("post.none.x"), false);
    EXPECT_EQ(e.engine.templateVariables().value(QStringLiteral("post.none.x")), QVariant(QStringLiteral("v")));
}

TEST(TemplateEngine, GivesTheContainerAndKeyOfAValue)
{
    SiteTest::Engine e;
    const QVariantMap post{{QStringLiteral("title"), QStringLiteral("A")}};
    e.render(QString(), {{QStringLiteral("post"), post}});

    QVariant parent;
    QString key;
    EXPECT_EQ(e.engine.valueForVariable(QStringLiteral("post.title"), &parent, &key), QVariant(QStringLiteral("A")));
    EXPECT_EQ(parent.toMap(), post);
    EXPECT_EQ(key, QStringLiteral("title"));

    EXPECT_FALSE(e.engine.valueForVariable(QStringLiteral("post.none.x"), &parent, &key).isValid());
    EXPECT_EQ(parent.toMap(), post);
    EXPECT_EQ(key, QStringLiteral("none"));

    EXPECT_EQ(e.engine.valueForVariable(QStringLiteral("post"), &parent, &key).toMap(), post);
    EXPECT_EQ(parent.toMap(), e.engine.templateVariables());
    EXPECT_EQ(key, QStringLiteral("post"));
    // Globals are looked at after the run's variables.
    EXPECT_EQ(e.engine.resolveVariable(QStringLiteral("engine.delimiters.expressionEnd")), QVariant(QStringLiteral("}}")));
    EXPECT_FALSE(e.engine.resolveVariable(QStringLiteral("nothing")).isValid());
}

TEST(TemplateEngine, TellsTheDelegateOfBlocksAndTheEnd)
{
    SiteTest::Engine e;
    EXPECT_EQ(e.render(QStringLiteral("{% if true %}{% for 1 to 2 %}{% section s %}.{% /section %}{% /for %}{% /if %}")),
              QStringLiteral(".."));
    EXPECT_EQ(e.recorder.events,
              (QStringList{QStringLiteral("start if"), QStringLiteral("start for"), QStringLiteral("start section"),
                           QStringLiteral("end section"), QStringLiteral("start section"), QStringLiteral("end section"),
                           QStringLiteral("end for"), QStringLiteral("end if"), QStringLiteral("finished")}));
}

// A marker set of a theme's own: "shout" writes its words in capitals, and it also claims "if".
class ShoutMarkers : public TQTemplateMarker
{
public:
    QStringList markers() const override { return {QStringLiteral("if"), QStringLiteral("shout")}; }
    QStringList endMarkersForMarker(const QString &) const override { return {}; }
    QVariant markerEncountered(const QString &marker, const QStringList &arguments, TQTemplateRange, bool &, bool &,
                               bool &, TQTemplateRange &, const TQTemplateBlockFrame *, QVariantMap &) override
    {
        return marker == QLatin1String("shout") ? arguments.join(u' ').toUpper() : QStringLiteral("!");
    }
    void engineFinishedProcessingTemplate() override { ++finished; }
    int finished = 0;
};

TEST(TemplateEngine, FirstRegistrationOfAMarkerNameWins)
{
    SiteTest::Engine e;
    auto shout = std::make_shared<ShoutMarkers>();
    e.engine.loadMarker(shout);
    EXPECT_EQ(e.render(QStringLiteral("{% shout hi there %}{% if false %}x{% /if %}")), QStringLiteral("HI THERE"));
    // Told once per name it was registered under.
    EXPECT_EQ(shout->finished, 1);
    EXPECT_TRUE(e.recorder.errors.isEmpty());
}

TEST(TemplateEngine, RunsWithoutADelegate)
{
    TQTemplateEngine engine;
    EXPECT_FALSE(engine.processTemplate(QStringLiteral("{{ x }}"), {}));
    engine.setMatcher(ICUTemplateMatcher::matcherWithTemplateEngine(&engine));
    EXPECT_EQ(engine.processTemplate(QStringLiteral("a{{ x }}{% /if %}{% if true %}b"), {}), QStringLiteral("ab"));
}

TEST(TemplateEngine, NowFollowsTheClock)
{
    SiteTest::Engine e;
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = e.engine.now();
    EXPECT_LE(before.secsTo(now), 5);
    EXPECT_GE(before.secsTo(now), 0);
    const QDateTime fixed = QDateTime::fromString(QStringLiteral("2001-02-03T04:05:06Z"), Qt::ISODate);
    e.engine.setClock([fixed] { return fixed; });
    EXPECT_EQ(e.engine.now(), fixed);
}

TEST(TemplateEngine, ReadsTemplateFilesInTheirEncoding)
{
    SiteTest::useUtcAndPlainLocale();
    SiteTest::Engine e;
    const QString dir = VornTest::homePath();
    const QString utf8 = dir + QStringLiteral("/utf8.html");
    ASSERT_TRUE(VornTest::writeFile(utf8, QStringLiteral("café {{ name }} à la carte").toUtf8()));
    EXPECT_EQ(e.engine.processTemplateInFileAtPath(utf8, {{QStringLiteral("name"), kWorld}}),
              QStringLiteral("café World à la carte"));
    const QString utf16 = dir + QStringLiteral("/utf16.html");
    const QString text = QStringLiteral("żółć {{ name }}");
    QByteArray bytes("\xff\xfe");
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    ASSERT_TRUE(VornTest::writeFile(utf16, bytes));
    EXPECT_EQ(e.engine.processTemplateInFileAtPath(utf16, {{QStringLiteral("name"), kWorld}}), QStringLiteral("żółć World"));

    EXPECT_FALSE(e.engine.processTemplateInFileAtPath(dir + QStringLiteral("/missing.html"), {}));
    EXPECT_FALSE(e.engine.processTemplateInFileAtPath(dir, {}));
    EXPECT_TRUE(e.recorder.errors.isEmpty());
}

TEST(TemplateMarkers, ReadNumbersAndTruthOfWords)
{
    SiteTest::Engine e;
    e.render(QString(), {{QStringLiteral("five"), QStringLiteral("5")},
                         {QStringLiteral("half"), 2.5},
                         {QStringLiteral("yes"), true},
                         {QStringLiteral("word"), QStringLiteral("abc")},
                         {QStringLiteral("zero"), 0.0},
                         {QStringLiteral("date"), QDateTime::currentDateTime()},
                         {QStringLiteral("list"), QVariantList{1}}});
    TQTemplateStandardMarkers markers(&e.engine);
    const struct {
        const char *word;
        bool checkVariables;
        bool numeric;
        qint64 value;
    } numbers[] = {
        {"0abc", false, true, 0}, {"007", false, true, 7},   {" 5", false, true, 5},   {"-12x", false, true, -12},
        {"-0", false, false, 0},  {"abc", false, false, 0},  {"", true, false, 0},    {"five", false, false, 0},
        {"five", true, true, 5},  {"half", true, true, 2},   {"yes", true, true, 1},  {"word", true, false, 0},
        {"date", true, false, 0}, {"list", true, false, 0},  {"nothing", true, false, 0},
        {"99999999999999999999", false, true, std::numeric_limits<qint64>::max()},
    };
    for (const auto &n : numbers) {
        qint64 value = -1;
        EXPECT_EQ(markers.argIsNumeric(QString::fromLatin1(n.word), &value, n.checkVariables), n.numeric) << n.word;
        EXPECT_EQ(value, n.value) << n.word;
    }
    for (const char *word : {"five", "half", "yes", "word", "date", "list", "true"}) {
        EXPECT_TRUE(markers.argIsTrue(QString::fromLatin1(word))) << word;
    }
    for (const char *word : {"zero", "nothing", "false", "1"}) {
        EXPECT_FALSE(markers.argIsTrue(QString::fromLatin1(word))) << word;
    }
    EXPECT_FALSE(markers.argIsTrue(QString()));
}

TEST(TemplateFilters, FormatColoursByTheirEightBitComponents)
{
    TQTemplateStandardFilters filters;
    const QStringList hex{QStringLiteral("Hex")};
    const auto format = [&](const QColor &c) {
        return filters.filterInvoked(QStringLiteral("color_format"), hex, QVariant::fromValue(c)).toString();
    };
    EXPECT_EQ(format(QColor::fromRgbF(0.5f, 0.25f, 1.0f)), QStringLiteral("8040ff"));
    EXPECT_EQ(format(QColor::fromCmyk(0, 0, 255, 0)), QStringLiteral("ffff00"));
    EXPECT_EQ(format(QColor::fromHsv(0, 255, 128)), QStringLiteral("800000"));
    EXPECT_EQ(format(QColor()), QStringLiteral("000000"));
}

TEST(TemplateFilters, CapitalizeWordsBetweenAnyWhiteSpace)
{
    TQTemplateStandardFilters filters;
    const auto capitalized = [&](const QString &text) {
        return filters.filterInvoked(QStringLiteral("capitalized"), {}, text).toString();
    };
    EXPECT_EQ(capitalized(QStringLiteral("hELLO\tthe\nwide\u00a0wORLD  1st éTÉ \U00010428x")),
              QStringLiteral("Hello\tThe\nWide\u00a0World  1st Été \U00010400x"));
}

TEST(TemplateValues, TextForms)
{
    SiteTest::useUtcAndPlainLocale();
    const struct {
        QVariant value;
        QString text;
    } cases[] = {
        {QVariant(), QString()},
        {1.0 / 3, QStringLiteral("0.3333333333333333")},
        {1e-7, QStringLiteral("0.0000001")},
        {-2.0, QStringLiteral("-2")},
        {int(-3), QStringLiteral("-3")},
        {quint64(18446744073709551615ULL), QStringLiteral("18446744073709551615")},
        {QVariant::fromValue(QColor(1, 2, 255, 10)), QStringLiteral("#0102ff")},
        {QDateTime::fromString(QStringLiteral("2024-02-29T23:30:00+02:00"), Qt::ISODate),
         QStringLiteral("2024-02-29T21:30:00Z")},
        {QStringList{QStringLiteral("a\"b\\"), QStringLiteral("\n\x01")}, QStringLiteral("[\"a\\\"b\\\\\",\"\\n\\u0001\"]")},
        {QVariantMap{{QStringLiteral("k"), QVariantList{}}, {QStringLiteral("e"), QVariantMap{}}},
         QStringLiteral("{\"e\":{},\"k\":[]}")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TQTemplateValue::textForm(c.value), c.text) << c.text.toStdString();
    }
}

TEST(TemplateValues, FromJsonWithDatesAndColours)
{
    QString error;
    const QVariantMap vars = TQTemplateValue::variablesFromJson(
        R"({"n": 9007199254740993, "d": 1.5, "s": "x", "b": false, "z": null, "l": [1, {"$color": "#102030"}],
            "when": {"$date": "2024-02-29T13:05:09.250+01:00"}, "two": {"$date": "x", "more": 1}})", &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(vars.value(QStringLiteral("n")), QVariant(qint64(9007199254740993LL)));
    EXPECT_EQ(vars.value(QStringLiteral("d")).typeId(), QMetaType::Double);
    EXPECT_EQ(vars.value(QStringLiteral("b")), QVariant(false));
    EXPECT_TRUE(vars.contains(QStringLiteral("z")));
    EXPECT_FALSE(vars.value(QStringLiteral("z")).isValid());
    EXPECT_EQ(vars.value(QStringLiteral("l")).toList().at(1).value<QColor>(), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(vars.value(QStringLiteral("when")).toDateTime().toMSecsSinceEpoch(), 1709208309250LL);
    EXPECT_EQ(vars.value(QStringLiteral("two")).typeId(), QMetaType::QVariantMap);

    for (const char *bad : {"[1]", "{", R"({"d": {"$date": "yesterday"}})", R"({"c": {"$color": "#12"}})"}) {
        EXPECT_TRUE(TQTemplateValue::variablesFromJson(bad, &error).isEmpty()) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

} // namespace
