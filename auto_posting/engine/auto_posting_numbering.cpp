/*
 * Prepares posting rules for use and lets the firm's command supply the warehouse and number of an
 * outgoing goods document. outgoingSetupRules fills the gaps in a rule list from the setup, and
 * postingRuleForApplication then settles destination and order kind for one application.
 * outgoingTarget runs the command only when the rule leaves the warehouse open, and checks its
 * answer against the warehouse list. Changes are made on copies of the rules, and refusals leave
 * as AutoPostingError with a text for the user.
 */
#include "auto_posting/engine/auto_posting_numbering.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <QRegularExpression>

namespace zuv {

namespace {

using Engine = AutoPostingLocalEngine;

[[noreturn]] void fail(const QString& message)
{
    throw AutoPostingError(message);
}

// Tells a key that is set, even to empty text, from one that is missing; postingRuleForApplication
// depends on that difference. A null record has no keys.
bool present(const ZuvRecord& map, QStringView key)
{
    return map && std::as_const(*map).find(key) != nullptr;
}

// A setup value that is there and not empty text.
QString setupText(const ZuvRecord& setup, const QString& key)
{
    return Engine::s(apGet(setup, key));
}

} // namespace

QString postingPartnerKey(const ZuvValue& value)
{
    // Exactly nine digits must follow an upper-case "RS": "RS101234567:12345" becomes
    // "101234567:12345", while "RS10123456" and "rs101234567" stay as they are. The option lets
    // the part after ":" contain line breaks.
    static const QRegularExpression kPrefixed(QStringLiteral("^RS[0-9]{9}(?::.+)?$"),
                                              QRegularExpression::DotMatchesEverythingOption);
    const QString text = Engine::s(value);
    return kPrefixed.match(text).hasMatch() ? text.mid(2) : text;
}

ZuvRecord postingRuleForApplication(const ZuvRecord& rule, const QString& application)
{
    const QString destination = Engine::s(apGet(rule, u"destination"));
    // Without an application the rule's own destination is used, and it has to pass the same
    // check, so a rule with no destination fails too.
    const QString chosen = application.isEmpty() ? destination : application;
    if (chosen != QLatin1String("F") && chosen != QLatin1String("R"))
        fail(QStringLiteral("Izaberite aplikaciju knjiženja."));
    const QString field = chosen == QLatin1String("F") ? QStringLiteral("financial_vnal") : QStringLiteral("stock_vnal");
    ZuvValue kind;
    // Presence decides, not content: a `financial_vnal` that is there but empty blocks the
    // fallback to `vnal` and ends in the failure below. The fallback holds only for the rule's own
    // destination, because `vnal` is the kind for that one: a rule with F and "50" has no kind for
    // R.
    if (present(rule, field))
        kind = apGet(rule, field);
    else
        kind = chosen == destination ? apGet(rule, u"vnal") : ZuvValue(QString());
    if (!kind.isText() || kind.text().isEmpty())
        fail(QStringLiteral("U šemi nije izabrana vrsta naloga za odabranu aplikaciju."));
    ZuvRecord resolved = apCopy(rule);
    resolved->set(QStringLiteral("destination"), chosen);
    resolved->set(QStringLiteral("vnal"), kind);
    return resolved;
}

ZuvList outgoingSetupRules(const ZuvList& rules, const ZuvRecord& setup, const ZuvValue& partner)
{
    ZuvList result;
    for (const ZuvValue& rule : rules)
        result.push_back(rule.isRecord() ? ZuvValue(apCopy(rule.record())) : rule);
    const QString partnerKey = postingPartnerKey(partner);
    for (const char* typeName : {"380", "381", "383", "386"}) {
        const QString type = QString::fromLatin1(typeName);
        // Both partners go through postingPartnerKey, so "RS109876543" and "109876543" are the
        // same. Generated rules carry partner and type as well, so running the function on its own
        // result adds nothing.
        const bool explicitRule = std::any_of(result.begin(), result.end(), [&](const ZuvValue& rule) {
            return postingPartnerKey(apGet(rule, u"partner")) == partnerKey
                && Engine::s(apGet(rule, u"document_type")) == type;
        });
        if (explicitRule)
            continue;
        QString destination = setupText(setup, type + QStringLiteral("_destination"));
        if (destination.isEmpty())
            destination = QStringLiteral("F");
        const QString plain = setupText(setup, type + QStringLiteral("_vnal"));
        QString financial = setupText(setup, type + QStringLiteral("_financial_vnal"));
        // The plain `_vnal` counts only for the application the destination names. "380_vnal" =
        // "30" without a destination gives financial "30" and an empty stock kind.
        if (financial.isEmpty())
            financial = destination == QLatin1String("F") ? plain : QString();
        QString stock = setupText(setup, type + QStringLiteral("_stock_vnal"));
        if (stock.isEmpty())
            stock = destination == QLatin1String("R") ? plain : QString();
        ZuvList entries;
        for (const ZuvValue& entry : apItems(apGet(setup, QStringLiteral("entries_") + type))) {
            if (!entry.isRecord())
                continue;
            ZuvRecord copy = zuvNewRecord();
            // The setup calls the account `ledger`, the rules call it `account`; the other fields
            // pass unchanged.
            for (const auto& [key, value] : entry.record()->fields())
                copy->set(key == u"ledger" ? QStringLiteral("account") : key, value);
            entries.emplace_back(std::move(copy));
        }
        // A type the setup says nothing about gets no rule. Entries alone are enough for one, but
        // its order kind is then empty and postingRuleForApplication refuses it.
        if (financial.isEmpty() && stock.isEmpty() && entries.empty())
            continue;
        // The warehouse of the type wins over the common one. If both are empty, the rule keeps an
        // empty warehouse, which outgoingUsesCmd reads as left to the command.
        QString warehouse = setupText(setup, type + QStringLiteral("_warehouse"));
        if (warehouse.isEmpty())
            warehouse = setupText(setup, QStringLiteral("warehouse"));
        QString sign = setupText(setup, type + QStringLiteral("_stock_sign"));
        if (sign.isEmpty())
            sign = QStringLiteral("1");
        ZuvRecord rule = zuvNewRecord();
        rule->set(QStringLiteral("id"), QStringLiteral("OUT_SETUP_") + type);
        rule->set(QStringLiteral("partner"), partner);
        rule->set(QStringLiteral("document_type"), type);
        rule->set(QStringLiteral("destination"), destination);
        rule->set(QStringLiteral("vnal"), destination == QLatin1String("F") ? financial : stock);
        // Both kinds are set even when empty. That makes them present for
        // postingRuleForApplication, so asking a goods-only rule for "F" fails instead of falling
        // back to `vnal`.
        rule->set(QStringLiteral("financial_vnal"), financial);
        rule->set(QStringLiteral("stock_vnal"), stock);
        rule->set(QStringLiteral("warehouse"), warehouse);
        rule->set(QStringLiteral("document_kind"), setupText(setup, type + QStringLiteral("_document_kind")));
        rule->set(QStringLiteral("stock_sign"), sign);
        rule->set(QStringLiteral("no_input_vat"), false);
        rule->set(QStringLiteral("entries"), apList(std::move(entries)));
        result.emplace_back(std::move(rule));
    }
    return result;
}

bool outgoingUsesCmd(const ZuvValue& warehouse)
{
    if (warehouse.isNil())
        return true;
    // A value that is not text, such as the number 5, counts as a given warehouse. The "****" mark
    // is compared untrimmed.
    if (!warehouse.isText())
        return false;
    return warehouse.text().trimmed().isEmpty() || warehouse.text() == QLatin1String("****");
}

OutgoingNumbering runOutgoingNumbering(const QString& invoiceNumber, const ZuvRecord& numbering)
{
    const ZuvValue& exists = apGet(numbering, u"exists");
    const ZuvValue& text = apGet(numbering, u"text");
    // `exists` must be a logical true; a value of another type counts as no command.
    if (!(exists.isLogical() && exists.logical()) || !text.isText() || text.text().isEmpty()) {
        QString file = Engine::s(apGet(numbering, u"file"));
        if (!present(numbering, u"file"))
            file = QStringLiteral("USER/IR_BRDOK_#####.CMD");
        fail(QStringLiteral("Nije definisano pravilo definisanja magacina i broja dokumenta iz broja računa. Nedostaje ")
             + file + u'.');
    }
    std::vector<std::pair<QString, ZuvValue>> variables;
    const ZuvValue& initial = apGet(numbering, u"variables");
    if (initial.isRecord() && initial.record()) {
        for (const auto& [name, value] : initial.record()->fields())
            variables.emplace_back(name, value);
    }
    QString file = Engine::s(apGet(numbering, u"file"));
    if (file.isEmpty())
        file = QStringLiteral("USER/IR_BRDOK_#####.CMD");
    // The failure's own text, without the place in the command the interpreter puts in front.
    auto failureText = [&file](const QString& message) {
        // Cuts a place such as "USER/IR_BRDOK_00001.CMD:2: " off the front. The check on the file
        // name keeps other messages that contain colons whole, and the copy is needed because
        // `remove` changes its string.
        static const QRegularExpression kPlace(QStringLiteral("^[^:]*:[0-9]+: "));
        return message.startsWith(file + u':') ? QString(message).remove(kPlace) : message;
    };
    ZuvValue result;
    try {
        // The command comes from the server or an imported file: it runs sandboxed, calls no other
        // program and has a step budget.
        ZuvRuntime rt({}, variables);
        // Restriction and limits have to be set before `run`; without the limits a command with an
        // endless loop would never return.
        apRestrictRuntime(rt, QStringLiteral("Pravilo numerisanja nema sporedne CMD pozive: "), true);
        rt.configureExecutionLimits(200000, 200000);
        result = rt.run(file, {ZuvValue(invoiceNumber)}, text.text());
    } catch (const ZuvError& e) {
        // Handlers are tried in order, so the general std::exception has to stay last or it could
        // take failures meant for the specific ones.
        fail(QStringLiteral("Greška CMD pravila numerisanja: ") + failureText(e.message()));
    } catch (const ZuvNumberError& e) {
        fail(QStringLiteral("Greška CMD pravila numerisanja: ") + e.message());
    } catch (const std::exception& e) {
        fail(QStringLiteral("Greška CMD pravila numerisanja: ") + QString::fromUtf8(e.what()));
    }
    const ZuvList& items = apItems(result);
    // The size is checked here because both items are read by index below.
    if (!result.isArray() || items.size() != 2 || !items[0].isText())
        fail(QStringLiteral("CMD mora vratiti niz {magacin, broj dokumenta}."));
    const QString warehouse = items[0].text();
    // The limit of four counts blanks, and the code is passed on with its padding: "MP  " is valid
    // and stays "MP  ", while four blanks are refused.
    if (warehouse.isEmpty() || warehouse.size() > 4 || warehouse.trimmed().isEmpty())
        fail(QStringLiteral("CMD nije vratio ispravnu šifru magacina."));
    OutgoingNumbering answer{std::nullopt, warehouse};
    if (items[1].isNil())
        return answer;
    static const QRegularExpression kDigits(QStringLiteral("^ *[0-9]+ *$"));
    // Blanks around the digits are allowed, count towards the five characters and are kept: " 72 "
    // is returned as it is. Empty text passes as well and, like NIL, leaves the number unset.
    if (!items[1].isText() || items[1].text().size() > 5
        || (!items[1].text().isEmpty() && !kDigits.match(items[1].text()).hasMatch()))
        fail(QStringLiteral("CMD broj dokumenta mora biti tekst do 5 znakova sa ciframa, ili NIL za automatski broj."));
    if (!items[1].text().isEmpty())
        answer.number = items[1].text();
    return answer;
}

OutgoingTarget outgoingTarget(const ZuvRecord& rule, const ZuvRecord& sourceSettings, const QString& invoiceNumber,
                              const ZuvList& warehouses)
{
    OutgoingTarget target{std::nullopt, apCopy(rule)};
    const ZuvValue warehouse = apGet(rule, u"warehouse");
    // A given warehouse ends the work here: the command is not run, the warehouse list is not
    // consulted and the number stays unset.
    if (!outgoingUsesCmd(warehouse))
        return target;
    const ZuvValue& numbering = apGet(sourceSettings, u"_numbering");
    // Settings without a numbering record pass an empty one, which runOutgoingNumbering refuses
    // with its message about the undefined rule.
    const OutgoingNumbering numbered =
        runOutgoingNumbering(invoiceNumber, numbering.isRecord() ? numbering.record() : apMap());
    // Counting instead of stopping at the first hit makes a duplicate code fail just like an
    // unknown one.
    const auto matches = std::count_if(warehouses.begin(), warehouses.end(), [&](const ZuvValue& row) {
        return row.isRecord() && Engine::s(apField(row.record(), u"SIFRA", u"sifra")) == numbered.warehouse;
    });
    if (matches != 1)
        fail(QStringLiteral("Magacin koji je vratio CMD ne postoji jednoznačno u šifarniku."));
    target.number = numbered.number;
    target.rule->set(QStringLiteral("warehouse"), numbered.warehouse);
    return target;
}

} // namespace zuv
