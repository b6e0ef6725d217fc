// The legacy programs' e-invoice and e-dispatch registers of the demo's second firm, whose year on the server
// holds no e-invoices yet: what "Prenos eRačuna iz ZUV-a na WEB" moves over.

#include "appserver/demo/demo_work_data.h"
#include "legacy/data/dbf.h"

#include <QDir>
#include <QSaveFile>

namespace zuv::appserver {

void addDemoLegacyRegister(const QString& dataDir, const QString& firmId, const QString& year)
{
    const QString folder = QDir(dataDir).filePath(QStringLiteral("zuv_legacy/%1/%2").arg(firmId, year));
    QDir().mkpath(folder);
    const auto field = [](const char* name, int length) { return ZuvField::from(QString::fromLatin1(name), QStringLiteral("C"), length, 0); };
    const QList<ZuvField> fields{field("SEF_ID", 40), field("BROJ", 40), field("PARTNER", 60), field("ESERV", 1)};
    std::vector<ZuvRecord> records;
    const char* const partners[] = {"Mlekara Zlatibor d.o.o.", "Pekara Klas", "Elektro Servis Novak"};
    for (int i = 0; i < 3; ++i)
        records.push_back(zuvNewRecord({{QStringLiteral("SEF_ID"), QStringLiteral("ZUV-2026-%1").arg(i + 1, 4, 10, QChar(u'0'))},
                                        {QStringLiteral("BROJ"), QStringLiteral("UF-%1/2026").arg(i + 11)},
                                        {QStringLiteral("PARTNER"), QString::fromUtf8(partners[i])},
                                        {QStringLiteral("ESERV"), QStringLiteral("U")}}));
    QSaveFile out(QDir(folder).filePath(QStringLiteral("ERAC.DBF")));
    if (out.open(QIODevice::WriteOnly)) {
        out.write(ZuvDbfFile::encode(fields, records));
        out.commit();
    }
    // Its e-dispatch register: two notes received from a supplier, one sent to a customer.
    const QList<ZuvField> zevaFields{field("ESERV", 1), field("BOX", 2),    field("O_ID", 40),  field("P_ID", 40),
                                     field("O_BRDOK", 40), field("NAZIV", 60), field("DT_IZD", 19)};
    const struct
    {
        const char* box;
        const char* id;
        const char* number;
        const char* partner;
        const char* issued;
    } notes[] = {{"UO", "ZUV-OTP-0001", "OTP-101/2026", "Mlekara Zlatibor d.o.o.", "2026-01-12T08:30:00"},
                 {"UO", "ZUV-OTP-0002", "OTP-102/2026", "Pekara Klas", "2026-01-19T10:05:00"},
                 {"IO", "ZUV-OTP-0003", "IO-7/2026", "Elektro Servis Novak", "2026-02-02T13:45:00"}};
    std::vector<ZuvRecord> zevaRecords;
    for (const auto& n : notes)
        zevaRecords.push_back(zuvNewRecord({{QStringLiteral("ESERV"), QStringLiteral("D")},
                                            {QStringLiteral("BOX"), QString::fromLatin1(n.box)},
                                            {QStringLiteral("O_ID"), QString::fromLatin1(n.id)},
                                            {QStringLiteral("P_ID"), QString()},
                                            {QStringLiteral("O_BRDOK"), QString::fromLatin1(n.number)},
                                            {QStringLiteral("NAZIV"), QString::fromUtf8(n.partner)},
                                            {QStringLiteral("DT_IZD"), QString::fromLatin1(n.issued)}}));
    QSaveFile zevaOut(QDir(folder).filePath(QStringLiteral("ZEVA.DBF")));
    if (zevaOut.open(QIODevice::WriteOnly)) {
        zevaOut.write(ZuvDbfFile::encode(zevaFields, zevaRecords));
        zevaOut.commit();
    }
}

} // namespace zuv::appserver
