// The demo firm's point of sale: two registers at two shops with their fiscal devices, the main
// operator at both, the cashier (05) at the first, a working day with receipts in every state, articles with barcodes, a
// quantity barcode prefix and POS prices of their own.

#include "appserver/pos/pos_schema.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QJsonObject>

namespace zuv::appserver {

// Creates the point-of-sale tables, stores article pictures and fills a demo firm's registers,
// receipts and one signed receipt. The tables come first, since addDemoPos and storePosPicture
// write into them. Receipts tie a day, a register and their lines together through plain keys with
// no declared foreign keys, so the inserting code must keep them matching. The demo data leans on
// freshly created tables: rows are referred to by literal auto numbers such as 1 and 2. A signed
// receipt is held twice, in pos_signed and on its pos_receipts row, with the same number and link
// in both.
void ensurePosTables(sql::Database& db)
{
    // IF NOT EXISTS makes this repeatable, but a table that already exists keeps its old columns,
    // so a column added here does not reach it. Quantities and prices are TEXT, which keeps
    // decimals exactly as written. UNIQUE(cash_auto, broj) lets two registers use the same receipt
    // number but not one register twice.
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS pos_cash(auto INTEGER PRIMARY KEY AUTOINCREMENT, kasa_id TEXT NOT NULL UNIQUE,"
        " naziv TEXT NOT NULL, sifoj TEXT NOT NULL, device_uid TEXT NOT NULL DEFAULT '', counter INTEGER NOT NULL DEFAULT 0,"
        " barcode_enabled INTEGER NOT NULL DEFAULT 1, barcode_threshold INTEGER NOT NULL DEFAULT 10,"
        " quantity_wait TEXT NOT NULL DEFAULT '2', suggested_quantity TEXT NOT NULL DEFAULT '1',"
        " prefixes TEXT NOT NULL DEFAULT '', quantity_digits INTEGER NOT NULL DEFAULT 5, decimals INTEGER NOT NULL DEFAULT 3,"
        " device_fault TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS pos_oper_cash(oper_id TEXT NOT NULL, cash_auto INTEGER NOT NULL, PRIMARY KEY(oper_id, cash_auto));"
        "CREATE TABLE IF NOT EXISTS pos_days(auto INTEGER PRIMARY KEY AUTOINCREMENT, nalog INTEGER NOT NULL, datum TEXT NOT NULL,"
        " status TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS pos_receipts(pos_id TEXT PRIMARY KEY, request_id TEXT UNIQUE, day_auto INTEGER NOT NULL,"
        " cash_auto INTEGER NOT NULL, broj INTEGER NOT NULL, datum TEXT NOT NULL, status TEXT NOT NULL,"
        " fisk_tip INTEGER NOT NULL DEFAULT 0, trans_tip INTEGER NOT NULL DEFAULT 0, revizija INTEGER NOT NULL DEFAULT 1,"
        " sto TEXT NOT NULL DEFAULT '', buyer_id TEXT NOT NULL DEFAULT '', buyer_opt TEXT NOT NULL DEFAULT '',"
        " opis TEXT NOT NULL DEFAULT '', sifpp TEXT NOT NULL DEFAULT '', kupac TEXT NOT NULL DEFAULT '',"
        " adresa TEXT NOT NULL DEFAULT '', mesto TEXT NOT NULL DEFAULT '', pib TEXT NOT NULL DEFAULT '',"
        " komentar TEXT NOT NULL DEFAULT '', fiscal_pending INTEGER NOT NULL DEFAULT 0,"
        " source_document INTEGER NOT NULL DEFAULT 0, payments_json TEXT NOT NULL DEFAULT '{}',"
        " pfr TEXT NOT NULL DEFAULT '', counter TEXT NOT NULL DEFAULT '', link TEXT NOT NULL DEFAULT '',"
        " oper_id TEXT NOT NULL DEFAULT '', UNIQUE(cash_auto, broj));"
        "CREATE TABLE IF NOT EXISTS pos_lines(auto INTEGER PRIMARY KEY AUTOINCREMENT, pos_id TEXT NOT NULL, rbr INTEGER NOT NULL,"
        " sifra TEXT NOT NULL, naziv TEXT NOT NULL, kolicina TEXT NOT NULL, cena TEXT NOT NULL);"
        "CREATE INDEX IF NOT EXISTS pos_lines_receipt ON pos_lines(pos_id, rbr);"
        "CREATE TABLE IF NOT EXISTS pos_prices(sifoj TEXT NOT NULL, sifra TEXT NOT NULL, cena TEXT NOT NULL, PRIMARY KEY(sifoj, sifra));"
        "CREATE TABLE IF NOT EXISTS pos_settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        // Ten shortcut groups per warehouse, shared by its registers; `codes` is a JSON list of article codes.
        "CREATE TABLE IF NOT EXISTS pos_shortcuts(sifoj TEXT NOT NULL, grp INTEGER NOT NULL, title TEXT NOT NULL,"
        " codes TEXT NOT NULL DEFAULT '[]', PRIMARY KEY(sifoj, grp));"
        // Each article's first picture (PNG, Base64) under a name of the server's own making.
        "CREATE TABLE IF NOT EXISTS pos_pictures(sifra TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE, sha256 TEXT NOT NULL,"
        " image TEXT NOT NULL);"
        // One row per receipt the device signed: the primary key keeps a receipt from being signed twice.
        "CREATE TABLE IF NOT EXISTS pos_signed(pos_id TEXT PRIMARY KEY, pfr TEXT NOT NULL UNIQUE, counter TEXT NOT NULL,"
        " journal TEXT NOT NULL, link TEXT NOT NULL, signed_at TEXT NOT NULL);"));
}

// Packs the UTF-8 bytes of the number into the vl parameter. The URL-safe alphabet without padding
// leaves no plus, slash or equals sign to escape: a 19-character number gives 26 characters
// instead of 28.
QString posVerificationLink(const QString& pfr)
{
    return QStringLiteral("https://suf.example.invalid/v/?vl=") +
        QString::fromLatin1(pfr.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The name follows from the picture's content, so a changed picture gets a new name. It takes 24
// of the 64 hex digits, 29 characters in all with the R and the extension.
QString posPictureName(const QString& sha256)
{
    return QStringLiteral("R") + sha256.left(24) + QStringLiteral(".png");
}

// Inserts or replaces the one picture of an article and returns the name it was stored under,
// which need not be the plain posPictureName of the hash.
QString storePosPicture(sql::Database& db, const QString& sifra, const QByteArray& png)
{
    // The hash covers the encoded bytes, so the same image encoded differently counts as another
    // picture.
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex());
    // Two articles with the same picture keep a name each.
    QString name = posPictureName(sha);
    const QString holder = db.scalar(QStringLiteral("SELECT sifra FROM pos_pictures WHERE name = ?"), {name});
    // An article that already holds the name keeps it when the same picture is stored again. For
    // another article the name gets eight hex digits of its own code's hash, as in R, 16 digits,
    // an underscore, 8 digits, so repeating the call gives the same name.
    if (!holder.isNull() && holder != sifra)
        name = QStringLiteral("R") + sha.left(16) + u'_' +
            QString::fromLatin1(QCryptographicHash::hash(sifra.toUtf8(), QCryptographicHash::Sha256).toHex().left(8)) + QStringLiteral(".png");
    // The upsert covers a clash on sifra only; a clash on the UNIQUE name is not resolved here,
    // which is why the holder is looked up first.
    db.execute(QStringLiteral("INSERT INTO pos_pictures(sifra, name, sha256, image) VALUES(?,?,?,?) ON CONFLICT(sifra) DO UPDATE SET "
                              "name = excluded.name, sha256 = excluded.sha256, image = excluded.image"),
               {sifra, name, sha, QString::fromLatin1(png.toBase64())});
    return name;
}

namespace {

// A card picture of the demo's own: a coloured tile with a round mark.
QByteArray demoPicture(QColor background, QColor mark)
{
    QImage image(256, 256, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the fill must come before the drawing.
    image.fill(background);
    {
        // The inner block ends the painter before the image is saved below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark);
        // Centred: 48 + 160 + 48 makes the 256 pixels of the side.
        painter.drawEllipse(QRectF(48, 48, 160, 160));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

void addDemoPos(sql::Database& db, const QString& year, const QString& pib)
{
    Q_UNUSED(pib);
    ensurePosTables(db);
    sql::Transaction tx(db);
    // These rows take auto 1 and 2 in an empty table, the numbers used as cash_auto below. The
    // insert is a plain one, so running it again on the same database breaks the UNIQUE kasa_id.
    // Shop codes are padded to four characters and must be written the same way in pos_prices and
    // pos_shortcuts.
    db.execute(QStringLiteral("INSERT INTO pos_cash(kasa_id, naziv, sifoj, device_uid, prefixes) VALUES"
                              "('0001', 'Kasa 1 — Centar', '   2', 'AB12CD34', '27,28'),"
                              "('0002', 'Kasa 2 — Liman', '   3', 'EF56GH78', '27')"));
    db.execute(QStringLiteral("INSERT INTO pos_oper_cash(oper_id, cash_auto) VALUES('00', 1), ('00', 2), ('01', 2), ('05', 1)"));
    // TRIM finds the article whether or not its code is stored with padding; if there is no such
    // article, nothing changes.
    db.execute(QStringLiteral("UPDATE s_roba SET barkod = '8600000000017' WHERE TRIM(sifra) = '1001'"));
    db.execute(QStringLiteral("UPDATE s_roba SET barkod = '8600000000024' WHERE TRIM(sifra) = '1002'"));
    db.execute(QStringLiteral("INSERT INTO pos_prices(sifoj, sifra, cena) VALUES('   2', '1001', '59.99'), ('   2', '1003', '120.00')"));
    // The first shop's shortcut cards; a code the catalogue lost stays in its group.
    db.execute(QStringLiteral("INSERT INTO pos_shortcuts(sifoj, grp, title, codes) VALUES"
                              "('   2', 0, 'Najprodavanije', '[\"1001\",\"1002\",\"1003\",\"9099\"]'),"
                              "('   2', 1, 'Akcija', '[\"1003\"]')"));
    // The two pictures differ in colour, hence in hash, so both get the plain form of the name.
    storePosPicture(db, QStringLiteral("1001"), demoPicture(QColor(0xf5, 0xe6, 0xc8), QColor(0xc0, 0x39, 0x2b)));
    storePosPicture(db, QStringLiteral("1003"), demoPicture(QColor(0xd6, 0xea, 0xf8), QColor(0x1f, 0x61, 0x8d)));
    const QString day = year + QStringLiteral("-01-16");
    // The first row of an empty table gets auto 1, which the receipts below give as day_auto.
    db.execute(QStringLiteral("INSERT INTO pos_days(nalog, datum, status) VALUES(1, ?, '')"), {day});
    struct Demo
    {
        const char* id;
        const char* status;
        int number;
    };
    // One receipt for each status, numbered 1 to 5 because they share register 1.
    const Demo receipts[] = {{"demo-open", "OPEN", 1},       {"demo-reserved", "RESERVED", 2}, {"demo-issued", "ISSUED", 3},
                             {"demo-review", "REVIEW", 4},   {"demo-cancelled", "CANCELLED", 5}};
    for (const Demo& r : receipts) {
        // request_id is left out and stays NULL; SQLite lets a UNIQUE column hold many NULLs, so
        // the five rows do not collide.
        db.execute(QStringLiteral("INSERT INTO pos_receipts(pos_id, day_auto, cash_auto, broj, datum, status, oper_id, kupac) "
                                  "VALUES(?, 1, 1, ?, ?, ?, '00', ?)"),
                   {QString::fromLatin1(r.id), r.number, day, QString::fromLatin1(r.status),
                    r.number == 2 ? QStringLiteral("Petar Petrović") : QString()});
        // Name and price are copied from the catalogue into the line, so a later change there
        // leaves the receipt as it was. Without article 1001 the SELECT yields no row and the
        // receipt has no lines.
        db.execute(QStringLiteral("INSERT INTO pos_lines(pos_id, rbr, sifra, naziv, kolicina, cena) "
                                  "SELECT ?, 1, TRIM(sifra), naziv, '2', cena FROM s_roba WHERE TRIM(sifra) = '1001'"),
                   {QString::fromLatin1(r.id)});
    }
    // The issued receipt was signed by the first register's device.
    const QString pfr = QStringLiteral("AB12CD34-AB12CD34-1");
    const QString link = posVerificationLink(pfr);
    // The counter agrees with the one signature stored below, whose number ends in 1.
    db.execute(QStringLiteral("UPDATE pos_cash SET counter = 1 WHERE auto = 1"));
    db.execute(QStringLiteral("INSERT INTO pos_signed(pos_id, pfr, counter, journal, link, signed_at) VALUES('demo-issued', ?, '1/1ПП', ?, ?, ?)"),
               {pfr, QStringLiteral("ПФР број рачуна: ") + pfr, link, day + QStringLiteral("T10:15:00")});
    // Number, counter and link repeat the pos_signed row, so change both statements together.
    db.execute(QStringLiteral("UPDATE pos_receipts SET pfr = ?, counter = '1/1ПП', link = ?, payments_json = ? WHERE pos_id = 'demo-issued'"),
               {pfr, link, QStringLiteral("{\"payments\":{\"Cash\":\"200\"},\"advance\":\"0\"}")});
    tx.commit();
}

} // namespace zuv::appserver
