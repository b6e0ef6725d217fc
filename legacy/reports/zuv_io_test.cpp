#include "legacy/reports/zuv_io.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

class IoScript : public ::testing::Test
{
protected:
    IoScript()
        : io(
              rt, [this](const QString& tag, const ZuvList&) { commands.append(tag); },
              [this](const QString& name, const ZuvList&) {
                  called.append(name);
                  return ZuvValue();
              },
              [this](const QString& text) { printed.append(text); })
    {
        ZuvHelpers(rt).registerAll();
    }
    ZuvValue run(const QString& text) { return io.run(QStringLiteral("T.IO"), text, {}); }
    QString error(const QString& text)
    {
        try {
            run(text);
        } catch (const ZuvError& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }

    ZuvRuntime rt;
    QStringList commands, called, printed;
    ZuvIo io;
};

TEST_F(IoScript, WindowsLineEndsReadLikeAnyOther)
{
    const QString script = QStringLiteral("<FN>=x := 1\r\n<PRINT>=\"a\" +\r\n= \"b\";\r\n<RETURN>=x + 1\r\n");
    EXPECT_EQ(run(script).number(), ZuvNumber::fromInt(2));
    // The continuation keeps its leading blank and joins without a separator.
    EXPECT_EQ(printed, QStringList({"ab"}));
}

TEST_F(IoScript, LinesThatLookLikeStatementsButAreNoneFail)
{
    EXPECT_EQ(error(QStringLiteral("<FN> x := 1\n<PRINT>='a'")), QStringLiteral("IO red 1: neispravna naredba <FN> x := 1"));
    EXPECT_TRUE(printed.isEmpty());
    // Comments and blank lines stay harmless.
    EXPECT_TRUE(run(QStringLiteral("* komentar\n\n== crta\n")).logical());
}

TEST_F(IoScript, BlocksLoopsAndCalls)
{
    EXPECT_TRUE(run(QStringLiteral("<FN>=n := 0\n<FOR>={'I', 1, 3}\n<IF>=I == 2\n<LOOP>\n<ENDIF>\n<FN>=n := n + I\n<NEXT>\n"
                                   "<PRINT>=n\n<PRINT>={'x', 0}\n<EJECT>=.F.\n<EJECT>\n<CALL_IZV>=DRUGI.IO\n<IZV_END>"))
                    .logical());
    EXPECT_EQ(printed, QStringList({"4", "x", "\f"}));
    EXPECT_EQ(called, QStringList({"DRUGI.IO"}));
    EXPECT_EQ(commands, QStringList({"IZV_END"}));
}

TEST_F(IoScript, RecordLoopsWalkTheArea)
{
    std::vector<ZuvRecord> rows;
    for (int i = 1; i <= 3; ++i)
        rows.push_back(zuvNewRecord({{QStringLiteral("N"), ZuvValue(i)}}));
    rt.openArea(QStringLiteral("ART"), rows);
    rt.openArea(QStringLiteral("PRAZNA"), {});
    rt.select(ZuvValue("PRAZNA"));
    rt.registerFunction(QStringLiteral("DBGOTOP"), [](ZuvRuntime& r, const ZuvArgs&) {
        r.area().recno = 1;
        return ZuvValue();
    });
    rt.registerFunction(QStringLiteral("DBSKIP"), [](ZuvRuntime& r, const ZuvArgs&) {
        r.skip(1);
        return ZuvValue();
    });
    run(QStringLiteral("<DO>={'ART', 0}\n<PRINT>=N\n<ENDDO>\n<DO>={'PRAZNA', 0}\n<PRINT>='nikad'\n<ENDDO>"));
    EXPECT_EQ(printed, QStringList({"1", "2", "3"}));
    EXPECT_EQ(*rt.selectedAlias(), QStringLiteral("PRAZNA"));
}

TEST_F(IoScript, StructureAndRunErrors)
{
    const struct { const char* script; const char16_t* message; } cases[] = {
        {"=x", u"IO nastavak bez naredbe"},
        {"<IF>=.T.\n<ELSE>\n<ELSE>\n<ENDIF>", u"IO ELSE bez IF"},
        {"<FOR>={'I',1,2}\n<ENDDO>", u"IO ENDDO bez DO"},
        {"<IF>=.T.", u"IO: nedostaje kraj bloka"},
        {"<FOR>={'I'}\n<NEXT>", u"T.IO:1: FOR zahteva niz"},
        {"<LOOP>", u"T.IO:1: LOOP van petlje"},
        {"<XYZ>=1", u"T.IO:1: Nepodržana IO naredba: XYZ"},
        {"<PRINT>={'a', 1}", u"T.IO:1: IO PRINT: font indeks nije podržan"},
        {"<DO>={'X', 0}\n<ENDDO>", u"T.IO:1: Radna oblast nije otvorena: X"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error(QString::fromUtf8(c.script)), QString::fromUtf16(c.message)) << c.script;
    EXPECT_THROW(run(QStringLiteral("<STOP>")), ZuvCancelled);
    EXPECT_TRUE(run(QStringLiteral("<STOP>=.F.")).logical());
}

TEST_F(IoScript, EndlessLoopsStopAtTheStatementLimit)
{
    rt.expressionLimit = 100000000;
    EXPECT_EQ(error(QStringLiteral("<FOR>={'I', 1, 2}\n<FN>=I := 1\n<NEXT>")), QStringLiteral("T.IO:3: IO: prekoračen limit naredbi"));
}

} // namespace
} // namespace zuv
