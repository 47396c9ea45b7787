// The XML filters of site themes and the check of the XML files a build writes.
#include "tests/site/SiteTestSupport.h"

#include "site/SiteXmlCheck.h"
#include "site/SiteXmlFilters.h"

#include <gtest/gtest.h>

using namespace SiteTest;

TEST(SiteXml, FiltersKeepAnyTextReadableInsideXml)
{
    Engine e;
    e.engine.loadFilter(std::make_shared<SiteXmlFilters>());
    const struct {
        QString value;
        const char *escaped;
        const char *cdata;
    } cases[] = {
        {QStringLiteral("Notes & Ideas"), "Notes &amp; Ideas", "<![CDATA[Notes & Ideas]]>"},
        {QStringLiteral("<b>\"it's\"</b>"), "&lt;b&gt;&quot;it&apos;s&quot;&lt;/b&gt;", "<![CDATA[<b>\"it's\"</b>]]>"},
        {QStringLiteral("a]]>b]]>"), "a]]&gt;b]]&gt;", "<![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]>"},
        // Characters XML does not allow are left out; others, tabs and line breaks stay.
        {QStringLiteral("bell\u0001\ttab\nline\uFFFF") + QChar(0xD800) + QStringLiteral("x"), "bell\ttab\nlinex",
         "<![CDATA[bell\ttab\nlinex]]>"},
        {QString::fromUtf8("Grüße 😀"), "Grüße 😀", "<![CDATA[Grüße 😀]]>"},
        {QString(), "", "<![CDATA[]]>"},
    };
    for (const auto &c : cases) {
        const QVariantMap vars{{QStringLiteral("v"), c.value}};
        EXPECT_EQ(e.render(QStringLiteral("{{ v | xml_escape }}"), vars), QString::fromUtf8(c.escaped));
        const QString cdata = e.render(QStringLiteral("{{ v | xml_cdata }}"), vars);
        EXPECT_EQ(cdata, QString::fromUtf8(c.cdata));
        // Each reads back as the text it was made of, in element text and in an attribute.
        const QByteArray doc = (QStringLiteral("<r a=\"") + e.render(QStringLiteral("{{ v | xml_escape }}"), vars)
                                + QStringLiteral("\">") + cdata + QStringLiteral("</r>"))
                                   .toUtf8();
        EXPECT_EQ(SiteXmlCheck::problemOf(doc), QString()) << doc.constData();
    }
    EXPECT_TRUE(e.recorder.errors.isEmpty()) << e.recorder.errors.join(QLatin1Char('\n')).toStdString();
    // Numbers and other values are written as their text.
    EXPECT_EQ(e.render(QStringLiteral("{{ n | xml_escape }}"), {{QStringLiteral("n"), 42}}), QStringLiteral("42"));
}

TEST(SiteXml, CheckNamesWhatIsNotWellFormed)
{
    const struct {
        const char *xml;
        const char *problem; // the start of the report; empty for a well-formed file
    } cases[] = {
        {"<?xml version=\"1.0\"?><feed><t>a &amp; b</t></feed>", ""},
        {"<feed>\n<category term=\"Notes & Ideas\"/></feed>", "line 2: "},
        {"<feed><![CDATA[ends]]> early]]></feed>", "line 1: "},
        {"<urlset><url>", "line 1: "},
        {"", "line 1: "},
        {"<a/><b/>", "line 1: "},
        // Nothing is fetched or expanded from outside the file.
        {"<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>", ""},
        {"<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/none.dtd\"><r/>", ""},
    };
    for (const auto &c : cases) {
        const QString problem = SiteXmlCheck::problemOf(QByteArray(c.xml));
        if (*c.problem == '\0') {
            EXPECT_EQ(problem, QString()) << c.xml;
        } else {
            EXPECT_TRUE(problem.startsWith(QLatin1String(c.problem))) << c.xml << ": " << problem.toStdString();
        }
    }
}
