/*
 * Feeds short INI texts straight to the parser, without a session or a request, and compares what
 * the lookups return. One test packs many forms of line into a single text; the other runs a table
 * of text, module and expected labels.
 */
#include "app/desktop/zuv_user_dictionaries.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

using Labels = QList<std::pair<QString, QString>>;

// Settings from both sections are looked up the same way, by name alone. The last two lines differ
// only in the case of the name, so they share one key.
TEST(UserDictionariesTest, ReadsTheIniTextAsOneMapOfSettings)
{
    const ZuvUserDictionaries ini = ZuvUserDictionaries::fromIni(QStringLiteral(
        "[ROBNO]\r\n"
        "  robno_sif_1 = \"Vozila\" \r\n"
        "// ROBNO_SIF_2=Komentar\n"
        "* ROBNO_SIF_3=Zvezda\n"
        "; GLK_NALOG_SIF_1=Tačka-zarez\n"
        "BEZ_ZNAKA_JEDNAKOSTI\n"
        "[GLK]\n"
        "GLK_NALOG_SIF_2='Projekti'\n"
        "GLK_NALOG_SIF_3=\"\n"
        "MESANO='Alati\"\n"
        "DUPLO=prvo\n"
        "duplo=drugo\n"));
    // Needs three steps to hold: indent and line end trimmed, name put in upper case, quotes taken
    // off.
    EXPECT_EQ(ini.value(QStringLiteral("ROBNO_SIF_1")), QStringLiteral("Vozila"));
    EXPECT_EQ(ini.value(QStringLiteral("robno_sif_1")), QStringLiteral("Vozila"));
    EXPECT_EQ(ini.value(QStringLiteral("ROBNO_SIF_2")), std::nullopt) << "comment lines are skipped";
    EXPECT_EQ(ini.value(QStringLiteral("ROBNO_SIF_3")), std::nullopt);
    EXPECT_EQ(ini.value(QStringLiteral("GLK_NALOG_SIF_1")), std::nullopt);
    EXPECT_EQ(ini.value(QStringLiteral("BEZ_ZNAKA_JEDNAKOSTI")), std::nullopt);
    EXPECT_EQ(ini.value(QStringLiteral("GLK_NALOG_SIF_2")), QStringLiteral("Projekti"));
    EXPECT_EQ(ini.value(QStringLiteral("GLK_NALOG_SIF_3")), QStringLiteral("\"")) << "one quote stays";
    EXPECT_EQ(ini.value(QStringLiteral("MESANO")), QStringLiteral("'Alati\"")) << "unlike quotes stay";
    EXPECT_EQ(ini.value(QStringLiteral("DUPLO")), QStringLiteral("drugo")) << "a later line wins";
}

TEST(UserDictionariesTest, LabelsOfTheModulesUserCodeLists)
{
    struct Case
    {
        const char* ini;
        const char* module;
        Labels expected;
    };
    // In the second case the text lists 3 before 2 and leaves 1 empty: the labels follow their
    // number, not the text, and the empty one is dropped. The fifth shows that goods do not fall
    // back to the ledger names.
    const Case cases[] = {
        {"ROBNO_SIF_2=Vozila\n", "rob", {{QStringLiteral("sif_2"), QStringLiteral("Vozila")}}},
        {"ROBNO_SIF_1=\nROBNO_SIF_3=Alati\nROBNO_SIF_2=Vozila\n", "rob",
         {{QStringLiteral("sif_2"), QStringLiteral("Vozila")}, {QStringLiteral("sif_3"), QStringLiteral("Alati")}}},
        {"ROBNO_SIF_1=Vozila\nGLK_NALOG_SIF_1=Projekti\n", "fin", {{QStringLiteral("sif_1"), QStringLiteral("Projekti")}}},
        {"GLK_NALOG_SIF_3=Mesta troška\n", "bilo šta", {{QStringLiteral("sif_3"), QString::fromUtf8("Mesta troška")}}},
        {"GLK_NALOG_SIF_1=Projekti\n", "rob", {}},
        {"", "rob", {}},
    };
    // The text is printed on a mismatch because the cases have no names of their own.
    for (const Case& c : cases)
        EXPECT_EQ(ZuvUserDictionaries::fromIni(QString::fromUtf8(c.ini)).labels(QString::fromUtf8(c.module)), c.expected) << c.ini;
}

} // namespace
} // namespace zuv
