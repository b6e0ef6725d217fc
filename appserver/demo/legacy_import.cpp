// The legacy programs' e-invoice register of the demo's second firm, whose year on the server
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
}

} // namespace zuv::appserver
