// POPDV positions of goods posting: the firm's rules of SYS/POPDV_RD.INI choose a document's
// position, the ledger lines it goes to (by account prefix) and a prefix of their descriptions.

#include "goods/posting/rob_kontiranje_engine.h"

#include "legacy/interpreter/zuv_error.h"

namespace zuv {

namespace {

const QString kRuleError = QStringLiteral("POPDV_RD.INI: neispravna definicija pravila.");

ZuvValue lineAmountSide(const ZuvRecord& line, bool side)
{
    const ZuvNumber debit = RobKontiranjeEngine::n(RobKontiranjeEngine::field(line, u"DUG"));
    if (side)
        return debit.isZero() ? QStringLiteral("P") : QStringLiteral("D");
    return debit.isZero() ? RobKontiranjeEngine::n(RobKontiranjeEngine::field(line, u"POT")) : debit;
}

} // namespace

void RobKontiranjeEngine::readPopdvRules()
{
    popdvRules.clear();
    const auto file = m_sources.constFind(QStringLiteral("SYS/POPDV_RD.INI"));
    if (file == m_sources.constEnd())
        return;
    for (QString line : file->split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString text = zuvTrimLeft(line);
        if (!text.startsWith(u'='))
            continue; // comments, empty lines and anything else
        const ZuvValue rule = expr(text.mid(1));
        if (!rule.isArray())
            throw ZuvError(kRuleError);
        const ZuvList& items = rule.array()->items;
        if (items.size() < 2 || items.size() == 4 || !items[0].isText() || !items[1].isText())
            throw ZuvError(kRuleError);
        popdvRules.push_back(items);
    }
}

void RobKontiranjeEngine::applyPopdv(int start)
{
    if (start < 0 || size_t(start) >= entries.size())
        return;
    const std::vector<ZuvRecord> lines(entries.begin() + start, entries.end());
    QString position = s(field(doc, u"POPDV_STAV"));

    area(QStringLiteral("UNOS"), {doc});
    m_rt->select(QStringLiteral("UNOS"));
    for (const auto& [name, value] : doc->fields())
        m_rt->context().put(name, value);
    ZuvList glk;
    for (const ZuvRecord& l : lines) {
        glk.emplace_back(zuvNewArray({field(l, u"KONTO"), field(l, u"SUBANAL"), field(l, u"SIFOJ"),
                                      lineAmountSide(l, false), lineAmountSide(l, true), field(l, u"BRDOK"),
                                      field(l, u"DATUM"), field(l, u"DATVAL"), field(l, u"VK"), field(l, u"VNAL"),
                                      field(l, u"NALOG")}));
    }
    vars({{QStringLiteral("L_PDV"), flag(field(item, u"PP_PDV"))}, {QStringLiteral("AK_GLK"), zuvNewArray(glk)}});

    // The general tariff of the article: its rates, summed, for the rules to compare with.
    const ZuvRecord article = row(QStringLiteral("S_ROBA"), QStringLiteral("SIFRA"), field(item, u"SIFRA"));
    QString tariffCode = s(field(article, u"FAX"));
    if (tariffCode.size() >= 4)
        tariffCode.truncate(4);
    const ZuvRecord saved = item;
    item = zuvNewRecord(saved ? saved->fields() : std::vector<ZuvRecordData::Field>{});
    item->set(QStringLiteral("TBR"), tariffCode);
    ZuvNumber generalRate;
    try {
        for (const ZuvRecord& r : tariffRates(QStringLiteral("    "), field(doc, u"DATUM")))
            generalRate = generalRate + n(field(r, u"STOPA"));
    } catch (...) {
        item = saved;
        throw;
    }
    item = saved;
    vars({{QStringLiteral("_PST_"), generalRate}, {QStringLiteral("_CPST_"), generalRate.toString()}});

    if (empty(position)) {
        QString candidate = position;
        for (const ZuvList& rule : popdvRules) {
            tick();
            if (rule.size() < 2)
                throw ZuvError(kRuleError);
            if (ZuvRuntime::truth(expr(s(rule[1]))))
                candidate = s(rule[0]); // every rule is evaluated: the last that holds wins
        }
        if (candidate != position) {
            doc->set(QStringLiteral("POPDV_STAV"), candidate);
            documentUpdates.push_back(zuvNewRecord({{QStringLiteral("VRSTA"), field(doc, u"VRSTA")},
                                                    {QStringLiteral("SIFOJ"), field(doc, u"SIFOJ")},
                                                    {QStringLiteral("BROJ"), field(doc, u"BROJ")},
                                                    {QStringLiteral("POPDV_STAV"), candidate}}));
        }
        position = candidate;
    }
    var(QStringLiteral("CPOPDV_STAV"), position);

    std::optional<QStringList> accounts;
    std::optional<QString> description;
    if (!empty(position)) {
        for (const ZuvList& rule : popdvRules) {
            if (rule.size() < 2 || s(rule[0]) != position || !ZuvRuntime::truth(expr(s(rule[1]))))
                continue;
            if (rule.size() >= 3) {
                QStringList list;
                if (rule[2].isText()) {
                    list << rule[2].text();
                } else if (rule[2].isArray()) {
                    for (const ZuvValue& prefix : rule[2].array()->items) {
                        if (!prefix.isText())
                            throw ZuvError(QStringLiteral("POPDV_RD.INI: ocekuje se konto ili niz konta."));
                        list << prefix.text();
                    }
                } else {
                    throw ZuvError(QStringLiteral("POPDV_RD.INI: ocekuje se konto ili niz konta."));
                }
                accounts = list;
            }
            if (rule.size() >= 5 && ZuvRuntime::truth(expr(s(rule[3])))) {
                const ZuvValue text = expr(s(rule[4]));
                if (!text.isText())
                    throw ZuvError(QStringLiteral("POPDV_RD.INI: opis mora biti tekst."));
                description = text.text();
            }
            break;
        }
    }

    const bool noPositions = flag(field(m_global, u"NO_R_POPDV"));
    const bool headerWithoutText = empty(field(doc, u"VK"));
    auto mark = [&](const ZuvRecord& line) {
        const QString account = s(field(line, u"KONTO"));
        bool matches = !accounts;
        if (accounts) {
            for (const QString& prefix : *accounts)
                matches = matches || account.startsWith(prefix);
        }
        line->set(QStringLiteral("POPDV_STAV"), noPositions || !matches ? QString() : position);
        if (matches && accounts && headerWithoutText && description)
            line->set(QStringLiteral("VK"), *description + u' ' + s(field(line, u"VK")));
    };
    for (const ZuvRecord& line : lines)
        mark(line);
    for (const ZuvRecord& line : documentEntries)
        mark(line);
}

} // namespace zuv
