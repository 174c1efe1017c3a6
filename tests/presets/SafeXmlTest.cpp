/*
 * Checks that SafeXml counts element nesting from the raw text and gives null for documents nested
 * too deeply, while one nested exactly maxDepth levels still parses.
 */
#include "presets/SafeXml.h"

#include <gtest/gtest.h>

TEST(SafeXml, MeasuresNestingOfElementsOnly)
{
    struct Case
    {
        const char* xml;
        int depth;
    };

    // Self-closing elements add no level, and tags in attribute values, comments or CDATA do not
    // count. Unclosed elements do: "<a><b><c>" gives 3.
    const Case cases[] = {
        {"<a/>", 0},
        {"<a></a>", 1},
        {"<?xml version=\"1.0\"?><a><b/><c><d></d></c></a>", 3},
        {"<a x=\"/>\" y='<b>'><b></b></a>", 2},
        {"<a><!-- <b><c><d> --><![CDATA[<e><f>]]></a>", 1},
        {"<a>/><a>/><a>/></a></a></a>", 3},
        {"<a><b><c>", 3},
    };

    for (const auto& c : cases)
        EXPECT_EQ(SafeXml::nestingDepth(c.xml), c.depth) << c.xml;
}

TEST(SafeXml, RefusesHostileNestingButParsesOrdinaryDocuments)
{
    EXPECT_EQ(SafeXml::parse(juce::String::repeatedString("<n>", 100000)), nullptr);

    const auto fine = juce::String::repeatedString("<n>", SafeXml::maxDepth) +
                      juce::String::repeatedString("</n>", SafeXml::maxDepth);
    EXPECT_NE(SafeXml::parse(fine), nullptr);

    EXPECT_EQ(SafeXml::parse(""), nullptr);
    EXPECT_EQ(SafeXml::parse("not xml"), nullptr);
}
