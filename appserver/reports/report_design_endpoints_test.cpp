// The section view's server side: how menus and layouts divide into sections with code-point
// ranges, the moves of menu options, parameter definitions as records and back, and the design
// route on the real zuv_server (who may use it, what a reply carries).

#include "appserver/reports/report_design.h"
#include "appserver/http/zuv_server_routes.h"

#include "testing/zuv_server_test_call.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// Shared by the section tests and the route tests. It holds one line ahead of the options and then
// three options, each opened by FAJL, so it divides into four sections. The second option has #
// before each of its lines, PARAM runs over two lines through the closing semicolon, and the last
// OPIS has letters outside ASCII. Adding or removing a line here changes the counts, indices and
// line numbers the tests expect.
const QString kIch = QStringLiteral("TITLE=Izbor\n"
                                    "FAJL=KARTICA.CMD\n"
                                    "OPIS=Kartica\n"
                                    "PARAM={'P2',;\n"
                                    "  'D2'}\n"
                                    "#FAJL=STARO.CMD\n"
                                    "#OPIS=Staro\n"
                                    "FAJL=MAG.CMD\n"
                                    "OPIS=Magacin ćšž\n"
                                    "IF=.T.\n");

// A missing "fields" array or an n past its end gives an empty object, not a crash, so a lost
// field shows up as a failed comparison in the calling test.
QJsonObject field(const QJsonObject& section, int n)
{
    return section.value(QStringLiteral("fields")).toArray().at(n).toObject();
}

// The text a field's code-point range covers.
QString covered(const QString& text, const QJsonObject& f)
{
    // QString indexes UTF-16 units, in which an emoji takes two places, so the text is widened to
    // one element per code point before the range is applied.
    const QList<uint> points = text.toUcs4();
    const auto start = f.value(QStringLiteral("start")).toInt();
    const auto end = f.value(QStringLiteral("end")).toInt();
    // The end is exclusive: a range of 5 to 8 covers three code points. Nothing here checks the
    // range against the text, so both ends must lie within it.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()) + start, end - start);
}

} // namespace

TEST(ReportDesign, AChoiceMenuIsAPreludeAndOneCardPerOptionWithItsValuesByCodePoints)
{
    const QString text = QStringLiteral("// 😀 uvod\n") + kIch;
    const QJsonArray sections = programSections(QStringLiteral("IZBOR.ICH"), text);
    // ASSERT, not EXPECT, because the lines below index into these four sections.
    ASSERT_EQ(sections.size(), 4);
    const QJsonObject prelude = sections[0].toObject();
    EXPECT_EQ(prelude.value(QStringLiteral("title")).toString(), QStringLiteral("Izbor"));
    EXPECT_FALSE(prelude.value(QStringLiteral("menu")).toBool());
    // The lines before the first option form a section that is no option, marked by -1. Option
    // indices therefore run one behind section positions: section 1 is option 0.
    EXPECT_EQ(prelude.value(QStringLiteral("menu_index")).toInt(), -1);

    const QJsonObject first = sections[1].toObject();
    EXPECT_EQ(first.value(QStringLiteral("title")).toString(), QStringLiteral("Kartica"));
    EXPECT_TRUE(first.value(QStringLiteral("menu")).toBool());
    EXPECT_EQ(first.value(QStringLiteral("menu_index")).toInt(), 0);
    EXPECT_EQ(first.value(QStringLiteral("line")).toInt(), 3);
    // FAJL, OPIS and PARAM. The continued PARAM line counts as part of its field, and the value
    // keeps the semicolon, the line break and the indentation as written, because the range has to
    // cover exactly that text.
    ASSERT_EQ(first.value(QStringLiteral("fields")).toArray().size(), 3);
    const QJsonObject param = field(first, 2);
    EXPECT_EQ(param.value(QStringLiteral("key")).toString(), QStringLiteral("PARAM"));
    EXPECT_EQ(param.value(QStringLiteral("value")).toString(), QStringLiteral("{'P2',;\n  'D2'}"));
    // The emoji before counts once: the range is in code points.
    EXPECT_EQ(covered(text, param), param.value(QStringLiteral("value")).toString());

    const QJsonObject hidden = sections[2].toObject();
    // An option behind # is still recognised and titled from its OPIS, and the flag is set both on
    // the section and on its fields.
    EXPECT_TRUE(hidden.value(QStringLiteral("hidden")).toBool());
    EXPECT_EQ(hidden.value(QStringLiteral("title")).toString(), QStringLiteral("Staro"));
    EXPECT_TRUE(field(hidden, 0).value(QStringLiteral("hidden")).toBool());

    const QJsonObject last = sections[3].toObject();
    // Hidden options keep their place in the count: KARTICA is 0, the hidden STARO is 1 and MAG is
    // 2. An index sent back for a menu action has to count them too.
    EXPECT_EQ(last.value(QStringLiteral("menu_index")).toInt(), 2);
    EXPECT_EQ(covered(text, field(last, 1)), QStringLiteral("Magacin ćšž"));
}

TEST(ReportDesign, ALayoutIsCutIntoItsBandsWithoutMenuOptions)
{
    // PAPER comes before any band and falls into the settings section, while TITLE and HEADER each
    // open one, which makes three. NEWLINE opens nothing and stays in the TITLE band.
    const QString text = QStringLiteral("PAPER=A4\nTITLE\nTEXT=Faktura\nNEWLINE\nHEADER\nCOLUMNS={\"A\"}\n");
    const QJsonArray sections = programSections(QStringLiteral("F.FRP"), text);
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Podešavanja"));
    EXPECT_EQ(sections[1].toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Naslov izveštaja (TITLE)"));
    // The band's own line is not among its fields, so field 0 is already the TEXT line.
    EXPECT_EQ(field(sections[1].toObject(), 0).value(QStringLiteral("value")).toString(), QStringLiteral("Faktura"));
    for (const QJsonValue& s : sections)
        EXPECT_FALSE(s.toObject().value(QStringLiteral("menu")).toBool());
    // The same text under a .CMD name has no sections at all: the file name decides how a text is
    // divided.
    EXPECT_TRUE(programSections(QStringLiteral("P.CMD"), text).isEmpty());
}

TEST(ReportDesign, MenuOptionsAreAddedDeletedHiddenShownAndMoved)
{
    // Three options of two lines each after a title line. Every expected text below keeps TITLE
    // first, since options move only among themselves.
    const QString menu = QStringLiteral("TITLE=M\nPROMPT=A\nCALL=A.CMD\nPROMPT=B\nCALL=B.CMD\nPROMPT=C\nCALL=C.CMD\n");
    struct Case
    {
        const char* action;
        // -1 in this table means that no index is sent; the call below turns it into a null value,
        // which "add" accepts.
        int index;
        const char* text;
        // The option to be selected afterwards, which follows the moved one: "up" on 1 gives 0,
        // "bottom" on 0 gives 2. Deleting the last of three falls back to 1, and "add" points at
        // the new option, 3.
        int focus;
    };
    const Case cases[] = {
        {"up", 1, "TITLE=M\nPROMPT=B\nCALL=B.CMD\nPROMPT=A\nCALL=A.CMD\nPROMPT=C\nCALL=C.CMD\n", 0},
        {"down", 1, "TITLE=M\nPROMPT=A\nCALL=A.CMD\nPROMPT=C\nCALL=C.CMD\nPROMPT=B\nCALL=B.CMD\n", 2},
        {"top", 2, "TITLE=M\nPROMPT=C\nCALL=C.CMD\nPROMPT=A\nCALL=A.CMD\nPROMPT=B\nCALL=B.CMD\n", 0},
        {"bottom", 0, "TITLE=M\nPROMPT=B\nCALL=B.CMD\nPROMPT=C\nCALL=C.CMD\nPROMPT=A\nCALL=A.CMD\n", 2},
        {"delete", 2, "TITLE=M\nPROMPT=A\nCALL=A.CMD\nPROMPT=B\nCALL=B.CMD\n", 1},
        {"toggle", 1, "TITLE=M\nPROMPT=A\nCALL=A.CMD\n#PROMPT=B\n#CALL=B.CMD\nPROMPT=C\nCALL=C.CMD\n", 1},
        {"add", -1, "TITLE=M\nPROMPT=A\nCALL=A.CMD\nPROMPT=B\nCALL=B.CMD\nPROMPT=C\nCALL=C.CMD\nPROMPT=Nova opcija\nCALL=\n", 3},
    };
    for (const Case& c : cases) {
        const ZuvDesignResult r = designMenu(QStringLiteral("M.MNU"), menu, QString::fromLatin1(c.action),
                                             c.index < 0 ? QJsonValue() : QJsonValue(c.index));
        EXPECT_EQ(r.text, QString::fromLatin1(c.text)) << c.action;
        EXPECT_EQ(r.focus, c.focus) << c.action;
    }
    // Hidden and shown again gives the text back, blanks before a mark included.
    const QString hidden = designMenu(QStringLiteral("M.MNU"), menu, QStringLiteral("toggle"), 0).text;
    // Section 1 is option 0 here, because the title line takes section 0.
    EXPECT_EQ(programSections(QStringLiteral("M.MNU"), hidden)[1].toObject().value(QStringLiteral("hidden")).toBool(), true);
    EXPECT_EQ(designMenu(QStringLiteral("M.MNU"), hidden, QStringLiteral("toggle"), 0).text, menu);
    // The mark goes in the first column, ahead of the blanks, and a line that already has one gets
    // a second. Because exactly one mark is added to each line, removing one can restore both the
    // indentation and a line that was commented out before.
    EXPECT_EQ(designMenu(QStringLiteral("M.MNU"), QStringLiteral("PROMPT=A\n  #CALL=X"), QStringLiteral("toggle"), 0).text,
              QStringLiteral("#PROMPT=A\n#  #CALL=X"));
}

TEST(ReportDesign, AnIndexThatNamesNoOptionAndALayoutAreRefused)
{
    const QString menu = QStringLiteral("PROMPT=A\nCALL=A.CMD\n");
    // The menu has a single option, so only 0 would be valid. Tried are one past the end, a
    // negative number, a fraction, a number sent as a string and a missing index; none may be
    // rounded or converted into option 0.
    for (const QJsonValue& index : {QJsonValue(1), QJsonValue(-1), QJsonValue(0.5), QJsonValue(QStringLiteral("0")), QJsonValue()}) {
        try {
            designMenu(QStringLiteral("M.MNU"), menu, QStringLiteral("delete"), index);
            // Reached only when nothing was thrown. It records the failure and lets the remaining
            // indices run.
            ADD_FAILURE() << "accepted";
        } catch (const HttpError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Opcija menija ne postoji."));
        }
    }
    // "add" needs no index, so this refusal comes from the layout's name and not from the missing
    // index.
    EXPECT_THROW(designMenu(QStringLiteral("F.FRP"), menu, QStringLiteral("add"), {}), HttpError);
    // The index 0 is valid here, so what is refused is the unknown action.
    EXPECT_THROW(designMenu(QStringLiteral("M.MNU"), menu, QStringLiteral("sort"), 0), HttpError);
}

TEST(ReportDesign, ParameterDefinitionsBecomeRecordsAndTheRecordsTheSameDefinition)
{
    // Five entries: the comma split must ignore the commas inside the double-quoted inner list and
    // step over the semicolon with its line break.
    const QString definition = QStringLiteral("{'D2', 'm-y:Magacin',;\n\"{'R','I_ROBA','Roba','!EMPTY(I_ROBA)','@!',''}\", cPar, 'X9'}");
    const QJsonArray items = decodeParameters(definition);
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0].toObject(), (QJsonObject{{"kind", "code"}, {"value", "D2"}, {"code", "D2"}}));
    // The value stays as typed, while the code is the bare upper-case mark without what follows
    // it: 'm-y:Magacin' gives M.
    EXPECT_EQ(items[1].toObject(), (QJsonObject{{"kind", "code"}, {"value", "m-y:Magacin"}, {"code", "M"}}));
    // The inner list is read by position: type, variable, label, validity condition, picture,
    // transform. An empty last place is kept as an empty string.
    EXPECT_EQ(items[2].toObject(), (QJsonObject{{"kind", "custom"}, {"type", "R"}, {"variable", "I_ROBA"}, {"label", "Roba"},
                                                {"valid", "!EMPTY(I_ROBA)"}, {"picture", "@!"}, {"transform", ""}}));
    EXPECT_EQ(items[3].toObject(), (QJsonObject{{"kind", "raw"}, {"raw", "cPar"}}));
    // A mark that matches no known code has an empty code, yet its value survives, as 'X9' in the
    // encoded text below shows.
    EXPECT_EQ(items[4].toObject().value(QStringLiteral("code")).toString(), QString());
    // Encoding writes one line without blanks after the commas, so the text differs from the
    // definition it came from. What must hold is that decoding it gives equal records.
    const QString encoded = encodeParameters(items);
    EXPECT_EQ(encoded, QStringLiteral("{'D2','m-y:Magacin',\"{'R','I_ROBA','Roba','!EMPTY(I_ROBA)','@!',''}\",cPar,'X9'}"));
    EXPECT_EQ(decodeParameters(encoded), items);
    // Quotes inside a value are doubled and read back.
    const QJsonArray quoted{QJsonObject{{"kind", "code"}, {"value", "O1:Naziv 'x'"}}};
    EXPECT_EQ(decodeParameters(encodeParameters(quoted))[0].toObject().value(QStringLiteral("value")).toString(), QStringLiteral("O1:Naziv 'x'"));
    EXPECT_TRUE(decodeParameters(QString()).isEmpty());
    // A bare expression outside braces becomes one raw record instead of being rejected.
    EXPECT_EQ(decodeParameters(QStringLiteral("aParams"))[0].toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("raw"));
}

TEST(ReportDesign, AParameterWithoutItsMarkOrVariableIsRefusedWithItsNumber)
{
    // Gives the refusal's message, or an empty string when the records were accepted, so an absent
    // refusal fails the comparison.
    const auto refusal = [](const QJsonArray& items) {
        try {
            encodeParameters(items);
        } catch (const HttpError& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    // Records are numbered from 1 for the user, and a value of blanks alone counts as missing. The
    // first record is valid, which shows that the number names the offending one.
    EXPECT_EQ(refusal({QJsonObject{{"kind", "code"}, {"value", "D2"}}, QJsonObject{{"kind", "code"}, {"value", " "}}}),
              QStringLiteral("Parametar 2: unesite oznaku."));
    EXPECT_EQ(refusal({QJsonObject{{"kind", "custom"}, {"variable", ""}}}), QStringLiteral("Parametar 1: unesite promenljivu."));
    EXPECT_EQ(refusal({QJsonObject{{"kind", "raw"}, {"raw", ""}}}), QStringLiteral("Parametar 1: unesite izraz."));
}

// A definition that is not a list is saved as it was, not wrapped into one; a record that would be
// saved as something that reads back otherwise (a line break ending the definition's line, a comma
// making two records, a mark written as a list) is refused with its number.
TEST(ReportDesign, WhatIsSavedReadsBackAsTheSameRecords)
{
    // aParams and {cPar} both hold one raw expression but must be saved differently, without and
    // with braces. The record therefore has to remember whether it was the whole definition; the
    // last refusal in this test sets that as "whole".
    for (const char* definition : {"MyParams()", "aParams", "{cPar}", "{'D2',cPar}", "{}"}) {
        const QJsonArray items = decodeParameters(QString::fromUtf8(definition));
        const QString saved = encodeParameters(items);
        EXPECT_EQ(decodeParameters(saved), items) << definition;
        // Stricter than comparing records: these definitions have no blanks or line breaks to
        // normalise, so the text itself must come back unchanged.
        EXPECT_EQ(saved, QString::fromUtf8(definition)) << definition;
    }
    // The prefix marks an accepted definition, so a failed check prints what was saved instead of
    // an empty string.
    const auto refusal = [](const QJsonArray& items) {
        try {
            return QStringLiteral("saved ") + encodeParameters(items);
        } catch (const HttpError& e) {
            return QString::fromUtf8(e.what());
        }
    };
    const QString readsOtherwise = QStringLiteral(" se ne bi pročitao isto kako je upisan; proverite izraz.");
    EXPECT_EQ(refusal({QJsonObject{{"kind", "code"}, {"value", "D2"}}, QJsonObject{{"kind", "code"}, {"value", "O1:Prvi\nDrugi"}}}),
              QStringLiteral("Parametar 2: prelom reda nije dozvoljen."));
    EXPECT_EQ(refusal({QJsonObject{{"kind", "raw"}, {"raw", "a +\r\nb"}}}), QStringLiteral("Parametar 1: prelom reda nije dozvoljen."));
    // Saved as {a, b}, this would read back as two records instead of one.
    EXPECT_EQ(refusal({QJsonObject{{"kind", "raw"}, {"raw", "a, b"}}}), QStringLiteral("Parametar 1") + readsOtherwise);
    // Saved as {'D2','X9'}, the second entry would read back as a code and not as the raw
    // expression it was entered as.
    EXPECT_EQ(refusal({QJsonObject{{"kind", "code"}, {"value", "D2"}}, QJsonObject{{"kind", "raw"}, {"raw", "'X9'"}}}),
              QStringLiteral("Parametar 2") + readsOtherwise);
    // An expression that stands for the whole definition has no braces around it, so there is no
    // place beside it for a second record.
    EXPECT_EQ(refusal({QJsonObject{{"kind", "raw"}, {"raw", "MyParams()"}, {"whole", true}}, QJsonObject{{"kind", "code"}, {"value", "D2"}}}),
              QStringLiteral("Parametar 1: izraz cele definicije ne može stajati uz druge parametre."));
}

namespace {

class ReportDesignRoute : public test::ZuvServerOperatorsSuite
{
protected:
    // The body is taken by value because the firm and the year are added to it; a caller can send
    // the same object again under another token.
    static test::ServerAnswer design(QJsonObject body, const QString& token = s_token)
    {
        body.insert(QStringLiteral("firm_id"), test::ZuvServerProcess::demoFirmId());
        body.insert(QStringLiteral("pos_god"), QStringLiteral("2026"));
        return test::call(s_server->url(), "POST", QStringLiteral("/rob/reports/editor/design"), body, token);
    }
};

} // namespace

TEST_F(ReportDesignRoute, TheMainOperatorGetsTheNewTextItsSectionsAndFocusTheOtherIsRefused)
{
    // The same body is sent under both tokens, so the token alone explains the different answers.
    const QJsonObject body{{"action", "toggle"}, {"index", 0}, {"file", "IZBOR.ICH"}, {"text", kIch}};
    const test::ServerAnswer answer = design(body);
    ASSERT_EQ(answer.status, 200) << answer.detail().toStdString();
    // Both lines of option 0 must carry the mark, not only the one that opens it.
    EXPECT_TRUE(answer.body.value(QStringLiteral("text")).toString().contains(QStringLiteral("#FAJL=KARTICA.CMD\n#OPIS=Kartica")));
    EXPECT_EQ(answer.body.value(QStringLiteral("focus")).toInt(), 0);
    EXPECT_TRUE(answer.body.value(QStringLiteral("sections")).toArray()[1].toObject().value(QStringLiteral("hidden")).toBool());

    // Decoding works on the definition alone, so no file name or index is sent.
    const test::ServerAnswer decoded = design({{"action", "parameters_decode"}, {"text", "{'P2'}"}});
    ASSERT_EQ(decoded.status, 200);
    EXPECT_EQ(decoded.body.value(QStringLiteral("items")).toArray().size(), 1);
    // A lower bound, so the catalog can grow without touching this test.
    EXPECT_GT(decoded.body.value(QStringLiteral("catalog")).toArray().size(), 30);

    const test::ServerAnswer other = design(body, s_token01);
    EXPECT_EQ(other.status, 403);
    EXPECT_EQ(other.detail(), QStringLiteral("Operater ima samo pravo pregleda"));

    // The check route returns sections too and must divide the same text into the same four. A
    // refused call would carry none and fail here with 0.
    const test::ServerAnswer opened = test::call(s_server->url(), "POST", QStringLiteral("/rob/reports/editor/check"),
                                                 QJsonObject{{"firm_id", test::ZuvServerProcess::demoFirmId()}, {"pos_god", "2026"},
                                                             {"file", "IZBOR.ICH"}, {"text", kIch}},
                                                 s_token);
    EXPECT_EQ(opened.body.value(QStringLiteral("sections")).toArray().size(), 4);
}

TEST(ReportDesign, TheDemoChoiceMenuShowsItsOptionsWithTheOldOneHidden)
{
    // Read from the Qt resources built into the program, so the test does not depend on the
    // working directory.
    QFile demo(QStringLiteral(":/zuv_server/demo_apl/IZBOR.ICH"));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QJsonArray sections = programSections(QStringLiteral("IZBOR.ICH"), QString::fromUtf8(demo.readAll()));
    ASSERT_EQ(sections.size(), 4);
    QStringList titles;
    for (const QJsonValue& s : sections)
        titles.append(s.toObject().value(QStringLiteral("title")).toString());
    // Titles come out exactly as the file has them, brace included. The "(sakriveno)" belongs to
    // the file's own text: nothing is added to a hidden option's title, as "Staro" shows in the
    // first test.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Izbor izve{taja"), QStringLiteral("Kartica partnera"), QStringLiteral("Sva pitanja izve{taja"),
                                   QStringLiteral("Stara kartica (sakriveno)")}));
    EXPECT_TRUE(sections[3].toObject().value(QStringLiteral("hidden")).toBool());
    // Field 2 of the third section is its parameter definition. Decoding it ties the two halves
    // together: the value cut out by the section view must be readable as records.
    EXPECT_EQ(decodeParameters(field(sections[2].toObject(), 2).value(QStringLiteral("value")).toString()).size(), 2);
}

TEST(ReportDesign, TheCheckReadsTheExpressionsOfAProgramWithoutRunningIt)
{
    struct Case
    {
        const char* text;
        int line; // 0: no error
        const char* message; // the start of the message
    };
    const Case cases[] = {
        {"x := 1 + 2\nIF x > 2\n  ? 'da'\nENDIF\n", 0, ""},
        {"x := (1 + 2\n", 1, "Očekivano )"},
        {"n := 1\nIF n >\nENDIF\n", 2, "Neočekivan token"},
        {"n := 1\nDO WHILE n < )\nENDDO\n", 2, "Neočekivan token: )"},
        {"DO CASE\nCASE n == 1\nCASE n ==\nENDCASE\n", 3, "Neočekivan token"},
        {"IF(n > 1, 'a', 'b')\n", 0, ""},                      // an expression standing alone
        {"c := 'x'\nx := &c + )\n", 0, ""},                    // a macro is read when the line runs
        {"x := 1 // a comment (\n* an old comment (\n", 0, ""},
        {"x := 1\n/* an open comment\ny := 2\n", 2, "Nezatvoren komentar"},
        {"? 'Tekst ('\nLOCAL a := 1\n", 0, ""},                // commands are read by their run
    };
    for (const Case& c : cases) {
        const QJsonArray errors = programExpressionErrors(QString::fromUtf8(c.text));
        if (c.line == 0) {
            EXPECT_TRUE(errors.isEmpty()) << c.text << QJsonDocument(errors).toJson().toStdString();
            continue;
        }
        // Exactly one error, so a bad expression must not set off others on the lines after it.
        // ASSERT protects the access to errors[0] and ends the whole test, leaving later cases
        // unrun.
        ASSERT_EQ(errors.size(), 1) << c.text << QJsonDocument(errors).toJson().toStdString();
        EXPECT_EQ(errors[0].toObject().value(QStringLiteral("line")).toInt(), c.line) << c.text;
        // Only the beginning is compared, because the message may go on to name the token, as in
        // the DO WHILE case.
        EXPECT_TRUE(errors[0].toObject().value(QStringLiteral("message")).toString().startsWith(QString::fromUtf8(c.message)))
            << c.text << errors[0].toObject().value(QStringLiteral("message")).toString().toStdString();
    }
}

TEST(ReportDesign, TheDemoProgramsHaveNoExpressionTheCheckCannotRead)
{
    const QDir demo(QStringLiteral(":/zuv_server/demo_apl"));
    const QStringList programs = demo.entryList({QStringLiteral("*.CMD"), QStringLiteral("*.IO")}, QDir::Files);
    // Without this an empty listing would skip the loop and pass without checking anything.
    ASSERT_FALSE(programs.isEmpty());
    for (const QString& name : programs) {
        QFile file(demo.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        // Latin-1 turns each byte into one character and cannot fail, so bytes outside ASCII in a
        // program neither get lost nor merge with their neighbours.
        const QJsonArray errors = programExpressionErrors(QString::fromLatin1(file.readAll()));
        EXPECT_TRUE(errors.isEmpty()) << name.toStdString() << QJsonDocument(errors).toJson().toStdString();
    }
}

TEST_F(ReportDesignRoute, TheCheckRouteListsAnUnreadableExpressionAsAnError)
{
    const test::ServerAnswer checked = test::call(s_server->url(), "POST", QStringLiteral("/rob/reports/editor/check"),
                                                  QJsonObject{{"firm_id", test::ZuvServerProcess::demoFirmId()}, {"pos_god", "2026"},
                                                              {"file", "PROBA.CMD"}, {"text", "x := 1\nIF x >\nENDIF\n"}},
                                                  s_token);
    ASSERT_EQ(checked.status, 200);
    EXPECT_TRUE(checked.body.value(QStringLiteral("has_errors")).toBool());
    const QJsonArray issues = checked.body.value(QStringLiteral("issues")).toArray();
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues[0].toObject().value(QStringLiteral("line")).toInt(), 2);
    EXPECT_EQ(issues[0].toObject().value(QStringLiteral("severity")).toString(), QStringLiteral("error"));
}

// A layout's IF ... ENDIF and FOR ... NEXT blocks take three blanks a level; keywords that only
// begin like them (ROW_IF, FONT, NEXT_REP) and sections do not open or close anything.
TEST(ReportDesign, ALayoutIsIndentedByItsBlocks)
{
    // A closing line goes back to the column of the line that opened its block, whatever
    // indentation it had: the "  ENDIF" in the first case ends at column 0. In the second, TEXT
    // sits inside FOR and IF and gets 2 x 3 = 6 blanks. Line ends stay as they were, \r\n
    // included, and no final line break is added.
    const std::pair<const char*, const char*> cases[] = {
        {"TITLE\nIF = a > 1\nTEXT=Prvi\n  ENDIF\nNEWLINE", "TITLE\nIF = a > 1\n   TEXT=Prvi\nENDIF\nNEWLINE"},
        {"FOR i := 1 TO 3\nIF=i > 1\nTEXT=&STR(i)\nENDIF\nNEXT i\n", "FOR i := 1 TO 3\n   IF=i > 1\n      TEXT=&STR(i)\n   ENDIF\nNEXT i\n"},
        {"IF\nROW_IF=x > 0\nFONT=1\nFORMAT=a\nNEXT_REP=B.FRP\nENDIF", "IF\n   ROW_IF=x > 0\n   FONT=1\n   FORMAT=a\n   NEXT_REP=B.FRP\nENDIF"},
        // A block comment and a continued line keep their own indentation; blank lines lose their blanks.
        {"IF=a\n/* one\n      two */\nCOLUMNS={'A', ;\n        'B'}\n   \nENDIF\r\n", "IF=a\n   /* one\n      two */\n   COLUMNS={'A', ;\n        'B'}\n\nENDIF\r\n"},
    };
    // The limit of 1 << 20 is far above the length of these texts, so it plays no part here.
    for (const auto& [text, formatted] : cases)
        EXPECT_EQ(formatLayoutWithin(QString::fromUtf8(text), 1 << 20), QString::fromUtf8(formatted)) << text;
    // The text has 17 characters before any indentation, so a limit of 10 cannot be met. The
    // answer is then no text at all, never a shortened one.
    EXPECT_EQ(formatLayoutWithin(QStringLiteral("IF=a\nTEXT=x\nENDIF"), 10), std::nullopt) << "longer than allowed";
}

TEST(ReportDesign, AProgramIsIndentedByItsBlocks)
{
    // ELSE, CASE and OTHERWISE stand at the column of the block they belong to, and only the lines
    // under them move in: CASE a stays level with DO CASE, while its x := 1 gets three blanks.
    // EXIT closes nothing. In the last case the leading blanks go, but those inside the string and
    // at the line's end remain.
    const std::pair<const char*, const char*> cases[] = {
        {"IF a\nx := 1\nELSE\n x := 2\nENDIF", "IF a\n   x := 1\nELSE\n   x := 2\nENDIF"},
        {"FOR i := 1 TO 3\nDO WHILE .T.\nEXIT\nENDDO\nNEXT\n", "FOR i := 1 TO 3\n   DO WHILE .T.\n      EXIT\n   ENDDO\nNEXT\n"},
        {"DO CASE\nCASE a\nx := 1\nOTHERWISE\nx := 2\nENDCASE", "DO CASE\nCASE a\n   x := 1\nOTHERWISE\n   x := 2\nENDCASE"},
        // A block comment and a continued line keep their own indentation; blank lines lose their blanks.
        {"IF a\n/* one\n      two */\n? 'x' + ;\n        'y'\n   \nENDIF\r\n", "IF a\n   /* one\n      two */\n   ? 'x' + ;\n        'y'\n\nENDIF\r\n"},
        {"  x := 'a  '  \n", "x := 'a  '  \n"},
    };
    for (const auto& [text, formatted] : cases)
        EXPECT_EQ(formatProgram(QString::fromUtf8(text)), QString::fromUtf8(formatted)) << text;
}
