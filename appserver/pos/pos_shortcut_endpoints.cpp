// The point of sale's catalogue side on the server (POST /auto-posting/pos/...): the shortcut
// groups of each warehouse and their card view, the articles behind the cards with their first
// picture, the picture upload (decoded and re-encoded here, so what the workstations cache is
// always a plain PNG of bounded size), a register's barcode settings, an operator's barcode
// rights, and the goods application's code check.

#include "appserver/pos/pos_endpoint_support.h"
#include "platform/server_reason.h"
#include "appserver/pos/pos_schema.h"

#include "legacy/interpreter/zuv_number.h"
#include "pos/pos_numbers.h"
#include "pos/pos_repository.h"
#include "pos/pos_settings.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace zuv;
using namespace zuv::appserver;
using namespace zuv::appserver::pos_server;

namespace {

// The larger limit is for the raw upload in preparePicture. The smaller one bounds the PNG it
// returns and the content savePicture takes in, so a prepared picture fits when it is sent on to
// be saved.
constexpr qsizetype kUploadLimit = 8 * 1024 * 1024;
constexpr qsizetype kPictureLimit = 4 * 1024 * 1024;
// A picture larger than this is refused before it is decoded: its pixels alone would need more
// memory than a card picture is worth.
constexpr qint64 kPixelLimit = 40'000'000;
constexpr int kPictureEdge = 512;
constexpr int kMaxGroupArticles = 500;

const QString kPictureChanged = QStringLiteral("Slika artikla je u međuvremenu promenjena. Osvežite pregled.");

// Returns the decoded bytes of one body field. The text length is tested first, so an oversized
// text is not decoded at all. For 8 MiB the bound is 8388608 / 3 * 4 + 8 = 11184816 characters;
// the real encoding takes 11184812, so the added 8 covers the rounding of the division and the
// padding.
QByteArray base64Argument(RequestContext& ctx, const QString& key, qsizetype limit, const QString& tooLarge)
{
    const QJsonValue value = ctx.body().value(key);
    if (!value.isString())
        throw HttpError(400, QStringLiteral("Neispravan zahtev: nedostaje slika."));
    // Base64 grows by a third; a longer text cannot hold an allowed picture.
    if (value.toString().size() > limit / 3 * 4 + 8)
        throw HttpError(413, tooLarge);
    // The abort option matters: by default Qt skips characters outside the alphabet and would
    // return damaged bytes as if they were a picture.
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw HttpError(400, QStringLiteral("Slika nije ispravno poslata."));
    // The exact limit. The length test above leaves a few bytes of slack, so it cannot replace
    // this one.
    if (decoded.decoded.size() > limit)
        throw HttpError(413, tooLarge);
    return decoded.decoded;
}

// Decodes a picture of a known format under the pixel limit; the message says why it cannot.
QImage decodedPicture(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    static const QList<QByteArray> kFormats{"jpeg", "jpg", "png", "webp", "bmp", "gif"};
    // The format is detected from the content, since the buffer has no file name to go by.
    // Unrecognised content gives an empty format, which is not in the list.
    if (!kFormats.contains(reader.format()))
        throw HttpError(400, QStringLiteral("Izaberite sliku (jpg, jpeg, png, webp, bmp ili gif)."));
    const QSize size = reader.size();
    // The size is asked for before any pixels are decoded, and a format that cannot tell it is
    // refused as well. The product is taken in 64 bits so that huge dimensions cannot overflow:
    // 8000 x 5000 is exactly at the limit and passes, 8000 x 5001 does not.
    if (!size.isValid() || qint64(size.width()) * size.height() > kPixelLimit)
        throw HttpError(400, QStringLiteral("Slika je prevelika za prikaz na kasi."));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw HttpError(400, QStringLiteral("Slika nije mogla da se pročita."));
    return image;
}

QByteArray pngOf(const QImage& image)
{
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    if (!writer.write(image))
        throw HttpError(500, QStringLiteral("Slika nije mogla da se pripremi."));
    return png;
}

// The stored picture of an article, when the caller names the digest it was told.
Reply pictureReply(sql::Database& db, const QString& sifra, const QString& sha256)
{
    const QList<QStringList> p = db.query(QStringLiteral("SELECT sha256, image FROM pos_pictures WHERE sifra = ?"), {sifra});
    if (p.isEmpty())
        throw HttpError(400, QStringLiteral("Artikal nema sliku."));
    // The digest ties the reply to the picture the caller was told about. If it was replaced
    // since, the caller gets a conflict and must refresh, and does not cache new bytes under the
    // old name.
    if (p[0][0] != sha256)
        throw HttpError(409, kPictureChanged);
    return Reply::ok({{"image", p[0][1]}, {"sha256", p[0][0]}});
}

QJsonObject catalogRow(sql::Database& db, const QString& code)
{
    const QList<QStringList> found = db.query(QStringLiteral("SELECT TRIM(sifra), naziv, cena FROM s_roba WHERE TRIM(sifra) = ?"), {code});
    // An unknown code stands in for its own name and the row carries no "cena", so readers must
    // look at "available" before they use the price.
    if (found.isEmpty())
        return {{"sifra", code}, {"naziv", code}, {"available", false}, {"slika1", ""}, {"image_sha256", ""}};
    QJsonObject row{{"sifra", found[0][0]}, {"naziv", found[0][1]}, {"cena", ZuvNumber::parse(found[0][2]).fixed(2)}, {"available", true}};
    const QJsonObject picture = pictureMetadata(db, found[0][0]);
    for (auto it = picture.begin(); it != picture.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// The articles behind a list of codes, in that order; a code the catalogue does not know is kept
// (by its code, not available) so an editor that saves the list loses nothing.
Reply catalog(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, false);
    const QJsonArray codes = ctx.bodyArray(QStringLiteral("codes"));
    if (codes.size() > kMaxGroupArticles)
        throw HttpError(400, QStringLiteral("Najviše 500 artikala odjednom."));
    QJsonArray rows;
    for (const QJsonValue& code : codes) {
        // One entry that is not text fails the whole request, since dropping it would shift the
        // rows against the codes the caller sent.
        if (!code.isString())
            throw HttpError(400, QStringLiteral("Neispravan zahtev: šifre artikala moraju biti tekst."));
        rows.append(catalogRow(db, code.toString().trimmed()));
    }
    return Reply::ok({{"rows", rows}});
}

Reply catalogImage(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, false);
    return pictureReply(db, ctx.bodyString(QStringLiteral("sifra")).trimmed(), ctx.bodyString(QStringLiteral("sha256")));
}

// The cashier's card picture: only of an article in a group of the receipt's own warehouse.
Reply groupImage(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, false);
    const auto row = receiptRow(db, ctx, ctx.bodyString(QStringLiteral("pos_id")));
    // The warehouse comes from the receipt's register and not from the request, so a caller cannot
    // name another warehouse's groups.
    const QString sifoj = db.scalar(QStringLiteral("SELECT sifoj FROM pos_cash WHERE auto = ?"), {row.value("cash_auto")});
    // A missing group becomes -1 and fails the range test. That test must come before the array is
    // indexed below; 0 to 9 are the positions saveShortcuts writes.
    const qint64 group = bodyAuto(ctx, QStringLiteral("group")).value_or(-1);
    if (group < 0 || group > 9)
        throw HttpError(400, QStringLiteral("Neispravna grupa skraćenica."));
    const QString sifra = ctx.bodyString(QStringLiteral("sifra")).trimmed();
    // The match is exact, which works because saveShortcuts stores its codes trimmed and the code
    // here is trimmed too.
    if (!shortcutGroups(db, sifoj)[int(group)].toObject().value("articles").toArray().contains(QJsonValue(sifra)))
        throw HttpError(400, QStringLiteral("Artikal nije u ovoj skraćenici."));
    return pictureReply(db, sifra, ctx.bodyString(QStringLiteral("sha256")));
}

// An uploaded picture made fit for a card: decoded, scaled down to 512 pixels at most, as PNG.
Reply preparePicture(RequestContext& ctx)
{
    // Called for its effect alone; the database it returns is not used, and nothing is stored by
    // this handler.
    settingsDb(ctx, false);
    const QByteArray bytes = base64Argument(ctx, QStringLiteral("content"), kUploadLimit, QStringLiteral("Izaberite sliku do 8 MB."));
    QImage image = decodedPicture(bytes);
    // Smaller pictures are left as they are and not enlarged. The longer edge becomes 512 and the
    // other follows: 2000 x 1000 becomes 512 x 256.
    if (image.width() > kPictureEdge || image.height() > kPictureEdge)
        image = image.scaled(kPictureEdge, kPictureEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QByteArray png = pngOf(image);
    if (png.size() > kPictureLimit)
        throw HttpError(400, QStringLiteral("Slika je prevelika za prikaz na kasi."));
    return Reply::ok({{"image", QString::fromLatin1(png.toBase64())}});
}

// The article's first picture, replaced only over the one the supervisor saw. Its name comes from
// its digest: a plain file name the workstations can cache under, never the uploader's.
Reply savePicture(RequestContext& ctx)
{
    sql::Database& db = settingsDb(ctx, true);
    const QString sifra = ctx.bodyString(QStringLiteral("sifra")).trimmed();
    // A missing slot counts as 0 and is refused too, so the caller has to name slot 1 outright.
    if (bodyAuto(ctx, QStringLiteral("slot")).value_or(0) != 1)
        throw HttpError(400, QStringLiteral("Čuva se samo prva slika artikla."));
    const QByteArray bytes = base64Argument(ctx, QStringLiteral("content"), kPictureLimit, QStringLiteral("Slika je prevelika za prikaz na kasi."));
    // Decoding and encoding are done before the transaction opens, so it is not held during the
    // slow work. What gets stored is the PNG written here and not the bytes that were sent.
    const QImage image = decodedPicture(bytes);
    const QByteArray png = pngOf(image);
    sql::Transaction tx(db);
    if (db.scalar(QStringLiteral("SELECT 1 FROM s_roba WHERE TRIM(sifra) = ?"), {sifra}).isNull())
        throw HttpError(400, QStringLiteral("Artikal nije pronađen po šifri."), kReasonArticleNotFound);
    // Read inside the transaction, so the comparison and the replacement belong together. An
    // article with no picture name gives an empty text here, and "previous" has to match that as
    // well.
    const QString current = pictureMetadata(db, sifra).value("slika1").toString();
    if (pos::posValueText(ctx.body().value(QStringLiteral("previous"))) != current)
        throw HttpError(409, kPictureChanged);
    const QString stored = storePosPicture(db, sifra, png);
    tx.commit();
    return Reply::ok({{"name", stored}});
}

// The ten groups and card view of one warehouse, shared by its registers.
Reply saveShortcuts(RequestContext& ctx)
{
    sql::Database& db = settingsDb(ctx, true);
    const QString warehouse = ctx.bodyString(QStringLiteral("warehouse"));
    if (db.scalar(QStringLiteral("SELECT 1 FROM s_mag WHERE sifra = ?"), {warehouse}).isNull())
        throw HttpError(400, QStringLiteral("Izaberite prodavnicu ili magacin."));
    const QJsonArray groups = ctx.bodyArray(QStringLiteral("groups"));
    if (groups.size() != 10)
        throw HttpError(400, QStringLiteral("Skraćenica mora biti tačno deset."));
    // One group after checking: trimmed title and trimmed codes without repeats. All ten are
    // collected before the transaction starts, so a fault in the last group is found before the
    // first is written.
    struct Group
    {
        QString title;
        QJsonArray codes;
    };
    QList<Group> checked;
    for (const QJsonValue& value : groups) {
        // An entry that is not an object becomes an empty one, which means a group with no title
        // and no articles.
        const QJsonObject g = value.toObject();
        Group group{g.value("title").toString().trimmed(), {}};
        if (group.title.size() > 40)
            throw HttpError(400, QStringLiteral("Najviše 40 znakova."));
        const QJsonArray codes = g.value("articles").toArray();
        if (codes.size() > kMaxGroupArticles)
            throw HttpError(400, QStringLiteral("Skraćenica ima najviše 500 artikala."));
        for (const QJsonValue& code : codes) {
            const QString text = code.toString().trimmed();
            if (!code.isString() || text.isEmpty())
                throw HttpError(400, QStringLiteral("Neispravan zahtev: šifre artikala moraju biti tekst."));
            // Compared after trimming, so "12" and " 12 " count as the same article. The check
            // covers one group; the same article may stand in several. Codes are not looked up in
            // s_roba, which is why catalogRow has to cope with unknown ones.
            if (group.codes.contains(QJsonValue(text)))
                throw HttpError(400, QStringLiteral("Artikal ") + text + QStringLiteral(" je dva puta u skraćenici ") + group.title + u'.');
            group.codes.append(text);
        }
        checked.append(group);
    }
    static const QStringList kLayouts{"3x2", "4x2", "5x2", "6x2", "3x3", "4x3", "5x3", "6x3", "4x4", "5x4"};
    static const QStringList kImages{"auto", "small", "medium", "large"};
    const QJsonObject view = ctx.bodyObject(QStringLiteral("view"));
    const QString layout = view.value("shortcut_layout").toString();
    const QString image = view.value("shortcut_image").toString();
    if (!kLayouts.contains(layout) || !kImages.contains(image))
        throw HttpError(400, QStringLiteral("Neispravan raspored sličica."));
    sql::Transaction tx(db);
    requireSettingsRevision(ctx, db);
    // The position in the request is the group number. The upsert needs (sifoj, grp) to be unique;
    // it replaces title and codes, so a group sent empty clears what was there.
    for (int i = 0; i < 10; ++i)
        db.execute(QStringLiteral("INSERT INTO pos_shortcuts(sifoj, grp, title, codes) VALUES(?,?,?,?) ON CONFLICT(sifoj, grp) "
                                  "DO UPDATE SET title = excluded.title, codes = excluded.codes"),
                   {warehouse, i, checked[i].title, QString::fromUtf8(QJsonDocument(checked[i].codes).toJson(QJsonDocument::Compact))});
    storeSetting(db, QStringLiteral("shortcut_view:") + warehouse,
                 QString::fromUtf8(QJsonDocument(QJsonObject{{"shortcut_layout", layout}, {"shortcut_image", image}}).toJson(QJsonDocument::Compact)));
    tx.commit();
    return Reply::ok({});
}

// A register's barcode settings: the dialog's own check, made again here.
Reply saveBarcode(RequestContext& ctx)
{
    sql::Database& db = settingsDb(ctx, true);
    const auto cash = bodyAuto(ctx, QStringLiteral("cash_auto"));
    const QJsonObject barcode = ctx.bodyObject(QStringLiteral("barcode"));
    QStringList prefixes;
    for (const QJsonValue& p : barcode.value("prefixes").toArray()) {
        // The prefixes are joined with commas for the check and for the column, so one holding a
        // comma, such as "28,29", would silently turn into two.
        if (!p.isString() || p.toString().contains(u','))
            throw HttpError(400, QStringLiteral("Unesite prefikse kao cifre; opciono # na početku."));
        prefixes.append(p.toString());
    }
    const pos::PosBarcodeCheck check = pos::posCheckBarcode({pos::posValueText(barcode.value("threshold")),
                                                             pos::posValueText(barcode.value("suggested_quantity")), prefixes.join(u','),
                                                             pos::posValueText(barcode.value("quantity_digits")),
                                                             pos::posValueText(barcode.value("decimals"))});
    static const QMap<QString, QString> kLabels{{"threshold", "Prag barkoda: "}, {"quantity_digits", "Broj cifara količine: "},
                                                {"decimals", "Broj decimala količine: "}};
    // Only the first error by key is reported. firstKey and first belong to the same entry, and a
    // key without a label, such as one for the prefixes, gives an empty label and the bare
    // message.
    if (!check.errors.isEmpty())
        throw HttpError(400, kLabels.value(check.errors.firstKey()) + check.errors.first());
    // From here on the values come from the check's result and not from the request body.
    const QJsonObject settings = check.settings;
    QStringList stored;
    for (const QJsonValue& p : settings.value("prefixes").toArray())
        stored.append(p.toString());
    sql::Transaction tx(db);
    // The missing id must be tested first, because the query dereferences it.
    if (!cash || db.scalar(QStringLiteral("SELECT 1 FROM pos_cash WHERE auto = ?"), {*cash}).isNull())
        throw HttpError(400, QStringLiteral("Prodajno mesto ne postoji."));
    requireSettingsRevision(ctx, db);
    // barcode_enabled is not sent by the caller but follows from the threshold: 0 switches
    // scanning off, any positive value switches it on. The two columns must be written together to
    // stay in agreement.
    db.execute(QStringLiteral("UPDATE pos_cash SET barcode_threshold = ?, prefixes = ?, quantity_digits = ?, decimals = ?, "
                              "barcode_enabled = ? WHERE auto = ?"),
               {settings.value("threshold").toInt(), stored.join(u','), settings.value("quantity_digits").toInt(),
                settings.value("decimals").toInt(), settings.value("threshold").toInt() > 0 ? 1 : 0, *cash});
    storeSetting(db, QStringLiteral("barcode:") + QString::number(*cash) + QStringLiteral(":suggested_quantity"),
                 settings.value("suggested_quantity").toString());
    tx.commit();
    return Reply::ok({});
}

// A right is held unless the setting is exactly "0", so an operator for whom nothing was ever
// stored may scan.
bool operatorRight(sql::Database& db, const QString& operId, const QString& key)
{
    return settingValue(db, QStringLiteral("operator:") + operId + u':' + key) != u"0";
}

Reply readOperator(RequestContext& ctx)
{
    sql::Database& db = settingsDb(ctx, false);
    const QString operId = ctx.bodyString(QStringLiteral("oper_id"));
    requireFirmOperator(ctx, operId);
    return Reply::ok({{"revision", settingsRevision(db)}, {"barcode_pos", operatorRight(db, operId, QStringLiteral("barcode_pos"))},
                      {"barcode_rob", operatorRight(db, operId, QStringLiteral("barcode_rob"))}});
}

// The goods application's code check: a typed text as an article code, or as a barcode when the
// operator may scan in that application.
Reply resolveArticle(RequestContext& ctx)
{
    const QString application = ctx.bodyString(QStringLiteral("application"));
    if (application != u"R" && application != u"K")
        throw HttpError(400, QStringLiteral("Nepoznata aplikacija."));
    // The application letter is checked twice: first that it is one this call knows, then that the
    // operator has it among their own.
    if (!ctx.access.apl.contains(application))
        throw HttpError(403, QStringLiteral("Nemate pravo na ovu aplikaciju."));
    sql::Database& db = ctx.firmDb();
    ensurePosTables(db);
    const QString typed = ctx.bodyString(QStringLiteral("sifra")).trimmed();
    if (typed.isEmpty())
        throw HttpError(404, QStringLiteral("Artikal nije pronađen po šifri."), kReasonArticleNotFound);
    QString code = db.scalar(QStringLiteral("SELECT TRIM(sifra) FROM s_roba WHERE TRIM(sifra) = ?"), {typed});
    bool barcode = false;
    const QString right = application == u"R" ? QStringLiteral("barcode_rob") : QStringLiteral("barcode_pos");
    // The article code goes first, so a text that is both one article's code and another's barcode
    // resolves to the code. Without the scanning right the barcode is not tried, and the caller
    // gets the same 404 as for an unknown text.
    if (code.isNull() && operatorRight(db, ctx.operId, right)) {
        code = db.scalar(QStringLiteral("SELECT TRIM(sifra) FROM s_roba WHERE barkod <> '' AND barkod = ?"), {typed});
        barcode = !code.isNull();
    }
    if (code.isNull())
        throw HttpError(404, QStringLiteral("Artikal nije pronađen po šifri."), kReasonArticleNotFound);
    // "article" carries the trimmed catalogue code and not the typed text, which matters when a
    // barcode was typed. The quantity is null in every reply.
    return Reply::ok({{"barcode", barcode}, {"article", QJsonObject{{"sifra", code}}}, {"quantity", QJsonValue::Null}});
}

} // namespace

ZUV_SERVER_ROUTES(pos_shortcuts)
{
    const QString base = QStringLiteral("/auto-posting/pos/");
    routes.post(base + QStringLiteral("shortcuts/save"), Access::Firm, saveShortcuts);
    routes.post(base + QStringLiteral("shortcuts/catalog"), Access::Firm, catalog);
    routes.post(base + QStringLiteral("shortcuts/catalog/image"), Access::Firm, catalogImage);
    routes.post(base + QStringLiteral("shortcuts/image"), Access::Firm, groupImage);
    // Both picture routes get 16 MiB because the picture travels as base64: an 8 MiB upload is
    // about 10.7 MiB of text. Raising kUploadLimit means checking this figure as well.
    routes.post(base + QStringLiteral("article/picture/prepare"), Access::Firm, preparePicture, RouteOptions{Lane::Long, mebibytes(16)});
    routes.post(base + QStringLiteral("article/picture/save"), Access::Firm, savePicture, RouteOptions{Lane::Quick, mebibytes(16)});
    routes.post(base + QStringLiteral("barcode/save"), Access::Firm, saveBarcode);
    routes.post(base + QStringLiteral("operator/read"), Access::Firm, readOperator);
    routes.post(base + QStringLiteral("article/resolve"), Access::Firm, resolveArticle);
}
