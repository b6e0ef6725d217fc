// A register read by a legacy condition: each row meets it or not in an interpreter that sees
// only the row.
#include "reports/host/zuv_local_condition.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

// Three rows built anew on each call, so whatever a condition does to one set cannot carry over to
// the next.
std::vector<ZuvRecord> registerRows()
{
    // IZNOS is stored as a number and the other fields as text, so a condition can compare it by
    // size.
    auto row = [](const char* box, const char* broj, const char* iznos, const char* status) {
        return zuvNewRecord({{QStringLiteral("BOX"), ZuvValue(QString::fromLatin1(box))},
                             {QStringLiteral("BROJ"), ZuvValue(QString::fromLatin1(broj))},
                             {QStringLiteral("IZNOS"), ZuvValue(ZuvNumber::parse(QString::fromLatin1(iznos)))},
                             {QStringLiteral("STATUS"), ZuvValue(QString::fromLatin1(status))}});
    };
    return {row("O", "PO-1/2026", "1200.00", "Poslat"), row("I", "UF-7", "350.50", "Odobren"),
            row("O", "PO-2/2026", "90.00", "Odbijen")};
}

QString numbers(const std::vector<ZuvRecord>& rows)
{
    // Joins the BROJ of the rows in their order, which lets one comparison check both which rows
    // were kept and their sequence. No rows give an empty text.
    QStringList out;
    for (const ZuvRecord& r : rows)
        out.append(r->find(QStringLiteral("BROJ"))->text());
    return out.join(u',');
}

// Puts both outcomes into one text: "kept " and the numbers when the condition ran through,
// otherwise the error's message. The prefix lets a test tell the two apart without knowing the
// exact message.
QString failure(const QString& condition)
{
    try {
        return QStringLiteral("kept ") + numbers(zuvRowsMeetingCondition(registerRows(), condition));
    } catch (const ZuvError& e) {
        return e.message();
    }
}

TEST(LocalCondition, EachRowMeetsTheConditionOrNot)
{
    // For example, "BOX == 'O' .AND. IZNOS > 100" passes the first row with 1200.00, drops the
    // second for its BOX and the third because 90.00 is too small.
    const struct
    {
        const char* condition;
        const char* kept;
    } cases[] = {
        {"BOX == 'O'", "PO-1/2026,PO-2/2026"},
        {"BOX == 'O' .AND. IZNOS > 100", "PO-1/2026"},
        {"'UF' $ BROJ .OR. STATUS == 'Odbijen'", "UF-7,PO-2/2026"},
        {"Left(BROJ, 3) == 'PO-' .AND. !(STATUS == 'Poslat')", "PO-2/2026"},
        {".F.", ""},
        {"BROJ = 'PO-1'", "PO-1/2026"}, // the legacy comparison: the text starts with it
    };
    for (const auto& c : cases)
        EXPECT_EQ(numbers(zuvRowsMeetingCondition(registerRows(), QString::fromLatin1(c.condition))), QString::fromLatin1(c.kept))
            << c.condition;
}

TEST(LocalCondition, AConditionReachesNothingBeyondTheRow)
{
    // A bare IZNOS gives the number 1200.00 on the first row, and a number is not taken as true or
    // false.
    EXPECT_EQ(failure(QStringLiteral("IZNOS")), QStringLiteral("Uslov lokalne CMD tabele nije logički"));
    // No programs, no moving about the register, no changing a row.
    for (const char* reach : {"RUNCMD('X.CMD') == NIL", "DBGOTOP() == NIL", "_REPL('STATUS', 'x') == NIL", "FILE('a.txt')",
                              "USE_SQL('DELETE FROM erac')"})
        EXPECT_NE(failure(QString::fromLatin1(reach)).indexOf(QStringLiteral("Nepodržana funkcija")), -1) << reach;
    EXPECT_EQ(numbers(registerRows()), QStringLiteral("PO-1/2026,UF-7,PO-2/2026"));
    // A condition that never ends stops on the budget.
    EXPECT_FALSE(failure(QStringLiteral("EVAL(b := {|| EVAL(b)})")).startsWith(QStringLiteral("kept")));
    // The comparison has no right side, so the condition must fail rather than keep or drop rows.
    EXPECT_FALSE(failure(QStringLiteral("BOX ==")).startsWith(QStringLiteral("kept")));
}

} // namespace
} // namespace zuv
