// The fiscal communication of each cash register (POST /auto-posting/pos/fiscal/...): its IN and
// OUT folders, the expected UID of the secure element, the device time-out and the PIN flags, the
// PIN test, the device's parameters and tax rates, and the unblocking of a channel held for review.
//
// The secure element's PIN is kept sealed (libsodium secretbox under a key of this server's own,
// made once in its data folder); it is never logged and is opened only for operator "00". The IN
// and OUT folders are confined to the register's own work folder under the server's data folder.

#include "appserver/pos/pos_endpoint_support.h"
#include "appserver/pos/pos_schema.h"

#include "pos/pos_repository.h"
#include "pos/pos_settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <sodium.h>

using namespace zuv;
using namespace zuv::appserver;
using namespace zuv::appserver::pos_server;

namespace {

const QString kKeyFile = QStringLiteral("pos_pin_seal.key");

// The sealing key: made once (created exclusively, so two first uses agree on one key), then read.
QByteArray sealingKey(RequestContext& ctx)
{
    // The key lies directly in the server's data folder, so one key serves all firms and
    // registers. Sealed PINs depend on this file: if it is gone, the next call makes a fresh key,
    // and texts sealed under the old one no longer open.
    const QString path = QDir(ctx.server.config().dataDir).filePath(kKeyFile);
    QFile made(path);
    if (made.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
        randombytes_buf(key.data(), size_t(key.size()));
        // Access is narrowed to the owner before the key bytes are written, so the file is still
        // empty while it has its default permissions.
        made.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const bool written = made.write(key) == key.size() && made.flush();
        made.close();
        if (!written)
            throw HttpError(500, QStringLiteral("Ključ za čuvanje PIN-a nije napravljen."));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw HttpError(500, QStringLiteral("Ključ za čuvanje PIN-a nije dostupan."));
    const QByteArray key = file.readAll();
    // secretbox reads exactly crypto_secretbox_KEYBYTES from the pointer it is given, so a shorter
    // key would be read past its end. A file of another length is refused, not cut or padded.
    if (key.size() != int(crypto_secretbox_KEYBYTES))
        throw HttpError(500, QStringLiteral("Ključ za čuvanje PIN-a nije ispravan."));
    return key;
}

// The result is the base64 of the nonce followed by the authentication tag and the ciphertext. A
// four-digit PIN gives 24 + 16 + 4 = 44 bytes, stored as 60 characters; openPin relies on this
// layout.
QString sealPin(RequestContext& ctx, const QString& pin)
{
    const QByteArray key = sealingKey(ctx);
    const QByteArray plain = pin.toUtf8();
    QByteArray nonce(crypto_secretbox_NONCEBYTES, Qt::Uninitialized);
    // A nonce must not repeat under the same key, so each call draws a new one. It is not secret
    // and travels in front of the sealed bytes. Sealing one PIN twice gives two different texts,
    // so stored texts cannot be compared to compare PINs.
    randombytes_buf(nonce.data(), size_t(nonce.size()));
    QByteArray sealed(int(crypto_secretbox_MACBYTES) + plain.size(), Qt::Uninitialized);
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(sealed.data()), reinterpret_cast<const unsigned char*>(plain.constData()),
                          quint64(plain.size()), reinterpret_cast<const unsigned char*>(nonce.constData()),
                          reinterpret_cast<const unsigned char*>(key.constData()));
    return QString::fromLatin1((nonce + sealed).toBase64());
}

// Reverses sealPin. An empty setting, a text too short to hold a PIN and one that fails
// authentication all give no value, so callers treat them alike as no PIN kept. An unreadable key
// file throws instead.
std::optional<QString> openPin(RequestContext& ctx, const QString& stored)
{
    if (stored.isEmpty())
        return std::nullopt;
    const QByteArray key = sealingKey(ctx);
    const QByteArray box = QByteArray::fromBase64(stored.toLatin1());
    // With 40 bytes or fewer there is no room for even one byte of PIN after the nonce and the
    // tag. This must come before the plain buffer is sized, because a shorter box would make that
    // subtraction negative.
    if (box.size() <= int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    const QByteArray nonce = box.left(crypto_secretbox_NONCEBYTES);
    const QByteArray sealed = box.mid(crypto_secretbox_NONCEBYTES);
    QByteArray plain(sealed.size() - int(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), reinterpret_cast<const unsigned char*>(sealed.constData()),
                                   quint64(sealed.size()), reinterpret_cast<const unsigned char*>(nonce.constData()),
                                   reinterpret_cast<const unsigned char*>(key.constData()))
        != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
}

// A register as the handlers below need it. autoId alone builds the setting keys, code names the
// work folder, and uid comes from pos_cash and may be empty. automaticPosPin fills in autoId only,
// so the helpers it calls must not come to need the other two.
struct Cash
{
    QString autoId;
    QString code;
    QString uid;
};

Cash cashOf(RequestContext& ctx, sql::Database& db)
{
    // A missing cash_auto becomes 0 and goes through the same lookup, so finding no row is the one
    // test for an absent and an unknown register.
    const auto id = bodyAuto(ctx, QStringLiteral("cash_auto"));
    const QList<QStringList> rows = db.query(QStringLiteral("SELECT auto, kasa_id, device_uid FROM pos_cash WHERE auto = ?"), {id.value_or(0)});
    if (rows.isEmpty())
        throw HttpError(400, QStringLiteral("Prodajno mesto ne postoji."));
    return {rows[0][0], rows[0][1], rows[0][2]};
}

// For register id 7 the configuration is under "fiscal:7" and the sealed PIN under "fiscal_pin:7".
// Because they are apart, readFiscal can return the configuration whole without the PIN in it.
QString key(const char* what, const Cash& cash)
{
    return QLatin1String(what) + u':' + cash.autoId;
}

// Nothing stored, or text that is not a JSON object, gives an empty object, so callers must handle
// missing keys themselves.
QJsonObject storedConfig(sql::Database& db, const Cash& cash)
{
    return QJsonDocument::fromJson(settingValue(db, key("fiscal", cash)).toUtf8()).object();
}

// A register that was never saved counts as revision 1, so its first save has something to compare
// with; that save stores 2.
QString fiscalRevision(sql::Database& db, const Cash& cash)
{
    const QString revision = settingValue(db, key("fiscal_revision", cash));
    return revision.isEmpty() ? QStringLiteral("1") : revision;
}

// The PIN the caller typed, else the one kept for the register; none when neither.
std::optional<QString> pinOf(RequestContext& ctx, sql::Database& db, const Cash& cash)
{
    const QString typed = ctx.bodyString(QStringLiteral("pin"));
    if (!typed.isEmpty())
        return typed;
    return openPin(ctx, settingValue(db, key("fiscal_pin", cash)));
}

// Whether the register's device takes the PIN, compared in constant time.
bool deviceAccepts(sql::Database& db, const Cash& cash, const QString& pin)
{
    const QByteArray expected = settingValue(db, QStringLiteral("device_pin:") + cash.autoId).toUtf8();
    const QByteArray given = pin.toUtf8();
    // The lengths must match first, since sodium_memcmp reads the same number of bytes from both
    // buffers. A register with no device PIN stored accepts nothing, not even an empty PIN.
    return !expected.isEmpty() && given.size() == expected.size()
        && sodium_memcmp(given.constData(), expected.constData(), size_t(given.size())) == 0;
}

Reply readFiscal(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, false);
    const Cash cash = cashOf(ctx, db);
    QJsonObject config = storedConfig(db, cash);
    // The defaults go into the reply and are not stored. saveFiscal writes both keys, so after a
    // save even an empty expected_uid stays as saved and is no longer replaced by the register's
    // own.
    if (!config.contains(QStringLiteral("timeout")))
        config.insert(QStringLiteral("timeout"), 20);
    if (!config.contains(QStringLiteral("expected_uid")))
        config.insert(QStringLiteral("expected_uid"), cash.uid);
    // Tells the caller that a sealed text is kept, without opening it.
    config.insert(QStringLiteral("pin_set"), !settingValue(db, key("fiscal_pin", cash)).isEmpty());
    config.insert(QStringLiteral("expected_tin"),
                  ctx.server.central().scalar(QStringLiteral("SELECT pib FROM firms WHERE firm_id = ?"), {ctx.firmId}).trimmed());
    return Reply::ok({{"cash_id", cash.code}, {"revision", fiscalRevision(db, cash)},
                      {"review_blocked", settingValue(db, key("review_blocked", cash)) == u"1"}, {"config", config}});
}

// A folder of the register's IN or OUT exchange: a relative path of plain names, kept inside the
// register's own work folder, so no request can point the device's files elsewhere.
QString sandboxedFolder(RequestContext& ctx, const Cash& cash, const QString& typed)
{
    static const QRegularExpression kSegment(QStringLiteral("^[A-Za-z0-9_\\-][A-Za-z0-9_\\-. ]{0,63}$"));
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return text;
    // Both kinds of slash separate folders and empty parts are dropped, so "in\day//1" becomes
    // "in/day/1". A leading slash would vanish here too, which is why the next check looks at the
    // typed text and not at the parts.
    const QStringList parts = QString(text).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    bool plain = !text.startsWith(u'/') && !text.startsWith(u'\\') && !text.contains(u':') && !parts.isEmpty() && parts.size() <= 8;
    for (const QString& part : parts)
        plain = plain && part != u"." && part != u".." && kSegment.match(part).hasMatch();
    if (!plain)
        throw HttpError(400, QStringLiteral("Ulazni i izlazni folder su putanje unutar radnog foldera kase (bez diska, „..“ i početne kose crte)."));
    const QString root = QDir(ctx.server.config().dataDir).filePath(QStringLiteral("pos_fiscal/") + ctx.firmId + u'/' + cash.code);
    const QString folder = QDir::cleanPath(root + u'/' + parts.join(u'/'));
    // The slash after the root matters: without it a root ending in "/12" would also match a
    // sibling folder "/123".
    if (!folder.startsWith(QDir::cleanPath(root) + u'/'))
        throw HttpError(400, QStringLiteral("Ulazni i izlazni folder su putanje unutar radnog foldera kase (bez diska, „..“ i početne kose crte)."));
    if (!QDir().mkpath(folder))
        throw HttpError(500, QStringLiteral("Folder kase nije napravljen."));
    // The relative form is what gets stored, so the setting does not depend on where the data
    // folder lies.
    return parts.join(u'/');
}

Reply saveFiscal(RequestContext& ctx)
{
    sql::Database& db = settingsDb(ctx, true);
    const Cash cash = cashOf(ctx, db);
    const QString timeout = pos::posValueText(ctx.body().value(QStringLiteral("timeout")));
    // The text must pass this check before toInt below, which would turn an unreadable number into
    // 0 without complaint.
    if (const auto error = pos::posDeviceTimeoutError(timeout))
        throw HttpError(400, QStringLiteral("Timeout uređaja: ") + *error);
    const QString pin = ctx.bodyString(QStringLiteral("pin"));
    static const QRegularExpression kPin(QStringLiteral("^[0-9]{4}$"));
    if (!pin.isEmpty() && !kPin.match(pin).hasMatch())
        throw HttpError(400, QStringLiteral("Unesite PIN od četiri cifre."));
    const QJsonObject config{{"input_folder", sandboxedFolder(ctx, cash, ctx.bodyString(QStringLiteral("input_folder")))},
                             {"output_folder", sandboxedFolder(ctx, cash, ctx.bodyString(QStringLiteral("output_folder")))},
                             {"expected_uid", ctx.bodyString(QStringLiteral("expected_uid")).trimmed()},
                             {"timeout", timeout.trimmed().toInt()},
                             {"auto_pin", ctx.bodyBool(QStringLiteral("auto_pin"))},
                             {"always_check_pin", ctx.bodyBool(QStringLiteral("always_check_pin"))}};
    // Sealed before the transaction: the key file is made outside it.
    const QString sealed = pin.isEmpty() ? QString() : sealPin(ctx, pin);
    sql::Transaction tx(db);
    // Compared inside the transaction, together with the writes. If two dialogs both read revision
    // 1, the first save stores 2 and the second, still sending 1, gets the 409 and overwrites
    // nothing.
    if (pos::posValueText(ctx.body().value(QStringLiteral("revision"))) != fiscalRevision(db, cash))
        throw HttpError(409, QStringLiteral("Fiskalna podešavanja kase su u međuvremenu promenjena. Osvežite pregled."));
    storeSetting(db, key("fiscal", cash), QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact)));
    storeSetting(db, key("fiscal_revision", cash), QString::number(fiscalRevision(db, cash).toLongLong() + 1));
    // A typed PIN replaces the kept one and wins over clear_pin. With no PIN typed, clear_pin
    // empties the setting; with neither, the kept PIN stays as it was, so a dialog need not send
    // it back.
    if (!sealed.isEmpty())
        storeSetting(db, key("fiscal_pin", cash), sealed);
    else if (ctx.bodyBool(QStringLiteral("clear_pin")))
        storeSetting(db, key("fiscal_pin", cash), QString());
    tx.commit();
    return Reply::ok({});
}

Reply testPin(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, true);
    const Cash cash = cashOf(ctx, db);
    const std::optional<QString> pin = pinOf(ctx, db, cash);
    if (!pin)
        throw HttpError(400, QStringLiteral("Unesite PIN od četiri cifre."));
    // A wrong PIN is a normal outcome of the test, so it is an ok reply with "ok" false, unlike
    // unblockChannel, which answers 422.
    if (!deviceAccepts(db, cash, *pin))
        return Reply::ok({{"ok", false}, {"message", QStringLiteral("PIN bezbednosnog elementa nije ispravan.")}});
    return Reply::ok({{"ok", true}, {"uid", cash.uid}, {"message", QStringLiteral("PIN je ispravan.")}});
}

// The register's device as it describes itself, played from our own fixture.
Reply deviceParameters(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, false);
    const Cash cash = cashOf(ctx, db);
    if (cash.uid.isEmpty())
        throw HttpError(409, QStringLiteral("Fiskalna komunikacija kase nije podešena."));
    const QString counter = db.scalar(QStringLiteral("SELECT counter FROM pos_cash WHERE auto = ?"), {cash.autoId});
    QJsonObject parameters;
    parameters.insert("make", "ZUV");
    parameters.insert("model", "Kasa fiskalni uređaj 1");
    parameters.insert("deviceSerialNumber", QStringLiteral("ZUV-") + cash.code);
    parameters.insert("uid", cash.uid);
    parameters.insert("sdcDateTime", QDateTime::currentDateTime().toString(Qt::ISODate));
    // Made of the uid twice and the register's counter: uid "ABCD" and counter 57 give
    // "ABCD-ABCD-57".
    parameters.insert("lastInvoiceNumber", cash.uid + u'-' + cash.uid + u'-' + counter);
    parameters.insert("protocolVersion", "2.0");
    parameters.insert("secureElementVersion", "2.1.0");
    parameters.insert("supportedLanguages", QJsonArray{"sr-Cyrl-RS", "sr-Latn-RS", "en-US"});
    parameters.insert("isPinRequired", settingValue(db, QStringLiteral("pin_check:") + cash.autoId) == u"1");
    parameters.insert("auditRequired", false);
    const QJsonArray rates{QJsonObject{{"label", "Ђ"}, {"rate", "20.00"}, {"category", "ECAL"}},
                           QJsonObject{{"label", "Е"}, {"rate", "10.00"}, {"category", "ECAL"}},
                           QJsonObject{{"label", "Г"}, {"rate", "0.00"}, {"category", "ECAL"}},
                           QJsonObject{{"label", "А"}, {"rate", "0.00"}, {"category", "ECAL"}}};
    return Reply::ok({{"parameters", parameters}, {"tax_rates", rates}, {"tax_rates_warning", ""}});
}

Reply revealPin(RequestContext& ctx)
{
    sql::Database& db = settingsDb(ctx, false);
    const Cash cash = cashOf(ctx, db);
    const std::optional<QString> pin = openPin(ctx, settingValue(db, key("fiscal_pin", cash)));
    if (!pin)
        throw HttpError(400, QStringLiteral("PIN nije sačuvan."));
    return Reply::ok({{"pin", *pin}});
}

// A channel blocked for review opens again once the operator confirms the cause is removed and,
// when the device asks for one, with its PIN.
Reply unblockChannel(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, true);
    const Cash cash = cashOf(ctx, db);
    if (!ctx.bodyBool(QStringLiteral("verified")))
        throw HttpError(400, QStringLiteral("Potvrdite da je uzrok KOPIJA/OBUKA proveren i otklonjen."));
    // This is the setting deviceParameters reports as isPinRequired. Any value but "1", including
    // none, lets the channel open on the confirmation alone.
    if (settingValue(db, QStringLiteral("pin_check:") + cash.autoId) == u"1") {
        const std::optional<QString> pin = pinOf(ctx, db, cash);
        // The test for a missing PIN must stay first, because the second part dereferences it.
        if (!pin || !deviceAccepts(db, cash, *pin))
            throw HttpError(422, QStringLiteral("PIN bezbednosnog elementa nije ispravan."));
    }
    storeSetting(db, key("review_blocked", cash), QStringLiteral("0"));
    return Reply::ok({});
}

// Test-fault mode only: a register's channel held for review.
Reply blockChannel(RequestContext& ctx)
{
    // The route is registered in every mode, so the handler itself must answer 404 when test
    // faults are off.
    if (!ctx.server.config().testFaults)
        throw HttpError(404, QStringLiteral("Not found"));
    sql::Database& db = posDb(ctx, false);
    storeSetting(db, key("review_blocked", cashOf(ctx, db)), QStringLiteral("1"));
    return Reply::ok({});
}

} // namespace

std::optional<QString> zuv::appserver::pos_server::automaticPosPin(RequestContext& ctx, sql::Database& db, const QString& cashAuto)
{
    const Cash cash{cashAuto, QString(), QString()};
    const QJsonObject config = storedConfig(db, cash);
    // auto_pin must be the JSON value true; a missing key or the text "true" does not count.
    // always_check_pin overrides it, so with both set no PIN is handed out and the caller has to
    // get one another way.
    if (config.value(QStringLiteral("auto_pin")) != QJsonValue(true) || config.value(QStringLiteral("always_check_pin")) == QJsonValue(true))
        return std::nullopt;
    return openPin(ctx, settingValue(db, key("fiscal_pin", cash)));
}

ZUV_SERVER_ROUTES(pos_fiscal)
{
    const QString base = QStringLiteral("/auto-posting/pos/fiscal/");
    routes.post(base + QStringLiteral("cash/read"), Access::Firm, readFiscal);
    routes.post(base + QStringLiteral("cash/save"), Access::Firm, saveFiscal);
    // The PIN test, the parameters and the unblocking run in the long lane; the calls that just
    // read or store settings keep the default options.
    routes.post(base + QStringLiteral("cash/pin/test"), Access::Firm, testPin, RouteOptions{Lane::Long});
    routes.post(base + QStringLiteral("cash/parameters"), Access::Firm, deviceParameters, RouteOptions{Lane::Long});
    routes.post(base + QStringLiteral("cash/pin/reveal"), Access::Firm, revealPin);
    routes.post(base + QStringLiteral("channel/unblock"), Access::Firm, unblockChannel, RouteOptions{Lane::Long});
    routes.post(QStringLiteral("/__faults/pos-channel-block"), Access::Firm, blockChannel);
}
