#include "platform/zuv_xml_bytes.h"

#include <QString>

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace zuv;

TEST(ZuvXmlBytes, ADocumentIsSavedWithItsDeclarationAndANodeWithout)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<Invoice><Note>Račun za đački dom</Note></Invoice>"));

    const QByteArray saved = zuvXmlSave(document, "", pugi::format_raw);
    EXPECT_EQ(saved, QByteArray("<?xml version=\"1.0\"?><Invoice><Note>Račun za đački dom</Note></Invoice>"));

    const QByteArray note = zuvXmlPrint(document.child("Invoice").child("Note"), "", pugi::format_raw);
    EXPECT_EQ(note, QByteArray("<Note>Račun za đački dom</Note>"));
    EXPECT_EQ(QString::fromUtf8(note).mid(6, 5), QStringLiteral("Račun"));
}
