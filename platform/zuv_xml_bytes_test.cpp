/*
 * Pins the exact bytes of a saved document and a printed node, and runs both control character
 * checks over the same texts so they cannot drift apart.
 */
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
    // The source text has no declaration, so the one expected here was added by the save.
    EXPECT_EQ(saved, QByteArray("<?xml version=\"1.0\"?><Invoice><Note>Račun za đački dom</Note></Invoice>"));

    const QByteArray note = zuvXmlPrint(document.child("Invoice").child("Note"), "", pugi::format_raw);
    EXPECT_EQ(note, QByteArray("<Note>Račun za đački dom</Note>"));
    // Skips the six characters of "<Note>"; decoding comes first because "č" is one character but
    // two bytes.
    EXPECT_EQ(QString::fromUtf8(note).mid(6, 5), QStringLiteral("Račun"));
}

TEST(ZuvXmlBytes, ControlCharactersOtherThanLineBreaksAndTabsAreFound)
{
    struct Case
    {
        QString text;
        bool control;
    };
    // 0x0B sits between the allowed 10 and 13, 0x1F is the last refused value, and 0x7F passes.
    const Case cases[] = {{QStringLiteral("Račun\tza\r\nđački dom"), false}, {QString(), false},
        {QStringLiteral("a") + QChar(0x01) + QStringLiteral("b"), true}, {QString(QChar(0x08)), true},
        {QStringLiteral("x") + QChar(0x0B), true}, {QString(QChar(0x1F)), true}, {QString(QChar(0x7F)), false}};
    for (const Case& c : cases) {
        EXPECT_EQ(zuvXmlHasControlCharacter(c.text), c.control) << c.text.toStdString();
        EXPECT_EQ(zuvXmlHasControlCharacter(c.text.toUtf8()), c.control) << c.text.toStdString();
    }
}
