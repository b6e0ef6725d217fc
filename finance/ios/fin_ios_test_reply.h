/*
 * Builds a fixed JSON reply in memory: iosItem makes one open-item row, and iosReply gathers such
 * rows with the issuer, the partner details and the per-partner sums. The parts are tied together
 * by the partner key, which is "subanal" in the rows and sums and the member name in
 * "partner_info".
 */
#pragma once

// A statement reply as the server gives it, for the tests of the documents and the archive.

#include <QJsonArray>
#include <QJsonObject>

namespace zuv::test {

// Nothing is computed here, so the caller must pass amounts that agree, as in 500.00 - 200.00 =
// 300.00.
inline QJsonObject iosItem(const char* partner, const char* brdok, const char* dug, const char* pot, const char* saldo, const char* ddug = "0.00",
                           const char* dsaldo = "0.00")
{
    // Amounts go in as strings, not JSON numbers, so their two decimals stay exactly as written.
    return QJsonObject{{"subanal", partner}, {"datum", "2026-01-10"}, {"datval", "2026-01-25"}, {"datupl", ""}, {"brdok", brdok},
                       {"dug", dug},         {"pot", pot},            {"saldo", saldo},        {"ddug", ddug},  {"dpot", "0.00"},
                       {"dsaldo", dsaldo}};
}

// Partners 1 (two items), 2 (`many` items, one of them closed), 3 (none, a zero statement).
inline QJsonObject iosReply(int many = 3)
{
    QJsonArray rows{iosItem("1", "F-1/26", "1234567.89", "0.00", "1234567.89"), iosItem("1", "F-2/26", "500.00", "200.00", "300.00", "4.27", "4.27")};
    // Only i == 0 is closed: its pot equals its dug, leaving saldo 0.00. With many at 0 partner 2
    // gets no rows but is still listed below.
    for (int i = 0; i < many; ++i)
        rows.append(iosItem("2", QByteArray("R-").append(QByteArray::number(i + 1)).constData(), "100.00", i == 0 ? "100.00" : "0.00", i == 0 ? "0.00" : "100.00"));
    // The details are uneven: partner 2 lacks an address and has an e-mail of spaces only, while
    // partner 3 has an empty PIB and no e-mail key.
    QJsonObject info{{"1", QJsonObject{{"NAZIV", "Alfa d.o.o."}, {"ADRESA", "Glavna 1"}, {"POSTA", "21000 Novi Sad"}, {"PIB", "777"}, {"MATBR", "123"},
                                       {"ZIRORAC", "160-1-11"}, {"EMAIL", "alfa@example.invalid"}}},
                     {"2", QJsonObject{{"NAZIV", "Šumadija-Đurđevo"}, {"POSTA", "34000 Kragujevac"}, {"PIB", "888"}, {"EMAIL", "   "}}},
                     {"3", QJsonObject{{"NAZIV", "Čačak Žito"}, {"PIB", ""}}}};
    // The sums are literals that match the rows at the default many of 3: partner 2 has 3 x 100.00
    // = 300.00 dug, less 100.00 pot, giving 200.00.
    return QJsonObject{{"ok", true},
                       {"konto", "2041"},
                       {"konto_naziv", "Kupci u zemlji"},
                       {"valuta", "EUR"},
                       {"options", QJsonObject{{"datum_od", "01.01.2026"}, {"datum_do", "31.12.2026"}}},
                       {"issuer", QJsonObject{{"NAZIV", "Demo Trgovina d.o.o."}, {"ADRESA", "Bulevar oslobođenja 12"}, {"POSTA", "21000 Novi Sad"},
                                              {"PIB", "101234569"}, {"MATBR", "20123450"}, {"ZIRORAC", "160-0000000123456-78"}}},
                       {"partner_info", info},
                       {"partners", QJsonArray{QJsonObject{{"subanal", "1"}, {"naziv", "Alfa d.o.o."}, {"dug", "1235067.89"}, {"pot", "200.00"}, {"saldo", "1234867.89"}},
                                               QJsonObject{{"subanal", "2"}, {"naziv", "Šumadija-Đurđevo"}, {"dug", "300.00"}, {"pot", "100.00"}, {"saldo", "200.00"}},
                                               QJsonObject{{"subanal", "3"}, {"naziv", "Čačak Žito"}, {"dug", "0.00"}, {"pot", "0.00"}, {"saldo", "0.00"}}}},
                       {"rows", rows}};
}

} // namespace zuv::test
