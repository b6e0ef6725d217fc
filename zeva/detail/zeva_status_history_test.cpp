// The status history of a document: titles of the events, the forms of their times, the lines
// from a detail and those the local replica links together.

#include "zeva/detail/zeva_status_history.h"

#include <gtest/gtest.h>

using namespace zuv;
namespace history = zuv::zevaStatusHistory;

namespace {

// Joins title and shown time into one text, so a single comparison checks titles, times and order.
// The sort key is not part of it.
QStringList titles(const QList<ZevaLocalStatus>& lines)
{
    QStringList out;
    for (const ZevaLocalStatus& l : lines)
        out.append(l.title + u'@' + l.timeText);
    return out;
}

// Leaves the row's own status, time and number empty, so every value in these tests must come from
// the record map.
ZevaReplicaRecord record(QVariantMap r)
{
    return {std::move(r), {}, {}, {}};
}

} // namespace

TEST(ZevaStatusHistory, TimesSortAndShowInOneForm)
{
    // Each row is the input, its sort key and its shown form. Where seconds are missing, the key
    // gets "00" but the shown time leaves them out. A bare date is shown unchanged.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"20260314083005", "20260314083005", "14.03.2026 - 08:30:05"},
        {"2026-03-14T08:30:05", "20260314083005", "14.03.2026 - 08:30:05"},
        {"2026-03-14 08:30", "20260314083000", "14.03.2026 - 08:30"},
        {"4.3.2026 8:05", "20260304080500", "04.03.2026 - 08:05"},
        {"2026-03-14", "20260314000000", "2026-03-14"},
        {"", "00000000000000", ""},
    };
    for (const auto& [in, key, shown] : cases) {
        EXPECT_EQ(history::sortKey(QString::fromLatin1(in)), QString::fromLatin1(key)) << in;
        EXPECT_EQ(history::displayTime(QString::fromLatin1(in)), QString::fromLatin1(shown)) << in;
    }
}

TEST(ZevaStatusHistory, Titles)
{
    EXPECT_EQ(history::statusTitle(QStringLiteral("x.TransportationStarted"), false, {}, QStringLiteral("IO")), QStringLiteral("Otpremnica: Početak vožnje"));
    // The same event gives two texts here and in the next line: received in box "UO", sent in box
    // "IO".
    EXPECT_EQ(history::statusTitle(QStringLiteral("x.despatchadvicecreated"), false, {}, QStringLiteral("UO")), QStringLiteral("Otpremnica: Primljeno"));
    EXPECT_EQ(history::statusTitle(QStringLiteral("x.despatchadvicecreated"), false, {}, QStringLiteral("IO")), QStringLiteral("Otpremnica: Poslato"));
    // Code 4 has no event to go by, so the box alone decides between "Poslato" and "Primljeno".
    EXPECT_EQ(history::statusTitle({}, false, QStringLiteral("4"), QStringLiteral("IO")), QStringLiteral("Otpremnica: Poslato"));
    EXPECT_EQ(history::statusTitle({}, false, QStringLiteral("4"), QStringLiteral("UO")), QStringLiteral("Otpremnica: Primljeno"));
    EXPECT_EQ(history::statusTitle({}, true, QStringLiteral("3"), QStringLiteral("UP")), QStringLiteral("Prijemnica: Prihvaćeno"));
    // "Z" is in no table and is passed through as the text.
    EXPECT_EQ(history::statusTitle({}, false, QStringLiteral("Z"), QStringLiteral("IO")), QStringLiteral("Otpremnica: Z"));
}

TEST(ZevaStatusHistory, FromADetail)
{
    // There is no history list, so the line comes from the register record: code 2 reads
    // "Uspešno", and the time is found although its key is in upper case.
    const QVariantMap onlyRecord{{"box", "IO"}, {"zeva", QVariantMap{{"o_stat", "2"}, {"DTIME", "2026-01-14 10:00:00"}}}};
    EXPECT_EQ(titles(history::fromDetail(onlyRecord, false)), (QStringList{"Otpremnica: Uspešno@14.01.2026 - 10:00:00"}));
    // Four entries, two of which survive for the receipt: the despatch event belongs to the other
    // side and the carrier event is always left out. The last entry has no event, only "p_stat" 3,
    // and takes the side that is asked for.
    const QVariantMap receipt{{"box", "UP"},
                              {"workflow_history", QVariantList{QVariantMap{{"tip", "x.ReceiptAdviceCreated"}, {"dtime", "2026-01-02 08:00:00"}},
                                                                QVariantMap{{"tip", "x.despatchadvicecreated"}, {"dtime", "2026-01-01 08:00:00"}},
                                                                QVariantMap{{"tip", "carrier.moved"}, {"dtime", "2026-01-03 08:00:00"}},
                                                                QVariantMap{{"p_stat", "3"}, {"dtime", "2026-01-04 08:00:00"}}}}};
    // The entries were given oldest first; the later one, of 4 January, must come out on top.
    EXPECT_EQ(titles(history::fromDetail(receipt, false)),
              (QStringList{"Prijemnica: Prihvaćeno@04.01.2026 - 08:00:00", "Prijemnica: Primljeno@02.01.2026 - 08:00:00"}));
    // For the linked note only the despatch side: a status without an event counts for it too.
    EXPECT_EQ(titles(history::fromDetail(receipt, true)),
              (QStringList{"Otpremnica: Prihvaćeno@04.01.2026 - 08:00:00", "Otpremnica: Poslato@01.01.2026 - 08:00:00"}));
}

TEST(ZevaStatusHistory, TheReplicaLinksTheDocumentsThatBelongTogether)
{
    const QVariantMap detail{{"box", "IO"}, {"zeva", QVariantMap{{"o_id", "D-1"}, {"o_brdok", "01/1"}, {"o_stat", "2"}, {"dt_sot", "2026-01-05 09:00:00"}}}};
    // The first row matches by id "D-1". The second matches by number "01/1", read from an
    // upper-case key, and brings in "P-9", through which the third is linked although it shares
    // nothing with the document itself. The fourth is linked but is a carrier event, and the
    // fifth, "D-2", shares no identifier.
    const QList<ZevaReplicaRecord> rows{
        record({{"o_id", "D-1"}, {"tip", "x.despatchadvicecreated"}, {"dtime", "2026-01-01 08:00:00"}}),
        record({{"O_BRDOK", "01/1"}, {"P_ID", "P-9"}, {"tip", "x.receiptadvicecreated"}, {"p_brdok", "PR-1"}, {"dtime", "2026-01-06 08:00:00"}}),
        record({{"p_id", "P-9"}, {"tip", "x.receiptadviceaccepted"}, {"dtime", "2026-01-07 08:00:00"}}),
        record({{"o_id", "D-1"}, {"tip", "carrier.moved"}, {"dtime", "2026-01-08 08:00:00"}}),
        record({{"o_id", "D-2"}, {"tip", "x.despatchadvicecreated"}, {"dtime", "2026-01-09 08:00:00"}}),
    };
    // The start of transport comes from the "dt_sot" field and lands between the events by its
    // time. The current status, code 2, has no time at all, so it stands last with nothing after
    // the "@".
    EXPECT_EQ(titles(history::fromReplica(detail, std::nullopt, rows, false, {})),
              (QStringList{"Prijemnica: Prihvaćeno@07.01.2026 - 08:00:00", "Kreirana prijemnica: PR-1@06.01.2026 - 08:00:00",
                           "Otpremnica: Početak vožnje@05.01.2026 - 09:00:00", "Otpremnica: Poslato@01.01.2026 - 08:00:00",
                           "Otpremnica: Uspešno@"}));
    // Nothing linked and no status: no line.
    EXPECT_TRUE(history::fromReplica({{"box", "IO"}}, std::nullopt, rows, false, {}).isEmpty());
    // The detail has no basic data, so the number is taken from the register record's "o_brdok".
    EXPECT_EQ(history::documentTitle(detail, false), QStringLiteral("Izlazna otpremnica 01/1"));
}
