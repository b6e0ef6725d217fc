// The demo firm's code lists for automatic posting: the cost and input-VAT accounts the posting
// schemas use beside the supplier account, and the supplier whose e-invoices the demo posts (the
// first demo partner, so that the partner list keeps its size).

#include "appserver/demo_data.h"
#include "appserver/server_state.h"
#include "platform/sql/sqlite_db.h"

namespace zuv::appserver {

QString demoAutoPostingSupplierPib()
{
    // The PIB that fillFirmYear gives partner 1.
    return pibWithCheckDigit(QStringLiteral("11000037"));
}

void addDemoAutoPosting(sql::Database& db, const QString& /*year*/)
{
    sql::Transaction tx(db);
    const qint64 rev = ServerState::nextRevision(db);
    const char* const accounts[][2] = {{"5400", "Troškovi materijala"}, {"2700", "PDV u primljenim fakturama"},
                                       {"5130", "Troškovi goriva i energije"}};
    for (const auto& account : accounts)
        db.execute(QStringLiteral("INSERT OR REPLACE INTO s_kp(sifra, naziv, _rev) VALUES(?,?,?)"),
                   {QString::fromLatin1(account[0]), QString::fromUtf8(account[1]), rev});
    tx.commit();
}

} // namespace zuv::appserver
