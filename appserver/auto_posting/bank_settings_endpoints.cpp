// The auto-posting settings of bank statements (POST /auto-posting/settings/read|save, source
// BANK): two scope documents, "USER" (the user's rules for all of the user's firms) and "FIRM"
// (the open firm's, which take precedence), each a list of {section, values} with a revision.
// Section BANK holds `accounts` (bank account, order kind, bank ledger account) and
// `recognition` (the rules per counter-party account). A write carries the revision it read; a
// stale one is refused with 409, so two workstations never overwrite each other's rules.
//
// The documents live in the central database (ap_settings): the USER scope belongs to no firm. They
// hold every source's sections (SEF, OUT, FISK, OTHER beside BANK); the firm's rows of those once
// kept in each year's database move into the firm's document the first time the year is used.
//
// POST /auto-posting/prepare (source BANK) proposes the posting of one stored statement from
// them: per item the first FIRM, then USER, rule of its counter-party account whose conditions
// hold, else the partner whose card names that account; an item whose partner stays unknown is an
// open question, and the proposal can be posted only when none is open. It writes nothing.

#include "appserver/auto_posting/auto_posting_schema.h"
#include "appserver/auto_posting/bank_source.h"
#include "appserver/http/request_context.h"

#include "bank/readers/bank_statement.h"
#include "platform/zuv_ordered_json.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

using namespace zuv;
using namespace zuv::appserver;

namespace zuv::appserver {

void ensureBankSettingsTable(sql::Database& central)
{
    central.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS ap_settings(scope TEXT NOT NULL, owner TEXT NOT NULL,"
                                   " revision INTEGER NOT NULL, rules_json TEXT NOT NULL, changed TEXT NOT NULL DEFAULT '',"
                                   " PRIMARY KEY(scope, owner))"));
}

QString bankDecimalText(qint64 minor)
{
    const qint64 whole = (minor < 0 ? -minor : minor) / 100;
    const qint64 cents = (minor < 0 ? -minor : minor) % 100;
    return (minor < 0 ? QStringLiteral("-") : QString()) + QString::number(whole) + u'.' + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
}

QString bankLedgerAmg(sql::Database& db, const QString& ledger)
{
    if (ledger.trimmed().isEmpty() || !db.columns(QStringLiteral("s_kp")).contains(QStringLiteral("amg")))
        return {};
    return db.scalar(QStringLiteral("SELECT amg FROM s_kp WHERE TRIM(sifra) = ? LIMIT 1"), {ledger.trimmed()}).trimmed();
}

} // namespace zuv::appserver

namespace {

struct ScopeDocument
{
    qint64 revision = 0;
    QJsonArray rules;
};

// Settings of source BANK need the financial letter.
void requireBankSource(RequestContext& ctx)
{
    const QString source = ctx.bodyString(QStringLiteral("source"));
    if (source != u"BANK")
        throw HttpError(400, QStringLiteral("Nepoznat izvor knjiženja: ") + source);
    if (!ctx.access.apl.contains(u'F'))
        throw HttpError(403, QStringLiteral("Nemate pravo na finansijsko knjigovodstvo."));
}

QString ownerOf(const RequestContext& ctx, const QString& scope)
{
    return scope == u"USER" ? ctx.userId : ctx.firmId;
}

ScopeDocument readScope(sql::Database& central, const QString& scope, const QString& owner)
{
    const QList<QStringList> rows =
        central.query(QStringLiteral("SELECT revision, rules_json FROM ap_settings WHERE scope = ? AND owner = ?"), {scope, owner});
    if (rows.isEmpty())
        return {};
    return {rows[0][0].toLongLong(), QJsonDocument::fromJson(rows[0][1].toUtf8()).array()};
}

QJsonObject sectionValues(const ScopeDocument& document, const QString& section)
{
    for (const QJsonValue& entry : document.rules) {
        if (entry.toObject().value(QStringLiteral("section")).toString() == section)
            return entry.toObject().value(QStringLiteral("values")).toObject();
    }
    return {};
}

QJsonObject wire(const ScopeDocument& document)
{
    return {{"revision", document.revision}, {"rules", document.rules}};
}

void writeScope(sql::Database& central, const QString& scope, const QString& owner, const ScopeDocument& document)
{
    central.execute(QStringLiteral("INSERT INTO ap_settings(scope, owner, revision, rules_json, changed) VALUES(?,?,?,?,datetime('now'))"
                                   " ON CONFLICT(scope, owner) DO UPDATE SET revision = excluded.revision,"
                                   " rules_json = excluded.rules_json, changed = excluded.changed"),
                    {scope, owner, document.revision, QString::fromUtf8(QJsonDocument(document.rules).toJson(QJsonDocument::Compact))});
}

bool hasSection(const ScopeDocument& document, const QString& section)
{
    return std::any_of(document.rules.begin(), document.rules.end(),
                       [&](const QJsonValue& entry) { return entry.toObject().value(QStringLiteral("section")).toString() == section; });
}

// A year's firm rows fill only the sections the firm's document lacks, so a save made since (in
// this year or another) is never undone; the year's rows stay where they were, marked as moved.
void moveYearSettingsOnce(RequestContext& ctx)
{
    sql::Database& db = ctx.firmDb();
    if (!db.tableExists(QStringLiteral("ap_settings")) || !db.columns(QStringLiteral("ap_settings")).contains(QStringLiteral("section")))
        return;
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS ap_revisions(name TEXT PRIMARY KEY, revision INTEGER NOT NULL)"));
    if (!db.scalar(QStringLiteral("SELECT revision FROM ap_revisions WHERE name = 'settings_moved'")).isNull())
        return;
    const QList<QStringList> rows = db.query(QStringLiteral("SELECT section, settings_json FROM ap_settings ORDER BY section"));
    if (!rows.isEmpty()) {
        sql::Database& central = ctx.server.central();
        ensureBankSettingsTable(central);
        sql::Transaction tx(central);
        ScopeDocument document = readScope(central, QStringLiteral("FIRM"), ctx.firmId);
        bool changed = false;
        for (const QStringList& row : rows) {
            if (row[0] == u"BANK" || hasSection(document, row[0]))
                continue;
            document.rules.append(QJsonObject{{"section", row[0]}, {"values", QJsonDocument::fromJson(row[1].toUtf8()).object()}});
            changed = true;
        }
        if (changed) {
            ++document.revision;
            writeScope(central, QStringLiteral("FIRM"), ctx.firmId, document);
        }
        tx.commit();
    }
    db.execute(QStringLiteral("INSERT OR REPLACE INTO ap_revisions(name, revision) VALUES('settings_moved', 1)"));
}

// The user's standard values are the user's own, valid in all his firms: a link opened only for
// viewing one firm does not cover them, so its main operator may still save them.
bool canSaveUser(const RequestContext& ctx)
{
    return ctx.isMainOperator() && ctx.access.apl.contains(u'F');
}

bool canSaveFirm(const RequestContext& ctx)
{
    return !ctx.access.readonly && ctx.access.apl.contains(u'F') && ctx.access.rights.value(QStringLiteral("can_edit")).toBool();
}

struct OpenDocuments
{
    QJsonArray documents;
    QString suggestedPartner;
    QString suggestedDocument;
};

// The candidates' open documents on their ledger cards (lines with a document number whose
// debit and credit do not cancel out); the one whose balance is the item's amount is suggested.
OpenDocuments openDocuments(sql::Database& db, const QJsonArray& partners, qint64 amount)
{
    OpenDocuments out;
    if (partners.isEmpty() || !db.tableExists(QStringLiteral("fin_glk")))
        return out;
    int matching = 0;
    for (const QJsonValue& candidate : partners) {
        const QString code = candidate.toObject().value(QStringLiteral("code")).toString();
        QStringList order;
        QHash<QString, std::pair<qint64, qint64>> sums;
        QHash<QString, QString> dates;
        for (const QStringList& line : db.query(QStringLiteral("SELECT TRIM(brdok), datum, dug, pot FROM fin_glk WHERE subanal = ? AND TRIM(brdok) <> '' "
                                                               "ORDER BY datum, id"),
                                                {code})) {
            if (!sums.contains(line[0])) {
                order.append(line[0]);
                dates.insert(line[0], line[1]);
            }
            auto& [debit, credit] = sums[line[0]];
            debit += BankStatement::money(line[2]);
            credit += BankStatement::money(line[3]);
        }
        for (const QString& document : order) {
            const auto [debit, credit] = sums.value(document);
            if (debit == credit)
                continue;
            const bool suggested = (debit > credit ? debit - credit : credit - debit) == amount;
            matching += suggested ? 1 : 0;
            if (suggested) {
                out.suggestedPartner = code;
                out.suggestedDocument = document;
            }
            out.documents.append(QJsonObject{{"partner_code", code}, {"posting_document", document}, {"suggested", suggested},
                                             {"date", dates.value(document)}, {"debit", bankDecimalText(debit)},
                                             {"credit", bankDecimalText(credit)}, {"balance", bankDecimalText(debit - credit)},
                                             {"description", ""}});
        }
    }
    // Two documents of the amount leave the choice to the user.
    if (matching != 1) {
        out.suggestedPartner.clear();
        out.suggestedDocument.clear();
        for (qsizetype i = 0; i < out.documents.size(); ++i) {
            QJsonObject d = out.documents[i].toObject();
            d.insert(QStringLiteral("suggested"), false);
            out.documents.replace(i, d);
        }
    }
    return out;
}

Reply readSettings(RequestContext& ctx)
{
    requireBankSource(ctx);
    moveYearSettingsOnce(ctx);
    sql::Database& central = ctx.server.central();
    ensureBankSettingsTable(central);
    const ScopeDocument user = readScope(central, QStringLiteral("USER"), ctx.userId);
    const ScopeDocument firm = readScope(central, QStringLiteral("FIRM"), ctx.firmId);
    // The firm's bank accounts hold over the user's; an account named in both takes the firm's.
    QJsonArray accounts = sectionValues(firm, QStringLiteral("BANK")).value(QStringLiteral("accounts")).toArray();
    QStringList named;
    for (const QJsonValue& a : accounts)
        named.append(a.toObject().value(QStringLiteral("account")).toString());
    for (const QJsonValue& a : sectionValues(user, QStringLiteral("BANK")).value(QStringLiteral("accounts")).toArray()) {
        if (!named.contains(a.toObject().value(QStringLiteral("account")).toString()))
            accounts.append(a);
    }
    return Reply::ok({{"effective", QJsonObject{{"BANK", QJsonObject{{"accounts", accounts}}}}},
                      {"user", wire(user)},
                      {"firm", wire(firm)},
                      {"bank_recognition",
                       QJsonObject{{"USER", sectionValues(user, QStringLiteral("BANK")).value(QStringLiteral("recognition")).toArray()},
                                   {"FIRM", sectionValues(firm, QStringLiteral("BANK")).value(QStringLiteral("recognition")).toArray()}}},
                      {"can_save_user", canSaveUser(ctx)},
                      {"can_save_firm", canSaveFirm(ctx)}});
}

// The section's values as stored: lists of objects only, so a rule is always a map.
QJsonObject checkedValues(RequestContext& ctx)
{
    const QJsonObject values = ctx.bodyObject(QStringLiteral("values"));
    for (const char* key : {"recognition", "accounts"}) {
        const QJsonValue list = values.value(QString::fromLatin1(key));
        if (list.isUndefined())
            continue;
        if (!list.isArray())
            throw HttpError(400, QStringLiteral("Podešavanje ") + QString::fromLatin1(key) + QStringLiteral(" mora biti lista."));
        for (const QJsonValue& element : list.toArray()) {
            if (!element.isObject())
                throw HttpError(400, QStringLiteral("Podešavanje ") + QString::fromLatin1(key) + QStringLiteral(" sadrži neispravan red."));
        }
    }
    return values;
}

// BANK in both scopes, and the user's standard values of every other section, live here; the
// firm's values of the other sections live in the firm's database.
Reply saveSettings(RequestContext& ctx)
{
    const bool bank = ctx.bodyString(QStringLiteral("source")) == u"BANK";
    const QString scope = ctx.bodyString(QStringLiteral("scope"));
    if (!bank && scope != u"USER")
        return autoPostingSettingsSave(ctx);
    // The user's own scope is not the firm's data: a read-only link blocks only the firm's.
    const QString letters = bank ? QStringLiteral("F") : QStringLiteral("exFR");
    if (scope == u"USER" && std::none_of(letters.begin(), letters.end(), [&](QChar l) { return ctx.access.apl.contains(l); }))
        throw HttpError(403, QStringLiteral("Nemate pravo na ovu radnju."));
    if (scope != u"USER")
        ctx.requireWritable(letters);
    if (bank)
        requireBankSource(ctx);
    if (scope != u"USER" && scope != u"FIRM")
        throw HttpError(400, QStringLiteral("Nepoznat opseg podešavanja: ") + scope);
    if (scope == u"USER" ? !(bank ? canSaveUser(ctx) : autoPostingCanSaveUser(ctx)) : !canSaveFirm(ctx))
        throw HttpError(403, scope == u"USER" ? QStringLiteral("Nemate pravo da menjate opšta podešavanja korisnika.")
                                              : QStringLiteral("Nemate pravo da menjate podešavanja firme."));
    const QString section = ctx.bodyString(QStringLiteral("section"));
    static const QStringList others{QStringLiteral("SEF"), QStringLiteral("OUT"), QStringLiteral("FISK"), QStringLiteral("OTHER")};
    if (bank ? section != u"BANK" : !others.contains(section))
        throw HttpError(400, QStringLiteral("Nepoznata sekcija podešavanja: ") + section);
    const QJsonObject values = checkedValues(ctx);
    // The bank's rules keep the shape of the statement screens' own editors (longer comments among
    // them); the other sections are held to the setup schema.
    if (!bank)
        checkAutoPostingSetupValues(section, values);
    return Reply::ok({{"document", autoPostingSaveSection(ctx, scope, section, values)}});
}


QString normalOrSame(const QString& account)
{
    try {
        return BankStatement::normalizeAccount(account);
    } catch (const BankFormatError&) {
        return account.trimmed();
    }
}

// A rule's condition on the document number: "*" stands for any run of characters.
bool referenceHolds(const QString& pattern, const QString& reference)
{
    if (pattern.trimmed().isEmpty())
        return true;
    QString expression;
    for (const QString& piece : pattern.trimmed().split(u'*'))
        expression += (expression.isEmpty() && !pattern.trimmed().startsWith(u'*') ? QString() : QStringLiteral(".*")) + QRegularExpression::escape(piece);
    return QRegularExpression(QStringLiteral("^") + expression + u'$', QRegularExpression::CaseInsensitiveOption).match(reference.trimmed()).hasMatch();
}

QString itemText(const BankMap& item, const char* key)
{
    const BankValue* value = item.find(QString::fromLatin1(key));
    return value && value->isText() ? value->text() : QString();
}

qint64 itemMinor(const BankMap& item, const char* key)
{
    const BankValue* value = item.find(QString::fromLatin1(key));
    return value ? value->toInteger() : 0;
}

// The rules of one scope by their counter-party account (normalised once), each account's in
// list order.
using RulesByAccount = QHash<QString, QList<QJsonObject>>;

RulesByAccount rulesByAccount(const QJsonArray& rules)
{
    RulesByAccount out;
    for (const QJsonValue& value : rules) {
        const QJsonObject rule = value.toObject();
        const QString account = normalOrSame(rule.value(QStringLiteral("account")).toString());
        if (!account.isEmpty())
            out[account].append(rule);
    }
    return out;
}

// The first rule of the item's counter-party account whose conditions hold.
std::optional<QJsonObject> matchingRule(const RulesByAccount& rules, const BankMap& item)
{
    const auto found = rules.constFind(normalOrSame(itemText(item, "partner_account")));
    if (found == rules.constEnd())
        return std::nullopt;
    for (const QJsonObject& rule : *found) {
        const QString code = rule.value(QStringLiteral("payment_code")).toString().trimmed();
        if (!code.isEmpty() && code != itemText(item, "payment_code").trimmed())
            continue;
        if (!referenceHolds(rule.value(QStringLiteral("reference")).toString(), itemText(item, "reference")))
            continue;
        const QString description = rule.value(QStringLiteral("description")).toString().trimmed();
        if (!description.isEmpty() && !itemText(item, "description").contains(description, Qt::CaseInsensitive))
            continue;
        return rule;
    }
    return std::nullopt;
}

// Partners by the accounts their cards name (ZIRORAC, and ZIRORAC2, ZIRORAC3 where the table has
// them), read once per proposal.
QHash<QString, QJsonArray> partnersByAccount(sql::Database& db)
{
    QHash<QString, QJsonArray> partners;
    const QStringList columns = db.columns(QStringLiteral("s_pp"));
    QStringList fields;
    for (const char* field : {"zirorac", "zirorac2", "zirorac3"}) {
        if (columns.contains(QString::fromLatin1(field)))
            fields.append(QString::fromLatin1(field));
    }
    if (fields.isEmpty())
        return partners;
    for (const QStringList& row : db.query(QStringLiteral("SELECT sifra, naziv, pib, ") + fields.join(QStringLiteral(", ")) + QStringLiteral(" FROM s_pp"))) {
        QStringList named;
        for (int i = 3; i < row.size(); ++i) {
            const QString account = row[i].trimmed().isEmpty() ? QString() : normalOrSame(row[i]);
            if (account.isEmpty() || named.contains(account))
                continue;
            named.append(account);
            partners[account].append(QJsonObject{{"code", row[0]}, {"name", row[1].trimmed()}, {"pib", row[2].trimmed()}, {"jbkjs", ""}});
        }
    }
    return partners;
}

} // namespace

qint64 zuv::appserver::bankStatementId(const QString& invoiceId)
{
    static const QRegularExpression idForm(QStringLiteral("^[Bb]?([0-9]{1,15})$"));
    const auto id = idForm.match(invoiceId.trimmed());
    if (!id.hasMatch())
        throw HttpError(400, QStringLiteral("Neispravna oznaka izvoda."));
    return id.captured(1).toLongLong();
}

QJsonObject zuv::appserver::bankProposal(RequestContext& ctx, qint64 statementId, const QJsonObject& choices)
{
    sql::Database& central = ctx.server.central();
    ensureBankSettingsTable(central);
    sql::Database& db = ctx.firmDb();
    ensureBankStatementTables(db);
    const QList<QStringList> stored =
        db.query(QStringLiteral("SELECT document_json, content_sha256 FROM bank_statements WHERE id = ?"), {statementId});
    if (stored.isEmpty())
        throw HttpError(404, QStringLiteral("Izvod ne postoji."));
    const BankStatement statement(parseBankJson(stored[0][0].toUtf8()).map());
    const ScopeDocument user = readScope(central, QStringLiteral("USER"), ctx.userId);
    const ScopeDocument firm = readScope(central, QStringLiteral("FIRM"), ctx.firmId);
    const RulesByAccount firmRules = rulesByAccount(sectionValues(firm, QStringLiteral("BANK")).value(QStringLiteral("recognition")).toArray());
    const RulesByAccount userRules = rulesByAccount(sectionValues(user, QStringLiteral("BANK")).value(QStringLiteral("recognition")).toArray());
    const QHash<QString, QJsonArray> cards = partnersByAccount(db);
    QJsonObject bankAccount;
    for (const ScopeDocument* scope : {&firm, &user}) {
        for (const QJsonValue& a : sectionValues(*scope, QStringLiteral("BANK")).value(QStringLiteral("accounts")).toArray()) {
            if (bankAccount.isEmpty() && normalOrSame(a.toObject().value(QStringLiteral("account")).toString()) == statement.account())
                bankAccount = a.toObject();
        }
    }
    if (bankAccount.isEmpty())
        throw HttpError(400, QStringLiteral("Račun ") + statement.account() + QStringLiteral(" nema podešenu vrstu naloga i konto banke."));

    QJsonArray rows;
    QJsonArray questions;
    QJsonArray findings;
    qint64 debitTotal = 0, creditTotal = 0;
    for (const BankValue& value : statement.items()) {
        const BankMap& item = value.map();
        const QString sequence = QString::number(itemMinor(item, "sequence"));
        const qint64 debit = itemMinor(item, "debit_minor");
        const qint64 credit = itemMinor(item, "credit_minor");
        debitTotal += debit;
        creditTotal += credit;
        std::optional<QJsonObject> rule = matchingRule(firmRules, item);
        if (!rule)
            rule = matchingRule(userRules, item);
        const QJsonArray partners = cards.value(normalOrSame(itemText(item, "partner_account")));
        QString ledger = rule ? rule->value(QStringLiteral("ledger")).toString() : QString();
        QString partner = rule ? rule->value(QStringLiteral("partner")).toString() : QString();
        if (!rule && partners.size() == 1)
            partner = partners[0].toObject().value(QStringLiteral("code")).toString();
        QString document;
        const QJsonObject choice = choices.value(sequence).toObject();
        if (!choice.isEmpty()) {
            if (!choice.value(QStringLiteral("partner_code")).toString().isEmpty())
                partner = choice.value(QStringLiteral("partner_code")).toString();
            document = choice.value(QStringLiteral("posting_document")).toString();
        }
        // A rule with a ledger account and no partner posts there (bank fees); otherwise the partner decides.
        const bool open = partner.isEmpty() && !(rule && !ledger.isEmpty() && rule->value(QStringLiteral("partner")).toString().isEmpty());
        // A partner known without a rule's account goes to the bank account's customers' account
        // for money in and its suppliers' account for money out, where the settings name them.
        if (ledger.isEmpty() && !partner.isEmpty())
            ledger = bankAccount.value(credit > 0 ? QStringLiteral("customer_ledger") : QStringLiteral("supplier_ledger")).toString();
        QString controlWarning;
        if (ledger.isEmpty() && !open) {
            controlWarning = QStringLiteral("Konto nije određen. Dodajte pravilo za račun ") + itemText(item, "partner_account") + u'.';
            findings.append(QStringLiteral("Stavka ") + sequence + QStringLiteral(": ") + controlWarning);
        }
        // The ledger keeps the first characters of a longer document number; the statement and
        // the answer keep it whole.
        const QString postingDocument = document.isEmpty() ? itemText(item, "reference") : document;
        QString glkDocument;
        if (postingDocument.size() > kBankLedgerDocumentWidth) {
            glkDocument = postingDocument.left(kBankLedgerDocumentWidth);
            const QString cut = QStringLiteral("BRDOK skraćen sa ") + QString::number(postingDocument.size()) + QStringLiteral(" na ")
                + QString::number(kBankLedgerDocumentWidth) + QStringLiteral(" znakova.");
            controlWarning = controlWarning.isEmpty() ? cut : controlWarning + u' ' + cut;
        }
        if (open) {
            const OpenDocuments candidates = openDocuments(db, partners, debit > 0 ? debit : credit);
            QString suggestedPartner = candidates.suggestedPartner;
            QString suggestedDocument = candidates.suggestedDocument;
            if (suggestedPartner.isEmpty() && partners.size() == 1)
                suggestedPartner = partners[0].toObject().value(QStringLiteral("code")).toString();
            // The account the item goes to once its partner is known: money in to the customers',
            // money out to the suppliers' account of the bank account's settings.
            const QString questionLedger = ledger.isEmpty()
                ? bankAccount.value(credit > 0 ? QStringLiteral("customer_ledger") : QStringLiteral("supplier_ledger")).toString()
                : ledger;
            questions.append(QJsonObject{{"sequence", sequence.toInt()},
                                         {"account", questionLedger},
                                         {"partner_name", itemText(item, "partner_name")},
                                         {"partner_account", itemText(item, "partner_account")},
                                         {"reference", itemText(item, "reference")},
                                         {"description", itemText(item, "description")},
                                         {"debit", bankDecimalText(debit)},
                                         {"credit", bankDecimalText(credit)},
                                         {"debit_minor", debit},
                                         {"credit_minor", credit},
                                         {"partners", partners},
                                         {"documents", candidates.documents},
                                         {"requires_partner", true},
                                         {"allow_manual_document", true},
                                         {"original_document", itemText(item, "reference")},
                                         {"suggested_partner", suggestedPartner},
                                         {"suggested_document", suggestedDocument},
                                         {"partner_code", partner},
                                         {"posting_document", document},
                                         {"document_limit", kBankLedgerDocumentWidth},
                                         {"control_warning", ""},
                                         {"reason", QStringLiteral("Partner nije određen.")}});
        }
        // A payment out of the account is a debit of the counter-party; money in is its credit.
        rows.append(QJsonObject{{"source_sequences", QJsonArray{sequence.toInt()}},
                                {"account", ledger},
                                {"partner_code", partner},
                                {"partner_account", itemText(item, "partner_account")},
                                {"value_date", itemText(item, "value_date")},
                                {"payment_code", itemText(item, "payment_code")},
                                {"description", itemText(item, "description")},
                                {"reference", itemText(item, "reference")},
                                {"posting_document", postingDocument},
                                {"glk_document", glkDocument},
                                {"debit", bankDecimalText(debit)},
                                {"credit", bankDecimalText(credit)},
                                {"control_warning", controlWarning},
                                // No special rules yet: an item without a rule is an open question or
                                // a partner's by its card, never a rule that failed.
                                {"special_rule_unmatched", false},
                                {"rule_warning", rule ? QString() : QStringLiteral("Nema pravila za račun ") + itemText(item, "partner_account") + u'.'}});
    }
    // The bank's own account takes the other side of every item.
    rows.append(QJsonObject{{"source_sequences", QJsonArray()},
                            {"account", bankAccount.value(QStringLiteral("ledger")).toString()},
                            {"partner_code", ""},
                            {"partner_account", statement.account()},
                            {"value_date", statement.date()},
                            {"payment_code", ""},
                            {"description", QStringLiteral("Izvod ") + statement.number()},
                            {"reference", ""},
                            {"posting_document", statement.number()},
                            {"glk_document", ""},
                            {"debit", bankDecimalText(creditTotal)},
                            {"credit", bankDecimalText(debitTotal)},
                            {"control_warning", ""},
                            {"special_rule_unmatched", false},
                            {"rule_warning", ""}});
    const bool canPost = questions.isEmpty() && findings.isEmpty();
    QJsonObject reply{{"rows", rows},
                      {"destination", "F"},
                      {"vnal", bankAccount.value(QStringLiteral("vnal")).toString()},
                      {"document", QJsonObject{{"number", statement.number()}, {"date", statement.date()}}},
                      {"bank_resolutions", questions},
                      {"partners", QJsonArray()},
                      {"findings", findings},
                      {"can_post", canPost}};
    // The fingerprint of what this proposal would write, over the statement's content and the
    // answers it was made with: a post carries it, and a proposal made since with other rules,
    // answers or content no longer matches.
    QJsonObject fingerprinted = reply;
    fingerprinted.insert(QStringLiteral("content_sha256"), stored[0][1]);
    fingerprinted.insert(QStringLiteral("bank_choices"), choices);
    reply.insert(QStringLiteral("proposal_revision"),
                 QString::fromLatin1(QCryptographicHash::hash(QJsonDocument(fingerprinted).toJson(QJsonDocument::Compact),
                                                              QCryptographicHash::Sha256)
                                         .toHex()));
    return reply;
}

namespace {

Reply prepare(RequestContext& ctx)
{
    requireBankSource(ctx);
    const QString invoiceId = ctx.bodyString(QStringLiteral("invoice_id"));
    const QJsonObject choices = ctx.bodyObject(QStringLiteral("bank_choices"));
    QJsonObject reply = bankProposal(ctx, bankStatementId(invoiceId), choices);
    if (ctx.bodyBool(QStringLiteral("inspect_prerequisites"))) {
        // A prerequisites answer is for review only: nothing in it names what to post.
        reply.remove(QStringLiteral("proposal_revision"));
    } else {
        reply.insert(QStringLiteral("source"), "BANK");
        reply.insert(QStringLiteral("invoice_id"), u'B' + QString::number(bankStatementId(invoiceId)));
        reply.insert(QStringLiteral("eserv"), ctx.bodyString(QStringLiteral("eserv")));
        reply.insert(QStringLiteral("bank_choices"), choices);
    }
    return Reply::ok(reply);
}

} // namespace

QJsonObject zuv::appserver::autoPostingUserDocument(RequestContext& ctx)
{
    sql::Database& central = ctx.server.central();
    ensureBankSettingsTable(central);
    return wire(readScope(central, QStringLiteral("USER"), ctx.userId));
}

QJsonObject zuv::appserver::autoPostingFirmDocument(RequestContext& ctx)
{
    moveYearSettingsOnce(ctx);
    sql::Database& central = ctx.server.central();
    ensureBankSettingsTable(central);
    return wire(readScope(central, QStringLiteral("FIRM"), ctx.firmId));
}

QJsonObject zuv::appserver::autoPostingEffectiveSettings(RequestContext& ctx)
{
    const auto sectionsOf = [](const QJsonObject& document) {
        QHash<QString, QJsonObject> sections;
        for (const QJsonValue& rule : document.value(QStringLiteral("rules")).toArray())
            sections.insert(rule.toObject().value(QStringLiteral("section")).toString(), rule.toObject().value(QStringLiteral("values")).toObject());
        return sections;
    };
    const QHash<QString, QJsonObject> standard = sectionsOf(autoPostingUserDocument(ctx));
    const QHash<QString, QJsonObject> firm = sectionsOf(autoPostingFirmDocument(ctx));
    QJsonObject effective;
    for (const char* key : {"SEF", "OUT", "FISK", "OTHER"}) {
        const QString section = QString::fromLatin1(key);
        QJsonObject values = standard.value(section);
        const QJsonObject own = firm.value(section);
        for (auto it = own.begin(); it != own.end(); ++it)
            values.insert(it.key(), it.value());
        effective.insert(section, values);
    }
    return effective;
}

QJsonObject zuv::appserver::autoPostingSaveSection(RequestContext& ctx, const QString& scope, const QString& section,
                                                   const QJsonObject& values)
{
    const bool bank = section == u"BANK";
    if (scope == u"FIRM")
        moveYearSettingsOnce(ctx);
    const QJsonValue sentRevision = ctx.body().value(QStringLiteral("revision"));
    const qint64 revision = sentRevision.isDouble() ? qint64(sentRevision.toDouble()) : sentRevision.toString().trimmed().toLongLong();

    sql::Database& central = ctx.server.central();
    ensureBankSettingsTable(central);
    sql::Transaction tx(central);
    ScopeDocument document = readScope(central, scope, ownerOf(ctx, scope));
    if (revision != document.revision)
        throw HttpError(409, QStringLiteral("Podešavanja su u međuvremenu promenjena na drugom mestu. Osvežite ih i pokušajte ponovo."));
    QJsonArray rules;
    bool replaced = false;
    for (const QJsonValue& entry : document.rules) {
        if (entry.toObject().value(QStringLiteral("section")).toString() == section) {
            // A write of the rules alone keeps the section's accounts, and the other way round; any
            // other section is written whole.
            QJsonObject merged = bank ? entry.toObject().value(QStringLiteral("values")).toObject() : QJsonObject();
            for (auto it = values.begin(); it != values.end(); ++it)
                merged.insert(it.key(), it.value());
            rules.append(QJsonObject{{"section", section}, {"values", merged}});
            replaced = true;
        } else {
            rules.append(entry);
        }
    }
    if (!replaced)
        rules.append(QJsonObject{{"section", section}, {"values", values}});
    document = {document.revision + 1, rules};
    writeScope(central, scope, ownerOf(ctx, scope), document);
    tx.commit();
    return wire(document);
}

bool zuv::appserver::autoPostingCanSaveUser(const RequestContext& ctx)
{
    return ctx.isMainOperator();
}

bool zuv::appserver::autoPostingCanSaveFirm(const RequestContext& ctx)
{
    return !ctx.access.readonly && ctx.isMainOperator();
}

// The one "/auto-posting/settings/read" route (automatic posting's family) hands source BANK here.
Reply zuv::appserver::bankSettingsRead(RequestContext& ctx)
{
    return readSettings(ctx);
}

ZUV_SERVER_ROUTES(bank_settings)
{
    routes.post(QStringLiteral("/auto-posting/settings/save"), Access::Firm, saveSettings);
    routes.post(QStringLiteral("/auto-posting/prepare"), Access::Firm, prepare);
}
