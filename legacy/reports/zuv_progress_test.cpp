/*
 * Drives the progress functions through script expressions and checks both the map published to
 * the control and the windows held by ZuvProgress. The fixture builds a new runtime, control and
 * progress object for each test, so handles and revisions start afresh. Within a test the calls
 * build on one another, so their order matters.
 */
#include "legacy/reports/zuv_progress.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_value_helpers.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/reports/zuv_local_control.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

class Progress : public ::testing::Test
{
protected:
    Progress()
    {
        ZuvHelpers(rt).registerAll();
        ZuvValueHelpers values(rt);
    }
    ZuvValue eval(const char* text) { return rt.expression(QString::fromUtf8(text)); }
    QString error(const char* text)
    {
        try {
            eval(text);
        } catch (const ZuvError& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }
    QVariantMap published() const { return control.progress().value_or(QVariantMap()); }

    ZuvRuntime rt;
    ZuvLocalControl control;
    // Declared after rt and control because it holds references to both: it is built last and
    // destroyed first.
    ZuvProgress progress{rt, control};
};

TEST_F(Progress, OpeningWritingAndClosingWindows)
{
    EXPECT_EQ(eval("MSG_ON()").number(), ZuvNumber::fromInt(1));
    QVariantMap p = published();
    EXPECT_TRUE(p.value(QStringLiteral("visible")).toBool());
    EXPECT_EQ(p.value(QStringLiteral("columns")).toInt(), 60);
    EXPECT_EQ(p.value(QStringLiteral("rows")).toInt(), 6);
    EXPECT_EQ(p.value(QStringLiteral("lines")).toList().first().toString(), QStringLiteral(" Obrada je u toku..."));
    EXPECT_EQ(eval("MSG_ON({'Ra~unam', 'stavke'})").number(), ZuvNumber::fromInt(2));
    EXPECT_EQ(published().value(QStringLiteral("lines")).toList().first().toString(), QStringLiteral(" Računam"));
    // Writing replaces characters in place, so the rest of the old line stays behind the new word;
    // hence the check on the start only.
    eval("MSG_SAY(0, 0, 'gore')");
    EXPECT_TRUE(published().value(QStringLiteral("lines")).toList().first().toString().startsWith(QStringLiteral("gore")));
    // Column 150 is index 149, and five characters more widen the grid from 60 to 154.
    eval("MSG_SAY(3, 150, 'desno')");
    EXPECT_EQ(published().value(QStringLiteral("columns")).toInt(), 154);
    const int revision = published().value(QStringLiteral("revision")).toInt();
    // Closing the lower window takes the second with it, yet publishes once.
    eval("MSG_OFF(1)");
    EXPECT_FALSE(published().value(QStringLiteral("visible")).toBool());
    EXPECT_EQ(published().value(QStringLiteral("revision")).toInt(), revision + 1);
    EXPECT_TRUE(progress.windows().empty());
    // With no window open the handle is not looked up, so an unknown one is no error.
    EXPECT_EQ(error("MSG_OFF(7)"), QStringLiteral("(no error)"));
}

TEST_F(Progress, ScrollingConsoleAndCursor)
{
    eval("MSG_ON('a')");
    // The window has 6 rows and the first SAYWND writes to row 1. The sixth call finds no row 6
    // and scrolls the opening line out, which leaves 'red 1' on top.
    for (int i = 1; i <= 6; ++i)
        rt.expression(QStringLiteral("SAYWND('red %1')").arg(i));
    const QVariantList lines = published().value(QStringLiteral("lines")).toList();
    EXPECT_EQ(lines.last().toString(), QStringLiteral("red 6"));
    EXPECT_EQ(lines.first().toString(), QStringLiteral("red 1"));
    eval("MSG_SAY(1, 1, 'xy')");
    const int row = progress.windows().back().row, col = progress.windows().back().col;
    eval("SAY_YX(4, 4, 'z')");
    EXPECT_EQ(progress.windows().back().row, row);
    EXPECT_EQ(progress.windows().back().col, col);
}

TEST_F(Progress, LimitsAndSilence)
{
    EXPECT_EQ(error("MSG_SAY(-1, 1, 'x')"), QStringLiteral("Msg_Say: negativne koordinate"));
    // The range check comes after ensure(), so this failing call still opens a window. That is why
    // MSG_OFF(7) below fails, and why 15 more windows reach the limit of 16.
    EXPECT_EQ(error("MSG_SAY(101, 1, 'x')"), QStringLiteral("Msg_Say: koordinate van opsega"));
    EXPECT_EQ(error("MSG_SAY(99, 1, 'a' + CHR(10) + 'b' + CHR(10) + 'c')"), QStringLiteral("Msg_Say: više od 100 redova"));
    EXPECT_EQ(error("MSG_OFF(7)"), QStringLiteral("Msg_Off: prozor nije otvoren"));
    for (int i = 0; i < 15; ++i)
        eval("MSG_ON()");
    EXPECT_EQ(error("MSG_ON()"), QStringLiteral("Previše Msg_On prozora"));
    rt.context().setPublic(QStringLiteral("FRP_SILENT"), ZuvValue(true));
    eval("MSG_OFF()");
    EXPECT_TRUE(eval("MSG_ON()").isNil());
    EXPECT_FALSE(published().value(QStringLiteral("visible")).toBool());
}

} // namespace
} // namespace zuv
