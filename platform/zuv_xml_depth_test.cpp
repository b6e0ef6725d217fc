/*
 * Checks the depth limit at its edge, on uneven trees and on a very deep document.
 */
#include "platform/zuv_xml_depth.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace zuv;

namespace {

// The document node itself is the root and counts as level 0, so the outermost element is level 1.
bool within(const QByteArray& xml, int limit = kZuvXmlMaxDepth)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_buffer(xml.constData(), size_t(xml.size())));
    return zuvXmlDepthWithin(doc, limit);
}

} // namespace

TEST(XmlDepth, AcceptsUpToTheLimitAndRefusesOneLevelMore)
{
    // Nesting counts elements and the text inside the deepest one alike.
    EXPECT_TRUE(within("<a><b>x</b><c/></a>", 3));
    // Here a is level 1, b and c are level 2 and the text x is level 3, one too many for a limit
    // of 2.
    EXPECT_FALSE(within("<a><b>x</b><c/></a>", 2));
    EXPECT_TRUE(within(test::nestedXml(kZuvXmlMaxDepth)));
    EXPECT_FALSE(within(test::nestedXml(kZuvXmlMaxDepth + 1)));
    // A deep branch after shallow siblings is still found.
    EXPECT_FALSE(within(test::nestedXml(300, "d", "<r><s/><s>t</s>", "</r>")));
    EXPECT_TRUE(within("<?xml version=\"1.0\"?><!-- c --><r/>"));
}

TEST(XmlDepth, MeasuresAMillionLevelsWithoutRecursion)
{
    const QByteArray xml = test::nestedXml(1000000);
    // Started after the text is built, so the time covers only parsing and the check, which stops
    // at level 257.
    const test::CostProbe probe;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(xml.constData(), size_t(xml.size())));
    EXPECT_FALSE(zuvXmlDepthWithin(doc));
    EXPECT_LT(probe.elapsedMs(), 1000);
}
