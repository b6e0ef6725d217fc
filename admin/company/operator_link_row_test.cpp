// The link row's rules by tables: how a stored link reads, what the cascades and read-only do,
// and what goes back, with `sif_prava` byte for byte as Python's compact JSON writes it.

#include "admin/company/operator_link_row.h"

#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

using namespace zuv::admin;

namespace {

// The stored text Python writes for the same members, compact and in the same order.
QString pythonCompact(const QString& pythonLiteral)
{
    // Needs `python3` on the path. If it cannot start or takes longer than 20 seconds, the
    // expectation fails and the text returned may be empty or incomplete.
    QProcess python;
    // `separators` without blanks gives the compact form, and `end=''` keeps a line break out of
    // the comparison.
    python.start("python3", {"-c", "import json; print(json.dumps(" + pythonLiteral + ", separators=(',', ':')), end='')"});
    EXPECT_TRUE(python.waitForFinished(20000));
    return QString::fromUtf8(python.readAllStandardOutput());
}

QString pythonRights(const QMap<QString, QString>& changed, const QString& extra = {})
{
    // Builds a dict from pairs in stored order, because a Python dict keeps insertion order.
    // `changed` replaces the rights of single lists by key, as Python literals, and `extra` is
    // appended to the expression, for instance ` | {...}` to merge further members at the end.
    QStringList members;
    for (const QString& key : linkCodeListStoredOrder()) {
        // The defaults equal a new link without the year's database: no actions, and `s_kp` alone
        // inactive.
        const QString def = key == u"s_kp" ? "{'active': False, 'add': False, 'edit': False, 'delete': False}"
                                           : "{'active': True, 'add': False, 'edit': False, 'delete': False}";
        members.append("('" + key + "', " + changed.value(key, def) + ")");
    }
    return pythonCompact("dict([" + members.join(", ") + "])" + extra);
}

TEST(OperatorLinkRow, AStoredLinkReadsAsTheEditorShowsIt)
{
    // Each case stores a single field; what is missing is expected at its reading default, such as
    // mode `N` and `erac_storno` granted.
    const struct
    {
        const char* name;
        QJsonObject link;
        QString operatorApl;
        QString apl;
        QString kept;
        QStringList robDok;
        QString finMode;
        bool eracStorno;
    } cases[] = {
        {"letters among the owner's and the operator's", {{"apl", "RFex"}}, "RFKex", "RFe", "", {}, "N", true},
        {"a letter the operator's row lacks is kept", {{"apl", "RFo"}}, "RF", "RF", "o", {}, "N", true},
        {"lower-case mode reads upper", {{"fin_unpost_mode", "a"}}, "RF", "", "", {}, "A", true},
        {"unknown mode reads Ne", {{"fin_unpost_mode", "X"}}, "RF", "", "", {}, "N", true},
        {"kinds upper-cased, each once", {{"rob_dok", " uiu "}}, "R", "", "", {"U", "I"}, "N", true},
        {"a stored 0 stays off", {{"erac_storno", "0"}}, "e", "", "", {}, "N", false},
        {"a blank e-invoice right is granted", {{"erac_storno", ""}}, "e", "", "", {}, "N", true},
    };
    for (const auto& c : cases) {
        // The owner has no `x` in these cases, so the `x` stored in the first one appears neither
        // in `apl` nor in `kept`, though the operator holds it.
        const OperatorLinkRow r = OperatorLinkRow::fromRow(c.link, "RFKZrfeo", c.operatorApl);
        EXPECT_EQ(r.apl, c.apl) << c.name;
        EXPECT_EQ(r.kept, c.kept) << c.name;
        EXPECT_EQ(r.robDok, c.robDok) << c.name;
        EXPECT_EQ(r.modes.value("fin_unpost_mode"), c.finMode) << c.name;
        EXPECT_EQ(r.erac.value("erac_storno"), c.eracStorno) << c.name;
    }
}

TEST(OperatorLinkRow, CodeListRightsStartFromTheFlagsAndTheStoredTextKeepsUnknownMembers)
{
    // Four shapes in one text: a full object with `"1"` as a true value, an unknown member whose
    // own keys are out of alphabetical order, a number in place of an object, and an object with
    // one key.
    const QString stored = R"({"s_roba": {"active": true, "add": "1", "edit": true, "delete": false}, "x_novo": {"b": 1, "a": [1, 2]}, "s_kp": 5, "s_pp": {"active": false}})";
    const OperatorLinkRow r = OperatorLinkRow::fromRow({{"sif_prava", stored}, {"sif_dodavanje", "1"}, {"sif_izmena", "0"}}, "RF", "RF");
    EXPECT_EQ(r.rights.value("s_roba"), (LinkCodeListRight{true, true, true, false}));
    // A member that is no object leaves its list at the start: the chart of accounts inactive.
    EXPECT_EQ(r.rights.value("s_kp"), (LinkCodeListRight{false, true, false, false}));
    // Add is off although `sif_dodavanje` is 1: a stored object counts as a whole, its missing
    // keys as false.
    EXPECT_EQ(r.rights.value("s_pp"), (LinkCodeListRight{false, false, false, false}));
    // Not named in the text, so it keeps the start from the flags: add from `sif_dodavanje`, edit
    // off.
    EXPECT_EQ(r.rights.value("s_mag"), (LinkCodeListRight{true, true, false, false}));
    EXPECT_EQ(r.otherRights, QStringList{R"("x_novo":{"b":1,"a":[1,2]})"});

    const QString text = r.codeListRightsText();
    EXPECT_TRUE(QJsonDocument::fromJson(text.toUtf8()).isObject());
    // `s_mag` and `s_aop` are the first and last keys of the stored order; the unknown member
    // follows after them.
    EXPECT_TRUE(text.startsWith(R"({"s_mag":{"active":true,"add":true,"edit":false,"delete":false},)")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(R"("s_aop":{"active":true,"add":true,"edit":false,"delete":false},"x_novo":{"b":1,"a":[1,2]}})"))
        << text.toStdString();
    // Text that is no JSON object leaves every list at its start.
    EXPECT_EQ(OperatorLinkRow::fromRow({{"sif_prava", "{nije json"}}, "RF", "RF").rights.value("s_kp"), (LinkCodeListRight{false, false, false, false}));
}

TEST(OperatorLinkRow, TheStoredTextIsPythonsCompactJsonByteForByte)
{
    // Without the year's database a new link has no actions, so the one right set next is the sole
    // difference from the defaults in `pythonRights`.
    OperatorLinkRow r = OperatorLinkRow::forNewLink("01", "RFKZrfeox", "RF", false, false);
    r.setRight("s_roba", LinkRightFlag::Add, true);
    r.otherRights = {R"("x_novo":{"b":1,"a":[1,2]})"};
    const QString expected = pythonRights({{"s_roba", "{'active': True, 'add': True, 'edit': False, 'delete': False}"}},
                                          " | {'x_novo': {'b': 1, 'a': [1, 2]}}");
    // An empty text means Python did not deliver, which ends the test here instead of reporting a
    // misleading difference.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(r.codeListRightsText(), expected);
}

TEST(OperatorLinkRow, CascadesOnlySwitchRightsOn)
{
    const LinkCodeListRight all{true, true, true, true};
    // Despite its name this is the state of a new link: active, without actions.
    const LinkCodeListRight none{true, false, false, false};
    const struct
    {
        const char* name;
        QString list;
        QStringList dependents;
        QStringList untouched;
    } cases[] = {
        {"partners", "s_pp", {"s_pp_posl", "s_pp_voz", "s_pp_roba_pp"}, {"s_mag_roba_pp"}},
        {"warehouses", "s_mag", {"s_mag_roba_pp"}, {"s_pp_posl"}},
        {"articles", "s_roba", {}, {"s_pp_posl", "s_mag_roba_pp"}},
    };
    for (const auto& c : cases) {
        OperatorLinkRow r = OperatorLinkRow::forNewLink("01", "RF", "RF", false, false);
        // A new link already has `active` on for these three lists, so add and edit make three of
        // four and the dependents must not change yet.
        r.setRight(c.list, LinkRightFlag::Add, true);
        r.setRight(c.list, LinkRightFlag::Edit, true);
        for (const QString& d : c.dependents)
            EXPECT_EQ(r.rights.value(d), none) << c.name << " before the fourth right";
        r.setRight(c.list, LinkRightFlag::Delete, true);
        for (const QString& d : c.dependents)
            EXPECT_EQ(r.rights.value(d), all) << c.name;
        for (const QString& u : c.untouched)
            EXPECT_EQ(r.rights.value(u), none) << c.name;
        // Off again: the dependents keep what they got.
        r.setRight(c.list, LinkRightFlag::Active, false);
        EXPECT_EQ(r.rights.value(c.list), (LinkCodeListRight{false, false, false, false})) << c.name;
        for (const QString& d : c.dependents)
            EXPECT_EQ(r.rights.value(d), all) << c.name;
        // Active again brings no action back.
        r.setRight(c.list, LinkRightFlag::Active, true);
        EXPECT_EQ(r.rights.value(c.list), none) << c.name;
    }
}

TEST(OperatorLinkRow, ReadOnlyTakesActionsAndInvoiceRightsAndGivesNothingBack)
{
    // Starts with the year's database and the letter `e`, so the actions and invoice rights are on
    // and the zeros below come from `applyReadonly`.
    OperatorLinkRow r = OperatorLinkRow::forNewLink("01", "RFKZrfeox", "RFe", false, true);
    r.readonly = true;
    r.applyReadonly();
    // Switched off so that `toRow` does not mask the fields by itself; the row then shows the
    // rights held in the value.
    r.readonly = false;
    const QJsonObject row = r.toRow(QStringList{});
    EXPECT_EQ(row.value("sif_dodavanje").toString(), "0");
    EXPECT_EQ(row.value("erac_storno").toString(), "0");
    EXPECT_TRUE(row.value("sif_prava").toString().contains(R"("s_mag":{"active":true,"add":false,"edit":false,"delete":false})"));

    r.readonly = true;
    // `s_kp` starts inactive in a new link; `checkAll` activates it too, with the actions
    // depending on `readonly`.
    r.checkAll();
    EXPECT_EQ(r.rights.value("s_kp"), (LinkCodeListRight{true, false, false, false}));
    r.readonly = false;
    r.checkAll();
    EXPECT_EQ(r.rights.value("s_kp"), (LinkCodeListRight{true, true, true, true}));
    r.uncheckAll();
    EXPECT_EQ(r.rights.value("s_mag"), (LinkCodeListRight{false, false, false, false}));
}

TEST(OperatorLinkRow, TheRowGoesBackWithItsEighteenFields)
{
    // `storno` is expected as 1 just in the first case: there the missing field reads as granted,
    // the link has `e` and it is not read-only.
    const struct
    {
        const char* name;
        QJsonObject link;
        QString operatorApl;
        std::optional<QStringList> kinds;
        QString apl;
        QString robDok;
        QString storno;
        QString fin;
    } cases[] = {
        {"kinds in the list's order, unknown ones dropped", {{"apl", "Re"}, {"rob_dok", "iuq"}}, "Re", QStringList{"U", "K", "I"}, "Re", "UI", "1",
         "N"},
        {"a failed list keeps the stored kinds", {{"apl", "R"}, {"rob_dok", "iuq"}}, "R", std::nullopt, "R", "IUQ", "0", "N"},
        {"letters the operator lacks stay, one the owner lacks goes", {{"apl", "RoxK"}}, "R", QStringList{}, "RKo", "", "0", "N"},
        {"mode a saves as A", {{"apl", "F"}, {"fin_unpost_mode", "a"}}, "F", QStringList{}, "F", "", "0", "A"},
        {"a read-only link sends no invoice rights", {{"apl", "e"}, {"readonly", "da"}}, "e", QStringList{}, "e", "", "0", "N"},
    };
    for (const auto& c : cases) {
        // In the third case `allowed` is `R`, `kept` collects `K` and `o`, and the owner lacks
        // `x`, so `RoxK` goes back as `RKo`.
        const QJsonObject row = OperatorLinkRow::fromRow(c.link, "RFKZrfeo", c.operatorApl).toRow(c.kinds);
        EXPECT_EQ(row.size(), 18) << c.name;
        EXPECT_EQ(row.value("apl").toString(), c.apl) << c.name;
        EXPECT_EQ(row.value("rob_dok").toString(), c.robDok) << c.name;
        EXPECT_EQ(row.value("erac_storno").toString(), c.storno) << c.name;
        EXPECT_EQ(row.value("fin_unpost_mode").toString(), c.fin) << c.name;
    }
    // A new link for "00" may unpost anything; the others only what they made official.
    EXPECT_EQ(OperatorLinkRow::forNewLink("00", "RF", "RF", false, true).toRow(QStringList{}).value("rob_unpost_mode").toString(), "A");
    // Checks a different mode field than for `00` above; a new link gives the three of them the
    // same value.
    EXPECT_EQ(OperatorLinkRow::forNewLink("01", "RF", "RF", false, true).toRow(QStringList{}).value("rob_post_gl_mode").toString(), "O");
    // Without the year's database no code-list action.
    EXPECT_EQ(OperatorLinkRow::forNewLink("01", "RF", "RF", false, false).toRow(QStringList{}).value("sif_izmena").toString(), "0");
    EXPECT_EQ(OperatorLinkRow::forNewLink("01", "RF", "RF", false, true).toRow(QStringList{}).value("sif_izmena").toString(), "1");
}

} // namespace
