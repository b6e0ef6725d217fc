/*
 * Runs snapshot reports from the JSON request to the finished PDF and the returned variables,
 * taking the layouts from a MapSources. The fixture builds a request that succeeds; the tests
 * alter a copy of it and compare the exact error text, which shows which check refused it. Most
 * tests go through handle(). The picture test uses zuvGenerateCmdReport(), which also finds the
 * picture folder and removes its temporary one, and the last test calls the value decoder and
 * encoder directly.
 */
#include "legacy/reports/zuv_cmd_report_generation.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/layout/zuv_pdf_test_tools.h"
#include "legacy/reports/zuv_reports_test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// Builds request values and expected answers alike: QJsonObject compares by content, so one
// EXPECT_EQ checks the type tag and the value together.
QJsonObject typed(const char* type, const QJsonValue& value)
{
    return {{QStringLiteral("type"), QLatin1String(type)}, {QStringLiteral("value"), value}};
}

// The FN line changes BROJ, so its returned value shows that the layout really ran. The title's
// C2ASCII and the NAZIV column cover text conversion: a '~' in the data must be drawn as 'č'.
const QString kLayout = QStringLiteral("COLUMNS={'Šifra','Naziv'}\nFIELDS={'SIFRA','NAZIV'}\nTRANS={'','NAZIV'}\n"
                                       "FN=BROJ := BROJ + 1\nTITLE\nTEXT={'&&C2ASCII(NASLOV)'}\n");

class Snapshot : public ::testing::Test
{
protected:
    // Stored in upper case while the request says racun.frp, so a successful run also shows that
    // the letter case of the name does not matter.
    Snapshot() { sources.add(QStringLiteral("RACUN.FRP"), kLayout); }

    // Leaves source_hashes out, which is accepted; an empty source_hashes object is a different
    // case and is refused, as LayoutVersionsAreChecked shows.
    QJsonObject request() const
    {
        QJsonArray rows;
        // One name needs the '~' conversion, the other is Cyrillic and must reach the PDF
        // unchanged.
        for (const char* name : {"~okolada", "Ђорђе"})
            rows.append(typed("object", QJsonObject{{QStringLiteral("SIFRA"), typed("text", QStringLiteral("A1"))},
                                                    {QStringLiteral("NAZIV"), typed("text", QString::fromUtf8(name))}}));
        return {{QStringLiteral("type"), QStringLiteral("report_generate")},
                {QStringLiteral("schema"), QStringLiteral("zuv.cmd.report/1")},
                {QStringLiteral("report"), QStringLiteral("racun.frp")},
                {QStringLiteral("variables"), QJsonObject{{QStringLiteral("BROJ"), typed("number", QStringLiteral("1.50"))},
                                                          {QStringLiteral("NASLOV"), typed("text", QStringLiteral("Ra~un"))},
                                                          {QStringLiteral("BLOK"), typed("block", QStringLiteral("{|| BROJ * 2}"))}}},
                {QStringLiteral("areas"), QJsonObject{{QStringLiteral("UNOS_S"),
                                                       QJsonObject{{QStringLiteral("rows"), typed("array", rows)},
                                                                   {QStringLiteral("position"), 1}}}}},
                {QStringLiteral("active_area"), QStringLiteral("UNOS_S")},
                {QStringLiteral("return_variables"), QJsonArray{QStringLiteral("BROJ"), QStringLiteral("BROJ")}}};
    }
    // Returns a marker text on success, so that success and failure are compared in the same way.
    // An exception of another type is not caught here and fails the test. The picture reader can
    // stay empty because kLayout names no picture.
    QString error(const QJsonObject& r)
    {
        try {
            ZuvCmdReportGeneration(sources, dir.path(), {}).handle(r);
        } catch (const ZuvError& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }

    QTemporaryDir dir;
    test::MapSources sources;
};

TEST_F(Snapshot, DrawsTheReportAndReturnsTheVariables)
{
    const QJsonObject answer = ZuvCmdReportGeneration(sources, dir.path(), {}).handle(request());
    EXPECT_TRUE(answer.value(QLatin1String("ok")).toBool());
    const QByteArray pdf = QByteArray::fromBase64(answer.value(QLatin1String("pdf")).toString().toLatin1());
    const test::PdfFile file(pdf);
    ASSERT_TRUE(file.structureIsValid());
    EXPECT_TRUE(file.text().contains(QStringLiteral("Račun")));
    EXPECT_TRUE(file.text().contains(QStringLiteral("čokolada")));
    EXPECT_TRUE(file.text().contains(QStringLiteral("Ђорђе")));
    const QJsonObject variables = answer.value(QLatin1String("variables")).toObject();
    // BROJ is asked back twice but may appear only once, and NASLOV and BLOK, which were not asked
    // for, must be absent.
    EXPECT_EQ(variables.size(), 1);
    // 1.50 plus one per FN line read.
    EXPECT_EQ(variables.value(QLatin1String("BROJ")).toObject(), typed("number", QStringLiteral("2.5")));
}

TEST_F(Snapshot, LayoutVersionsAreChecked)
{
    QJsonObject r = request();
    // The version is lower-case hex over the UTF-8 bytes. The encoding matters, because kLayout
    // contains 'Š'.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(kLayout.toUtf8(), QCryptographicHash::Sha256).toHex());
    r.insert(QStringLiteral("source_hashes"), QJsonObject{{QStringLiteral("RACUN.FRP"), hash}});
    EXPECT_EQ(error(r), QStringLiteral("(no error)"));
    // 64 zeros have the right form but not the right value, so the error names the file; "ABC"
    // below has the wrong form and gets another message.
    r.insert(QStringLiteral("source_hashes"), QJsonObject{{QStringLiteral("RACUN.FRP"), QString(64, QLatin1Char('0'))}});
    EXPECT_EQ(error(r), QStringLiteral("Lokalni FRP ne odgovara snimku CMD pripreme: RACUN.FRP"));
    r.insert(QStringLiteral("source_hashes"), QJsonObject{});
    EXPECT_EQ(error(r), QStringLiteral("Lokalni FRP ne odgovara snimku CMD pripreme: RACUN.FRP"));
    r.insert(QStringLiteral("source_hashes"), QJsonObject{{QStringLiteral("RACUN.FRP"), QStringLiteral("ABC")}});
    EXPECT_EQ(error(r), QStringLiteral("Neispravne verzije FRP obrazaca"));
}

TEST_F(Snapshot, RefusesBadRequests)
{
    // insert() replaces the whole member, so a new areas object also drops UNOS_S while
    // active_area still names it. The area messages expected below therefore show that areas are
    // checked before the active alias.
    auto with = [this](const char* key, const QJsonValue& value) {
        QJsonObject r = request();
        r.insert(QLatin1String(key), value);
        return error(r);
    };
    EXPECT_EQ(with("report", QStringLiteral("dir/racun.frp")), QStringLiteral("Neispravan zahtev lokalnog PDF-a"));
    EXPECT_EQ(with("report", QStringLiteral("racun.cmd")), QStringLiteral("Neispravan zahtev lokalnog PDF-a"));
    EXPECT_EQ(with("schema", QStringLiteral("zuv.cmd.report/2")), QStringLiteral("Neispravan zahtev lokalnog PDF-a"));
    EXPECT_EQ(with("areas", QJsonObject{{QStringLiteral("unos"), QJsonObject{}}}), QStringLiteral("Neispravna PDF oblast"));
    EXPECT_EQ(with("areas", QJsonObject{{QStringLiteral("UNOS"), QJsonObject{{QStringLiteral("position"), 1}}}}),
              QStringLiteral("Neispravan PDF kontekst"));
    EXPECT_EQ(with("areas", QJsonObject{{QStringLiteral("UNOS"), QJsonObject{{QStringLiteral("rows"), typed("array", QJsonArray{typed("text", QStringLiteral("x"))})},
                                                                             {QStringLiteral("position"), 1}}}}),
              QStringLiteral("Neispravni PDF redovi"));
    EXPECT_EQ(with("return_variables", QJsonArray{QStringLiteral("NEMA")}), QStringLiteral("Nedozvoljeni povratni PDF podaci"));
    EXPECT_EQ(with("document_context", typed("text", QStringLiteral("x"))), QStringLiteral("Neispravan kontekst dokumenta"));
    EXPECT_EQ(with("active_area", QStringLiteral("DRUGA")), QStringLiteral("Nedostaje aktivni alias za PDF: DRUGA"));
    QJsonObject many;
    // Makes 1025 distinct names, V0 to V1024. BROJ is missing from them too, yet the general
    // message is expected, so the count is refused before return_variables is checked.
    for (int i = 0; i < 1025; ++i)
        many.insert(QStringLiteral("V%1").arg(i), typed("nil", QJsonValue()));
    EXPECT_EQ(with("variables", many), QStringLiteral("Neispravan zahtev lokalnog PDF-a"));
    // QJson getters return copies, so the changed area must be put back into areas, and areas into
    // the request. Position 4 is too far for two rows.
    QJsonObject r = request();
    QJsonObject areas = r.value(QLatin1String("areas")).toObject();
    QJsonObject area = areas.value(QLatin1String("UNOS_S")).toObject();
    area.insert(QStringLiteral("position"), 4);
    areas.insert(QStringLiteral("UNOS_S"), area);
    r.insert(QStringLiteral("areas"), areas);
    EXPECT_EQ(error(r), QStringLiteral("Neispravna pozicija aliasa za PDF: UNOS_S"));
}

TEST_F(Snapshot, PicturesComeFromTheFolderBesideAplAndTheTemporaryFolderGoes)
{
    QTemporaryDir root;
    // Firm id 12 is found as FIRMA_00012, the number filled with zeros to five digits.
    QDir().mkpath(root.path() + QStringLiteral("/APL"));
    QDir().mkpath(root.path() + QStringLiteral("/PIC/FIRMA_00012"));
    QFile logo(root.path() + QStringLiteral("/PIC/FIRMA_00012/LOGO.PNG"));
    logo.open(QIODevice::WriteOnly);
    logo.write("png");
    logo.close();
    // Must take the place of the fixture's layout of the same name, since only this text sets IMA
    // and NEMA.
    sources.add(QStringLiteral("RACUN.FRP"),
                         kLayout + QStringLiteral("FN=IMA := FILE('@PIC/LOGO.PNG')\nFN=NEMA := FILE('@PIC/NEMA.PNG')\n"));
    QJsonObject r = request();
    QJsonObject variables = r.value(QLatin1String("variables")).toObject();
    // A variable can be asked back only if the request delivers it, so both start as nil and the
    // FN lines fill them.
    variables.insert(QStringLiteral("IMA"), typed("nil", QJsonValue()));
    variables.insert(QStringLiteral("NEMA"), typed("nil", QJsonValue()));
    r.insert(QStringLiteral("variables"), variables);
    r.insert(QStringLiteral("return_variables"), QJsonArray{QStringLiteral("IMA"), QStringLiteral("NEMA")});
    // A temporary folder of the test's own, so that a report of a test running beside it is not counted.
    QTemporaryDir ownTemp;
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", ownTemp.path().toUtf8());
    // Declared after ownTemp and so destroyed before it: TMPDIR is restored while the folder still
    // exists, also when an exception leaves the test.
    const auto restoreTmp = qScopeGuard([&] {
        if (tmpBefore.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpBefore);
    });
    const QStringList before = QDir(QDir::tempPath()).entryList({QStringLiteral("zuv-erac-pdf-*")});
    const QJsonObject answer = zuvGenerateCmdReport(root.path() + QStringLiteral("/APL"), QStringLiteral("12"), QStringLiteral("1"), sources, r);
    const QJsonObject back = answer.value(QLatin1String("variables")).toObject();
    EXPECT_EQ(back.value(QLatin1String("IMA")).toObject(), typed("bool", true));
    EXPECT_EQ(back.value(QLatin1String("NEMA")).toObject(), typed("bool", false));
    EXPECT_EQ(QDir(QDir::tempPath()).entryList({QStringLiteral("zuv-erac-pdf-*")}), before);
    // No layout of this name was added, so the run throws, and its temporary folder must be gone
    // all the same.
    r.insert(QStringLiteral("report"), QStringLiteral("nema.frp"));
    EXPECT_THROW(zuvGenerateCmdReport(root.path() + QStringLiteral("/APL"), QStringLiteral("12"), QStringLiteral("1"), sources, r),
                 ZuvError);
    EXPECT_EQ(QDir(QDir::tempPath()).entryList({QStringLiteral("zuv-erac-pdf-*")}), before);
}

TEST_F(Snapshot, TypedValues)
{
    EXPECT_EQ(zuvDecodeSnapshotValue(typed("number", QStringLiteral("1.50"))).number(), ZuvNumber::fromInt(15, 1));
    EXPECT_TRUE(zuvDecodeSnapshotValue(typed("date", QJsonValue::Null)).isEmptyDate());
    EXPECT_EQ(zuvDecodeSnapshotValue(typed("date", QStringLiteral("2025-02-28"))).date(), QDate(2025, 2, 28));
    // Numbers must arrive as text, so JSON 1.5 is refused, as is "01" with its leading zero.
    // 2025-02-30 is well formed but not a day of the calendar.
    const struct { QJsonObject value; const char16_t* message; } bad[] = {
        {typed("number", 1.5), u"Neispravan podatak eRačuna"},
        {typed("number", QStringLiteral("01")), u"Neispravan podatak eRačuna"},
        {typed("date", QStringLiteral("2025-02-30")), u"Neispravan podatak eRačuna"},
        {typed("tekst", QStringLiteral("x")), u"Nepodržan tip podatka eRačuna"},
        {typed("block", QStringLiteral("1 + 2")), u"Očekivan izvorni CMD blok"},
        {typed("object", QJsonArray{}), u"Neispravan PDF objekat"},
    };
    for (const auto& c : bad) {
        try {
            zuvDecodeSnapshotValue(c.value);
            // Reached only when the decoder accepted a bad value.
            ADD_FAILURE();
        } catch (const ZuvError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf16(c.message));
        }
    }
    // Wraps nil in 32 arrays, which is still accepted; the 33rd array must throw, so nesting in a
    // request cannot drive the recursion without limit.
    QJsonObject deep = typed("nil", QJsonValue());
    for (int i = 0; i < 32; ++i)
        deep = typed("array", QJsonArray{deep});
    EXPECT_NO_THROW(zuvDecodeSnapshotValue(deep));
    EXPECT_THROW(zuvDecodeSnapshotValue(typed("array", QJsonArray{deep})), ZuvError);
    EXPECT_EQ(zuvEncodeSnapshotValue(ZuvValue(kZuvEmptyDate)), typed("date", QJsonValue::Null));
    // Encoding takes less than decoding: rows arrive as objects, but a record cannot be sent back.
    EXPECT_THROW(zuvEncodeSnapshotValue(ZuvValue(zuvNewRecord())), ZuvError);
}

} // namespace
} // namespace zuv
