#include "vat/engine/pdv_memory_data.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number.h"

#include <QRegularExpression>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string_view>

namespace zuv {

namespace {

const std::vector<ZuvRecord> kNoRows;

ZuvValue field(const ZuvRecordData& row, QStringView name)
{
    const ZuvValue* v = row.find(name);
    return v ? *v : ZuvValue();
}

// An item number's text form for its key: a whole number below kNumberTexts (an item's RBR,
// nearly always) as a text written once a thread for all items, any other as textOf writes it.
QString rbrText(const ZuvValue& v)
{
    constexpr std::int64_t kNumberTexts = 4096;
    if (v.isNumber() && v.number().fitsInt64() && v.number().decimals() == 0) {
        const std::int64_t whole = v.number().smallMantissa();
        if (whole >= 0 && whole < kNumberTexts) {
            // Written up to the largest number met: an order's items are numbered from 1.
            thread_local std::vector<QString> texts;
            while (texts.size() <= size_t(whole))
                texts.push_back(QString::number(texts.size()));
            return texts[size_t(whole)];
        }
    }
    return PdvLocalData::textOf(v);
}

// Value equality, at once for two texts in one buffer: an order's items mostly share their
// VNAL and NALOG strings.
bool sameKeyValue(const ZuvValue& a, const ZuvValue& b)
{
    // Two texts compare as ZuvValue's == does, here without the call: the items of an order hold
    // their own copies of its texts.
    if (a.isText() && b.isText())
        return pdvSameText(a.text(), b.text());
    return a == b;
}

} // namespace

// ---------------------------------------------------------------- PdvMemoryData

PdvMemoryData::PdvMemoryData(Tables tables, EmptyRecords emptyRecords)
    : PdvLocalData(std::move(tables), std::move(emptyRecords))
{}

PdvMemoryData::OrderKey PdvMemoryData::orderKey(const ZuvRecordData& row)
{
    return OrderKey{field(row, u"VNAL"), field(row, u"NALOG")};
}

PdvMemoryData::ItemKey PdvMemoryData::itemKey(const ZuvRecordData& row)
{
    const ZuvValue rbr = field(row, u"RBR");
    return ItemKey{field(row, u"VNAL"), field(row, u"NALOG"), rbr.isNil() ? QString() : rbrText(rbr)};
}

void PdvMemoryData::initialize()
{
    m_lastOrderKnown = false;
    m_lastOrderItems = nullptr;
    // Rows with the same fields share their names: each keeps only its values, and a field is
    // found by its place instead of by a search.
    for (auto table = m_tables.cbegin(); table != m_tables.cend(); ++table) {
        ZuvRecordShapes shapes;
        for (const ZuvRecord& row : table.value())
            shapes.share(*row);
        if (const ZuvRecord empty = m_emptyRecords.value(table.key()))
            shapes.share(*empty);
    }
    // The one shape of a table's rows, where they have one.
    auto commonShape = [](const std::vector<ZuvRecord>& rows) -> std::shared_ptr<const ZuvRecordShape> {
        if (rows.empty() || !rows.front()->shape())
            return nullptr;
        const ZuvRecordShape* first = rows.front()->shape();
        for (const ZuvRecord& row : rows) {
            if (row->shape() != first)
                return nullptr;
        }
        return rows.front()->sharedShape();
    };
    m_prefixIndex.reset();
    const auto headers = m_tables.constFind(QStringLiteral("F_NALOG"));
    m_headerShape = headers == m_tables.constEnd() ? nullptr : commonShape(*headers);
    for (const ZuvRecord& header : headers == m_tables.constEnd() ? kNoRows : *headers) {
        if (!m_headersByKey.emplace(orderKey(*header), header).second)
            throw ZuvError(QStringLiteral("Dupli ključ naloga u PDV radnoj kopiji"));
    }
    const auto glk = m_tables.constFind(QStringLiteral("GLK"));
    if (glk == m_tables.constEnd())
        return;
    // Each key field of an item read once, by its place in the item's shape.
    struct Reader
    {
        QStringView name;
        const ZuvRecordShape* shape = nullptr;
        int place = -1;
        ZuvValue operator()(const ZuvRecordData& row)
        {
            const ZuvRecordShape* s = row.shape();
            if (!s)
                return field(row, name);
            if (s != shape) {
                shape = s;
                place = s->indexOf(name);
            }
            return place < 0 ? ZuvValue() : row.fields()[size_t(place)].second;
        }
        // The field of the row read last, when it is a text equal to `text`, shares its buffer
        // from now on: the same value, compared with the header's by its address alone.
        void shareText(ZuvRecordData& row, const ZuvValue& text) const
        {
            if (place < 0 || row.shape() != shape || !text.isText())
                return;
            // A row that holds the very texts already (a working copy made again over the same
            // rows) is not written.
            ZuvValue& value = row.fields()[size_t(place)].second;
            if (value.isText() && value.text().constData() != text.text().constData() && pdvSameText(value.text(), text.text()))
                value = text;
        }
    };
    Reader vnal{u"VNAL"};
    Reader nalog{u"NALOG"};
    Reader rbr{u"RBR"};
    Reader brdok{u"BRDOK"};
    Reader vdRob{u"VD_ROB"};
    m_glkByKey.reserve(glk->size());
    m_glkByOrder.reserve(m_headersByKey.size());
    m_glkByOrderBrdok.reserve(glk->size());
    // The lists of the item before, for items of its order and document: the ledger holds an
    // order's items one after another (an element of the maps keeps its place as they grow).
    OrderItems* orderItems = nullptr;
    std::vector<ZuvRecord>* documentItems = nullptr;
    std::vector<ZuvRecord>* sameDocumentItems = nullptr;
    OrderKey lastOrder;
    ZuvValue lastDocument;
    std::vector<ZuvRecord>* kindItems = nullptr;
    ZuvValue lastKind;
    const HeaderEntry* orderHeader = nullptr;
    m_ledger = &*glk;
    m_itemShape = commonShape(*glk);
    m_itemHeaders.reserve(glk->size());
    // A new list has room for the few items an order or a document mostly has, instead of
    // growing item by item from one.
    constexpr size_t kOrderRoom = 8;
    constexpr size_t kDocumentRoom = 4;
    for (const ZuvRecord& item : *glk) {
        const OrderKey order{vnal(*item), nalog(*item)};
        ZuvValue number = rbr(*item);
        const auto place = std::uint32_t(m_itemHeaders.size());
        if (!m_glkByKey.emplace(ItemKey{order.vnal, order.nalog, number.isNil() ? QString() : rbrText(number)}, LedgerItem{item, place}).second)
            throw ZuvError(QStringLiteral("Dupla GLK stavka u PDV radnoj kopiji"));
        const ZuvValue document = brdok(*item);
        const bool sameOrder = orderItems && sameKeyValue(lastOrder.vnal, order.vnal) && sameKeyValue(lastOrder.nalog, order.nalog);
        if (!sameOrder) {
            orderItems = &m_glkByOrder[order];
            lastOrder = order;
            const auto found = m_headersByKey.find(order);
            orderHeader = found == m_headersByKey.end() ? nullptr : &*found;
            if (orderItems->rows.empty()) {
                orderItems->rows.reserve(kOrderRoom);
                orderItems->rbr.reserve(kOrderRoom);
            }
        }
        // An item's order key as its header holds it: a scan that reads the item's header
        // compares the keys at once.
        if (orderHeader) {
            vnal.shareText(*item, orderHeader->first.vnal);
            nalog.shareText(*item, orderHeader->first.nalog);
        }
        m_itemHeaders.push_back(orderHeader);
        orderItems->rows.push_back(item);
        orderItems->rbr.push_back(std::move(number));
        // The document's list of the item before serves the next item of the same document,
        // in its order or not.
        const bool sameDocument = sameDocumentItems && sameKeyValue(lastDocument, document);
        if (!sameOrder || !sameDocument) {
            documentItems = &m_glkByOrderBrdok[OrderFieldKey{order, document}];
            if (documentItems->empty())
                documentItems->reserve(kDocumentRoom);
        }
        documentItems->push_back(item);
        if (!sameDocument) {
            sameDocumentItems = &m_glkByBrdok[document];
            lastDocument = document;
            if (sameDocumentItems->empty())
                sameDocumentItems->reserve(kDocumentRoom);
        }
        sameDocumentItems->push_back(item);
        // Likewise the kind's list of the item before.
        ZuvValue kind = vdRob(*item);
        if (!kindItems || !sameKeyValue(lastKind, kind)) {
            kindItems = &m_glkByVdRob[kind];
            lastKind = std::move(kind);
        }
        kindItems->push_back(item);
    }
}

PdvMemoryData::Prepared PdvMemoryData::prepare(PdvSelection selection, bool fixedLiterals)
{
    Prepared p;
    p.selection = std::move(selection);
    p.ledger = p.selection.table == u"GLK";
    if (p.selection.joinHeaders && p.selection.condition)
        p.split = PdvHeaderSplit::of(*p.selection.condition);
    // The join's own equalities among the conditions after the header's: an item's VNAL or NALOG
    // equal to its header's.
    for (const PdvExpr* condition : p.split.rest) {
        bool joinKey = false;
        if (condition->kind == PdvExpr::Kind::Op && condition->op == PdvExpr::Op::Eq && condition->args.size() == 2
            && condition->args[0]->kind == PdvExpr::Kind::Field && condition->args[1]->kind == PdvExpr::Kind::Field) {
            const auto [left, leftHeader] = PdvExpr::fieldKey(condition->args[0]->name);
            const auto [right, rightHeader] = PdvExpr::fieldKey(condition->args[1]->name);
            joinKey = left == right && leftHeader != rightHeader && (left == u"VNAL" || left == u"NALOG");
        }
        p.joinKeys.push_back(joinKey);
    }
    if (p.selection.condition) {
        if (p.split.headerPart) {
            p.headerChain = PdvChain::ofAnd(*p.split.headerPart, fixedLiterals);
            p.restChain = PdvChain(p.split.rest, p.joinKeys, fixedLiterals);
        } else {
            p.wholeChain = PdvChain::ofAnd(*p.selection.condition, fixedLiterals);
        }
    }
    auto itemField = [&p](const QString& name) {
        if (std::find(p.itemFields.begin(), p.itemFields.end(), name) == p.itemFields.end())
            p.itemFields.push_back(name);
    };
    if (p.selection.joinHeaders) {
        itemField(QStringLiteral("VNAL"));
        itemField(QStringLiteral("NALOG"));
    }
    std::vector<const PdvExpr*> pending;
    if (p.selection.condition)
        pending.push_back(p.selection.condition.get());
    while (!pending.empty()) {
        const PdvExpr* node = pending.back();
        pending.pop_back();
        if (node->kind == PdvExpr::Kind::Field) {
            const auto [key, fromHeader] = PdvExpr::fieldKey(node->name);
            if (!fromHeader)
                itemField(key);
        }
        for (const auto& arg : node->args)
            pending.push_back(arg.get());
    }
    choose(p);
    return p;
}

PdvMemoryData::KeyPlaces PdvMemoryData::keyPlaces(const Prepared& p)
{
    KeyPlaces places;
    const QString& table = p.selection.table;
    places.glk = table == u"GLK";
    places.headers = table == u"F_NALOG";
    if ((!places.glk && !places.headers) || !p.selection.condition)
        return places;
    places.used = true;
    // The field = literal equalities of the AND chain at the top, in order (the right one wins on a
    // name, as PdvExpr::equalities() gives them).
    std::vector<std::pair<const QString*, const ZuvValue*>> equal;
    std::vector<const PdvExpr*> pending{p.selection.condition.get()};
    while (!pending.empty()) {
        const PdvExpr* node = pending.back();
        pending.pop_back();
        if (node->kind != PdvExpr::Kind::Op)
            continue;
        if (node->op == PdvExpr::Op::And) {
            pending.push_back(node->args[1].get());
            pending.push_back(node->args[0].get());
        } else if (node->op == PdvExpr::Op::Eq && node->args[0]->kind == PdvExpr::Kind::Field && node->args[1]->kind == PdvExpr::Kind::Lit) {
            equal.emplace_back(&node->args[0]->name, &node->args[1]->literal);
        }
    }
    // The key fields by name, qualified by the table first.
    static const QString kPlain[] = {QStringLiteral("VNAL"), QStringLiteral("NALOG"), QStringLiteral("BRDOK"), QStringLiteral("VD_ROB"),
                                     QStringLiteral("RBR")};
    static const QString kGlk[] = {QStringLiteral("GLK.VNAL"), QStringLiteral("GLK.NALOG"), QStringLiteral("GLK.BRDOK"),
                                   QStringLiteral("GLK.VD_ROB"), QStringLiteral("GLK.RBR")};
    static const QString kHeaders[] = {QStringLiteral("F_NALOG.VNAL"), QStringLiteral("F_NALOG.NALOG"), QStringLiteral("F_NALOG.BRDOK"),
                                       QStringLiteral("F_NALOG.VD_ROB"), QStringLiteral("F_NALOG.RBR")};
    for (int f = 0; f < KeyPlaces::kFields; ++f) {
        for (const auto& [name, literal] : equal) {
            if (*name == (places.glk ? kGlk[f] : kHeaders[f]))
                places.qualified[f] = literal;
            if (*name == kPlain[f])
                places.plain[f] = literal;
        }
    }
    return places;
}

void PdvMemoryData::choose(Prepared& p)
{
    choose(p, keyPlaces(p));
}

void PdvMemoryData::choose(Prepared& p, const KeyPlaces& places)
{
    // The keys are assigned in their places from the literals: no key is made and moved in.
    static const ZuvValue none;
    p.index = Prepared::Index::All;
    if (!places.used) {
        p.order.vnal = none;
        p.order.nalog = none;
        p.key = none;
        return;
    }
    enum Field { Vnal, Nalog, Brdok, VdRob, Rbr };
    auto key = [&](Field f) -> const ZuvValue& {
        const ZuvValue* qualified = places.qualified[f];
        if (qualified && !qualified->isNil())
            return *qualified;
        return places.plain[f] ? *places.plain[f] : none;
    };
    p.order.vnal = key(Vnal);
    p.order.nalog = key(Nalog);
    const bool orderKnown = !p.order.vnal.isNil() && !p.order.nalog.isNil();
    if (places.headers) {
        p.key = none;
        p.index = orderKnown ? Prepared::Index::Header : Prepared::Index::All;
    } else if (orderKnown && (p.key = key(Rbr)).isNumber()) {
        // An item of the order: a number only, since a text would compare with RBR otherwise.
        p.index = Prepared::Index::OrderRbr;
    } else if (orderKnown && !(p.key = key(Brdok)).isNil()) {
        p.index = Prepared::Index::OrderBrdok;
    } else if (orderKnown) {
        p.key = none;
        p.index = Prepared::Index::Order;
    } else if (p.key = key(Brdok); !p.key.isNil()) {
        p.index = Prepared::Index::Brdok;
    } else if (p.key = key(VdRob); !p.key.isNil()) {
        p.index = Prepared::Index::VdRob;
    }
}

const PdvMemoryData::OrderItems* PdvMemoryData::itemsOfOrder(const OrderKey& key) const
{
    // An order's items are mostly asked for one after another: the order asked for last is kept
    // (the map does not change after initialize()), its keys compared as the map compares them.
    if (m_lastOrderKnown && sameKeyValue(m_lastOrder.vnal, key.vnal) && sameKeyValue(m_lastOrder.nalog, key.nalog))
        return m_lastOrderItems;
    const auto it = m_glkByOrder.find(key);
    m_lastOrder = key;
    m_lastOrderItems = it == m_glkByOrder.end() ? nullptr : &it->second;
    m_lastOrderKnown = true;
    return m_lastOrderItems;
}

const std::vector<ZuvRecord>& PdvMemoryData::candidates(const Prepared& p, std::vector<ZuvRecord>& single) const
{
    auto from = [](const auto& index, const auto& k) -> const std::vector<ZuvRecord>& {
        const auto it = index.find(k);
        return it == index.end() ? kNoRows : it->second;
    };
    switch (p.index) {
    case Prepared::Index::All:
        break;
    case Prepared::Index::Order: {
        const OrderItems* items = itemsOfOrder(p.order);
        return items ? items->rows : kNoRows;
    }
    case Prepared::Index::OrderBrdok:
        return from(m_glkByOrderBrdok, OrderFieldKey{p.order, p.key});
    case Prepared::Index::OrderRbr:
        // The order's items whose number was the key (a number: equal values are one key).
        if (const OrderItems* found = itemsOfOrder(p.order)) {
            const OrderItems& items = *found;
            // Numbers of 64 bits at the same decimals are equal by their mantissas alone.
            const ZuvNumber& wanted = p.key.number();
            const bool small = wanted.fitsInt64();
            for (size_t i = 0; i < items.rows.size(); ++i) {
                const ZuvValue& rbr = items.rbr[i];
                const bool equal = small && rbr.isNumber() && rbr.number().fitsInt64() && rbr.number().decimals() == wanted.decimals()
                                       ? rbr.number().smallMantissa() == wanted.smallMantissa()
                                       : rbr == p.key;
                if (equal)
                    single.push_back(items.rows[i]);
            }
        }
        return single;
    case Prepared::Index::Brdok:
        return from(m_glkByBrdok, p.key);
    case Prepared::Index::VdRob:
        return from(m_glkByVdRob, p.key);
    case Prepared::Index::Header:
        if (const auto it = m_headersByKey.find(p.order); it != m_headersByKey.end())
            single.push_back(it->second);
        return single;
    }
    return *m_tables.constFind(p.selection.table);
}

ZuvSqlResult PdvMemoryData::executeSql(const QString& statement)
{
    return answer(statement, true);
}

std::vector<ZuvRecord> PdvMemoryData::select(const QString& table, const std::vector<ZuvCondition>& conditions,
                                             const QStringList& order)
{
    if (const Prepared* prepared = fromTemplate(table, conditions, order))
        return answer(*prepared, false).rows;
    return answer(statementOf(table, conditions, order), false).rows;
}

namespace {

// Whether an ASCII text holds ";" or "ORDER" in any case; nullopt for a text with another
// character, which is left to QString's own case folding.
std::optional<bool> asciiEndsCondition(const QString& text)
{
    const char16_t* at = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    static constexpr char16_t kOrder[] = u"ORDER";
    bool found = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = at[i];
        if (c >= 0x80)
            return std::nullopt;
        if (c == u';')
            found = true;
        if ((c | 0x20) == u'o' && !found && i + 5 <= size) {
            qsizetype k = 1;
            while (k < 5 && at[i + k] < 0x80 && char16_t(at[i + k] & ~0x20) == kOrder[k])
                ++k;
            found = k == 5;
        }
    }
    return found;
}

std::optional<std::pair<char, ZuvValue>> plainLiteralAsText(const ZuvValue& value);

// A literal the statement parser reads back as exactly this value, whatever text it has: a quoted
// text that cannot end the condition early (no ";", no "ORDER") or a number without a sign. Its
// kind, "T" or "N", is part of the statement's form; anything else is parsed with its statement.
std::optional<std::pair<char, ZuvValue>> plainLiteral(const ZuvValue& value)
{
    // A text is its own SQL value: only its characters are looked at.
    if (value.isText()) {
        const QString& text = value.text();
        const std::optional<bool> ends = asciiEndsCondition(text);
        if (ends ? *ends : text.contains(QLatin1Char(';')) || text.contains(QLatin1String("ORDER"), Qt::CaseInsensitive))
            return std::nullopt;
        return std::pair{'T', ZuvValue(text)};
    }
    if (value.isNumber()) {
        // A number held in 64 bits, not below zero, is the number its text without the trailing
        // zeros reads back as: that number, made at once.
        const ZuvNumber& number = value.number();
        constexpr std::int64_t kDirectMantissa = 100'000'000'000'000'000;
        constexpr int kDirectDecimals = 17;
        if (number.fitsInt64() && number.smallMantissa() >= 0 && number.smallMantissa() < kDirectMantissa
            && number.decimals() <= kDirectDecimals) {
            std::int64_t mantissa = number.smallMantissa();
            int decimals = number.decimals();
            while (decimals > 0 && mantissa % 10 == 0) {
                mantissa /= 10;
                --decimals;
            }
            return std::pair{'N', ZuvValue(ZuvNumber::fromInt(mantissa, decimals))};
        }
    }
    return plainLiteralAsText(value);
}

// plainLiteral by the value's SQL text, as the statement writes it.
std::optional<std::pair<char, ZuvValue>> plainLiteralAsText(const ZuvValue& value)
{
    const ZuvValue v = PdvLocalData::sqlValue(value);
    if (v.isNil())
        return std::nullopt;
    const QString text = PdvLocalData::textOf(v);
    if (value.isNumber() || v.isNumber()) {
        qsizetype i = 0;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80)
            ++i;
        if (i == 0)
            return std::nullopt;
        if (i < text.size()) {
            if (text[i] != u'.' || i + 1 == text.size())
                return std::nullopt;
            for (++i; i < text.size(); ++i) {
                if (!text[i].isDigit() || text[i].unicode() >= 0x80)
                    return std::nullopt;
            }
        }
        return std::pair{'N', ZuvValue(ZuvNumber::parse(text))};
    }
    if (text.contains(QLatin1Char(';')) || text.contains(QLatin1String("ORDER"), Qt::CaseInsensitive))
        return std::nullopt;
    return std::pair{'T', ZuvValue(text)};
}

void collectLiterals(PdvExpr& node, std::vector<PdvExpr*>& out)
{
    if (node.kind == PdvExpr::Kind::Lit)
        out.push_back(&node);
    for (const std::unique_ptr<PdvExpr>& arg : node.args)
        collectLiterals(*arg, out);
}

} // namespace

PdvMemoryData::RecentForm* PdvMemoryData::recentForm(const QString& table, const std::vector<ZuvCondition>& conditions,
                                                     const QStringList& order)
{
    // The texts are mostly the very strings of the form's first call: compared without a call.
    auto sameOrder = [&](const QStringList& kept) {
        if (kept.size() != order.size())
            return false;
        for (qsizetype i = 0; i < order.size(); ++i) {
            if (!pdvSameText(kept[i], order[i]))
                return false;
        }
        return true;
    };
    for (RecentForm& recent : m_recentForms) {
        if (recent.fields.size() != conditions.size() || !pdvSameText(recent.table, table) || !sameOrder(recent.order))
            continue;
        bool same = true;
        for (size_t i = 0; same && i < conditions.size(); ++i)
            same = pdvSameText(recent.fields[i], conditions[i].field);
        if (same)
            return &recent;
    }
    return nullptr;
}

const PdvMemoryData::Prepared* PdvMemoryData::fromTemplate(const QString& table, const std::vector<ZuvCondition>& conditions,
                                                           const QStringList& order)
{
    if (conditions.empty())
        return nullptr;
    // The table, the fields and the order of a form made before passed every check then: only the
    // values are looked at, and a value of another kind makes its form as the first call did.
    RecentForm* recent = recentForm(table, conditions, order);
    if (recent) {
        std::vector<ZuvValue>& values = m_values;
        values.clear();
        Template& t = *recent->found;
        // A text its literal holds already, in that very buffer, was read by plainLiteral when it
        // was put there (a text does not change while it is held): it stays as it is.
        constexpr size_t kKeptPlaces = 64;
        std::uint64_t kept = 0;
        auto isKept = [&kept](size_t i) { return i < kKeptPlaces && (kept >> i & 1) != 0; };
        bool sameKinds = true;
        for (size_t i = 0; sameKinds && i < conditions.size(); ++i) {
            const ZuvValue& given = conditions[i].value;
            const ZuvValue& held = t.literals[i]->literal;
            if (i < kKeptPlaces && recent->kinds[qsizetype(i)] == 'T' && given.isText() && held.isText() && !given.text().isEmpty()
                && held.text().constData() == given.text().constData() && held.text().size() == given.text().size()) {
                kept |= std::uint64_t(1) << i;
                values.emplace_back();
                continue;
            }
            std::optional<std::pair<char, ZuvValue>> literal = plainLiteral(given);
            if (!literal)
                return nullptr;
            sameKinds = literal->first == recent->kinds[qsizetype(i)];
            values.push_back(std::move(literal->second));
        }
        if (sameKinds) {
            for (size_t i = 0; i < values.size(); ++i) {
                if (!isKept(i))
                    t.literals[i]->literal = std::move(values[i]);
            }
            choose(t.prepared, t.places);
            return &t.prepared;
        }
    }
    // The checks and messages of statementOf, in its order; a table name that passed is not
    // matched again.
    if (!m_checkedTables.contains(table)) {
        identifier(table);
        m_checkedTables.insert(table);
    }
    // The form and the values are made in buffers kept from call to call.
    QString& form = m_form;
    form.resize(0);
    form.append(table);
    std::vector<ZuvValue>& values = m_values;
    values.clear();
    QByteArray kinds;
    for (const ZuvCondition& c : conditions) {
        auto known = m_conditionFields.constFind(c.field);
        if (known == m_conditionFields.constEnd()) {
            static const QRegularExpression pair(QStringLiteral("^([A-Za-z_][A-Za-z0-9_.]*)(>=|<=|<>|!=|=|>|<)?$"));
            const QRegularExpressionMatch m = pair.match(c.field);
            if (!m.hasMatch())
                throw ZuvError(QStringLiteral("PDV: nepodržan SQL uslov"));
            // A name the pattern accepts only before a last line break is left to statementOf.
            if (m.capturedEnd(0) != c.field.size())
                return nullptr;
            known = m_conditionFields.insert(c.field, {m.captured(1), m.capturedLength(2) > 0 ? m.captured(2) : QStringLiteral("=")});
        }
        std::optional<std::pair<char, ZuvValue>> literal = plainLiteral(c.value);
        if (!literal)
            return nullptr;
        form.append(QLatin1Char('|'));
        form.append(known->first);
        form.append(known->second);
        form.append(QLatin1Char(literal->first));
        kinds.append(literal->first);
        values.push_back(std::move(literal->second));
    }
    for (const QString& item : order) {
        if (item.contains(QLatin1Char(';')))
            return nullptr;
        form.append(QLatin1Char('#'));
        form.append(item);
    }

    auto found = m_templates.find(form);
    if (found == m_templates.end()) {
        // The first statement of this form is parsed as it is written; its literals are the
        // places later values go.
        auto made = std::make_shared<Template>();
        try {
            made->prepared = prepare(PdvSelection::parse(statementOf(table, conditions, order)));
        } catch (const ZuvCancelled&) {
            throw;
        } catch (const ZuvError&) {
            return nullptr;
        } catch (const ZuvNumberError&) {
            return nullptr;
        }
        if (!made->prepared.selection.condition)
            return nullptr;
        // The tree was made by this parse and is held by this template alone.
        collectLiterals(const_cast<PdvExpr&>(*made->prepared.selection.condition), made->literals);
        if (made->literals.size() != values.size())
            return nullptr;
        for (size_t i = 0; i < values.size(); ++i) {
            if (!(made->literals[i]->literal == values[i]) || made->literals[i]->literal.kind() != values[i].kind())
                return nullptr;
        }
        made->places = keyPlaces(made->prepared);
        found = m_templates.insert(form, std::move(made));
    }
    Template& t = **found;
    if (recent) {
        // The same fields with values of other kinds: the kinds of this call are kept instead.
        recent->kinds = kinds;
        recent->found = &t;
    } else {
        RecentForm made{table, {}, kinds, order, &t};
        for (const ZuvCondition& c : conditions)
            made.fields.push_back(c.field);
        constexpr size_t kRecentForms = 8;
        if (m_recentForms.size() < kRecentForms)
            m_recentForms.push_back(std::move(made));
        else
            m_recentForms[m_nextRecent++ % kRecentForms] = std::move(made);
    }
    for (size_t i = 0; i < values.size(); ++i)
        t.literals[i]->literal = std::move(values[i]);
    choose(t.prepared, t.places);
    return &t.prepared;
}

ZuvSqlResult PdvMemoryData::answer(const QString& statement, bool withDefaults)
{
    std::shared_ptr<const Prepared> prepared = m_selections.value(statement);
    if (!prepared) {
        try {
            prepared = std::make_shared<const Prepared>(prepare(PdvSelection::parse(statement), true));
        } catch (const ZuvCancelled&) {
            throw;
        } catch (const ZuvError& e) {
            throw e.retold(e.message() + QStringLiteral("; izbor: ") + statement);
        } catch (const ZuvNumberError& e) {
            throw ZuvError(e.message() + QStringLiteral("; izbor: ") + statement);
        }
        m_selections.insert(statement, prepared);
    }
    return answer(*prepared, withDefaults);
}

namespace {

// A field of the rows read by its place in their shape, worked out once a shape (the shape held,
// so that its address stays its own).
struct FieldAt
{
    explicit FieldAt(QString n)
        : name(std::move(n))
    {}
    // Read for every row a scan looks at: a row of the last shape is read here, the rest apart.
    const ZuvValue* operator()(const ZuvRecordData& row)
    {
        const ZuvRecordShape* s = row.shape();
        if (s && s == shape)
            return place < 0 ? nullptr : &row.fields()[size_t(place)].second;
        return other(row);
    }
    [[gnu::noinline]] const ZuvValue* other(const ZuvRecordData& row)
    {
        const ZuvRecordShape* s = row.shape();
        if (!s)
            return row.find(name);
        hold = row.sharedShape();
        shape = s;
        place = s->indexOf(name);
        return place < 0 ? nullptr : &row.fields()[size_t(place)].second;
    }
    QString name;
    const ZuvRecordShape* shape = nullptr;
    std::shared_ptr<const ZuvRecordShape> hold;
    int place = -1;
};

const ZuvValue kNil;

// A scan's rows lie scattered over the heap and the wait for them, not the tests, is most of its
// time: a row's record, then the values its statement reads and then their texts' buffers are
// asked for some rows ahead, each once the step before it has had time to arrive, so that the
// reads overlap the work on the rows before them. Rows of a shape only (their values are one
// array, the places of the names known once a shape); reading ahead changes nothing.
class RowsAhead
{
public:
    // The texts of the first `textsFrom` names are not asked for: the order key of an item of a
    // header shares its header's texts, at hand once a header.
    RowsAhead(const std::vector<QString>& names, size_t textsFrom)
        : m_names(names)
        , m_textsFrom(textsFrom)
    {}
    // Row `k` of `count`, the rows' own or, with `places`, those at the places given.
    void read(const std::vector<ZuvRecord>& rows, const std::uint32_t* places, size_t count, size_t k)
    {
        auto at = [&](size_t ahead) -> const ZuvRecord& { return rows[places ? places[k + ahead] : k + ahead]; };
        const size_t left = count - k;
        if (left > kRecordAhead)
            __builtin_prefetch(at(kRecordAhead).get());
        if (left > kValuesAhead) {
            if (const ZuvValue* values = valuesOf(*at(kValuesAhead))) {
                for (size_t n = 0; n < m_count; ++n)
                    __builtin_prefetch(values + m_places[n]);
            }
        }
        if (left > kTextsAhead) {
            if (const ZuvValue* values = valuesOf(*at(kTextsAhead))) {
                for (size_t n = m_texts; n < m_count; ++n) {
                    const ZuvValue& value = values[m_places[n]];
                    if (value.isText())
                        __builtin_prefetch(value.text().constData());
                }
            }
        }
    }

private:
    static constexpr size_t kRecordAhead = 16;
    static constexpr size_t kValuesAhead = 8;
    static constexpr size_t kTextsAhead = 4;
    static constexpr size_t kMostPlaces = 16;

    const ZuvValue* valuesOf(const ZuvRecordData& row)
    {
        const ZuvRecordShape* shape = row.shape();
        if (shape && shape == m_shape)
            return &row.fields()[0].second;
        return otherValues(row);
    }
    [[gnu::noinline]] const ZuvValue* otherValues(const ZuvRecordData& row)
    {
        const ZuvRecordShape* shape = row.shape();
        if (!shape || shape->size() == 0)
            return nullptr;
        m_hold = row.sharedShape();
        m_shape = shape;
        m_count = 0;
        m_texts = 0;
        for (size_t n = 0; n < m_names.size() && m_count < kMostPlaces; ++n) {
            if (const int place = shape->indexOf(m_names[n]); place >= 0) {
                m_places[m_count++] = place;
                if (n < m_textsFrom)
                    m_texts = m_count;
            }
        }
        return &row.fields()[0].second;
    }

    const std::vector<QString>& m_names;
    const size_t m_textsFrom;
    const ZuvRecordShape* m_shape = nullptr;
    std::shared_ptr<const ZuvRecordShape> m_hold;
    int m_places[kMostPlaces] = {};
    size_t m_count = 0;
    size_t m_texts = 0; // the places of the first names, whose texts are not asked for
};

} // namespace

struct PdvMemoryData::Places
{
    FieldAt vnal{QStringLiteral("VNAL")};
    FieldAt nalog{QStringLiteral("NALOG")};
    FieldAt rbr{QStringLiteral("RBR")};
    FieldAt dug{QStringLiteral("DUG")};
    // The keys of the ORDER BY lists used last, each list's fields found by their places from
    // sort to sort (a run sorts by a few lists, again and again).
    struct SortKeys
    {
        std::vector<PdvSelection::OrderItem> orderBy;
        std::vector<FieldAt> keys;
    };
    std::vector<SortKeys> sortKeys;
    size_t nextSortKeys = 0;
    // The buffers of a sort, kept from sort to sort.
    std::vector<const ZuvValue*> sortValues;
    std::vector<std::uint32_t> sortOrder;
    std::vector<ZuvRecord> sortedRows;
    // The candidates of a statement by a header's key or an item's number, kept from answer to
    // answer.
    std::vector<ZuvRecord> single;
    // The ledger places a scan by prefixes reads, kept likewise.
    std::vector<std::uint32_t> visit;

    std::vector<FieldAt>& keysOf(const std::vector<PdvSelection::OrderItem>& orderBy)
    {
        for (SortKeys& known : sortKeys) {
            if (known.orderBy == orderBy)
                return known.keys;
        }
        SortKeys made{orderBy, {}};
        for (const PdvSelection::OrderItem& item : orderBy)
            made.keys.emplace_back(item.field.mid(item.field.lastIndexOf(QLatin1Char('.')) + 1));
        constexpr size_t kLists = 8;
        if (sortKeys.size() < kLists)
            return sortKeys.emplace_back(std::move(made)).keys;
        SortKeys& replaced = sortKeys[nextSortKeys++ % kLists];
        replaced = std::move(made);
        return replaced.keys;
    }
};

// The ledger's rows by the text of one field. The run writes the ledger only through the callers
// of updateGlk, which confirm every row written: a row whose field or shape is no longer what the
// index was made from lets the index go, and the next scan makes it again.
struct PdvMemoryData::PrefixIndex
{
    QString field;
    // The distinct ASCII texts in upper case, ascending, each with its ledger places, ascending.
    std::vector<std::pair<QString, std::vector<std::uint32_t>>> keys;
    std::vector<std::uint32_t> others; // the places whose field is no ASCII text, ascending
    std::vector<std::int32_t> keyAt;   // by ledger place: its key's place in keys, -1 for the others

    // The field's text in ASCII upper case; nullopt for a missing field or a value that is no
    // ASCII text.
    static std::optional<QString> keyOf(const ZuvValue* value)
    {
        if (!value || !value->isText())
            return std::nullopt;
        const QString& text = value->text();
        bool lower = false;
        for (QChar c : text) {
            if (c.unicode() >= 0x80)
                return std::nullopt;
            lower = lower || (c >= u'a' && c <= u'z');
        }
        if (!lower)
            return text;
        QString upper = text;
        for (QChar& c : upper) {
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - 32);
        }
        return upper;
    }

    // Whether the row at `place`, just written, still has the shape and the key the index holds.
    bool holds(const ZuvRecordData& row, std::uint32_t place, const ZuvRecordShape* shape) const
    {
        if (row.shape() != shape || place >= keyAt.size())
            return false;
        const std::int32_t at = keyAt[place];
        const std::optional<QString> key = keyOf(row.find(field));
        return at < 0 ? !key : key && *key == keys[size_t(at)].first;
    }
};

std::optional<PdvChain::Prefixes> PdvMemoryData::prefixesToReadBy(const Prepared& p) const
{
    if (!p.selection.condition || p.selection.table != u"GLK" || !m_itemShape)
        return std::nullopt;
    const bool join = p.selection.joinHeaders;
    if (join && !m_headerShape)
        return std::nullopt;
    const PdvChain& chain = p.split.headerPart ? p.restChain : p.wholeChain;
    std::optional<PdvChain::Prefixes> prefixes = chain.firstPrefixes();
    if (!prefixes)
        return std::nullopt;
    // Nothing read before the prefixes can fail: no function, and every field there in every row.
    const ZuvRecordShape& items = *m_itemShape;
    auto quiet = [&](const PdvExpr& node) {
        std::vector<const PdvExpr*> pending{&node};
        while (!pending.empty()) {
            const PdvExpr* at = pending.back();
            pending.pop_back();
            if (at->kind == PdvExpr::Kind::Call)
                return false;
            if (at->kind == PdvExpr::Kind::Field) {
                const auto [key, fromHeader] = PdvExpr::fieldKey(at->name);
                if (fromHeader ? !join || m_headerShape->indexOf(key) < 0 : items.indexOf(key) < 0)
                    return false;
            }
            for (const auto& arg : at->args)
                pending.push_back(arg.get());
        }
        return true;
    };
    if (!quiet(*prefixes->field) || PdvExpr::fieldKey(prefixes->field->name).second)
        return std::nullopt;
    if (p.split.headerPart && !quiet(*p.split.headerPart))
        return std::nullopt;
    for (size_t i = 0; i < prefixes->step; ++i) {
        if (!quiet(chain.condition(i)))
            return std::nullopt;
    }
    return prefixes;
}

void PdvMemoryData::prefixRows(const PdvChain::Prefixes& prefixes, std::vector<std::uint32_t>& visit)
{
    const QString field = PdvExpr::fieldKey(prefixes.field->name).first;
    if (!m_prefixIndex || m_prefixIndex->field != field || m_prefixIndex->keyAt.size() != m_ledger->size()) {
        // The rows gathered by their keys, which are few beside the rows (a firm's accounts), and
        // only the keys sorted.
        auto index = std::make_unique<PrefixIndex>();
        index->field = field;
        const std::vector<ZuvRecord>& ledger = *m_ledger;
        const auto count = std::uint32_t(ledger.size());
        QHash<QString, std::int32_t> known;
        std::vector<std::pair<QString, std::vector<std::uint32_t>>> found;
        index->keyAt.assign(count, -1);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::optional<QString> key = PrefixIndex::keyOf(std::as_const(*ledger[i]).find(field));
            if (!key) {
                index->others.push_back(i);
                continue;
            }
            auto it = known.find(*key);
            if (it == known.end()) {
                it = known.insert(*key, std::int32_t(found.size()));
                found.emplace_back(std::move(*key), std::vector<std::uint32_t>());
            }
            found[size_t(*it)].second.push_back(i);
            index->keyAt[i] = *it;
        }
        std::vector<std::int32_t> order(found.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = std::int32_t(k);
        std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
            return QStringView(found[size_t(a)].first).compare(QStringView(found[size_t(b)].first)) < 0;
        });
        std::vector<std::int32_t> rank(found.size());
        index->keys.reserve(found.size());
        for (size_t k = 0; k < order.size(); ++k) {
            rank[size_t(order[k])] = std::int32_t(k);
            index->keys.push_back(std::move(found[size_t(order[k])]));
        }
        for (std::int32_t& at : index->keyAt) {
            if (at >= 0)
                at = rank[size_t(at)];
        }
        m_prefixIndex = std::move(index);
    }
    const PrefixIndex& index = *m_prefixIndex;
    visit.clear();
    size_t lists = 0;
    for (const QString& start : prefixes.starts) {
        auto it = std::lower_bound(index.keys.begin(), index.keys.end(), start,
                                   [](const auto& key, const QString& s) { return QStringView(key.first).compare(QStringView(s)) < 0; });
        for (; it != index.keys.end() && it->first.startsWith(start); ++it, ++lists)
            visit.insert(visit.end(), it->second.begin(), it->second.end());
    }
    if (!index.others.empty()) {
        visit.insert(visit.end(), index.others.begin(), index.others.end());
        ++lists;
    }
    // One key's places are in order already; a place may come twice from prefixes that overlap.
    if (lists > 1) {
        std::sort(visit.begin(), visit.end());
        visit.erase(std::unique(visit.begin(), visit.end()), visit.end());
    }
}

PdvMemoryData::~PdvMemoryData() = default;

ZuvSqlResult PdvMemoryData::answer(const Prepared& prepared, bool withDefaults)
{
    const PdvSelection* selection = &prepared.selection;
    if (!prepared.tableFound) {
        if (!m_tables.contains(selection->table))
            throw ZuvError(QStringLiteral("PDV: tabela nije preuzeta ") + selection->table);
        prepared.tableFound = true;
    }

    if (!m_places)
        m_places = std::make_unique<Places>();
    // The list of a header or of an item by its number is the one kept from the answer before:
    // taken here, so that an answer within this one makes its own.
    std::vector<ZuvRecord> single = std::exchange(m_places->single, {});
    const std::vector<ZuvRecord>& rows = candidates(prepared, single);
    ++m_selectionCount;
    ZuvSqlResult result;
    // select() reads the rows alone.
    if (withDefaults)
        result.table = selection->table;
    // Room for the few rows a keyed selection mostly gives, not for every row a scan reads.
    result.rows.reserve(std::min<size_t>(rows.size(), 16));
    // The leading conditions on the header alone are read once a header: the value is kept for
    // the last header (an order's items follow one another).
    const PdvHeaderSplit& split = prepared.split;
    const ZuvRecordData* lastHeader = nullptr;
    PdvTruth lastHeaderPart = PdvTruth::Null;
    FieldAt& vnalAt = m_places->vnal;
    FieldAt& nalogAt = m_places->nalog;
    // The entry of the last order key whose header was found, and the last key without one.
    const HeaderEntry* lastEntry = nullptr;
    std::optional<OrderKey> missingKey;
    const bool ledgerPlaces = selection->joinHeaders && &rows == m_ledger && m_itemHeaders.size() == rows.size();
    auto keysOf = [](const HeaderEntry* entry, const ZuvValue& v, const ZuvValue& n) {
        return entry && sameKeyValue(entry->first.vnal, v) && sameKeyValue(entry->first.nalog, n);
    };
    prepared.headerChain.forgetHeaders();
    prepared.restChain.forgetHeaders();
    prepared.wholeChain.forgetHeaders();
    // A scan of the whole ledger whose condition wants an account of a list reads only the rows
    // of those accounts (and those of no ASCII account, which the condition reads itself).
    // The places are the answer's own while it runs (the kept buffer taken, as `single` is): a
    // row check may run an answer within this one.
    std::vector<std::uint32_t> visit;
    bool byPrefix = false;
    if (&rows == m_ledger && prepared.ledger) {
        if (!prepared.prefixesKnown) {
            prepared.prefixes = prefixesToReadBy(prepared);
            prepared.prefixesKnown = true;
        }
        if (prepared.prefixes && m_itemShape) {
            visit = std::exchange(m_places->visit, {});
            prefixRows(*prepared.prefixes, visit);
            byPrefix = true;
        }
    }
    const std::uint32_t* places = byPrefix ? visit.data() : nullptr;
    const size_t count = byPrefix ? visit.size() : rows.size();
    // Only a scan reads ahead: the few rows of a key are at hand.
    const bool scan = count > 32 && !prepared.itemFields.empty();
    // The item's order key shares its header's texts only for the ledger's own rows.
    RowsAhead ahead(prepared.itemFields, ledgerPlaces ? 2 : 0);
    for (size_t k = 0; k < count; ++k) {
        const size_t i = places ? places[k] : k;
        const ZuvRecord& row = rows[i];
        if (scan)
            ahead.read(rows, places, count, k);
        if ((++m_rowsExamined & 255) == 0 && m_rowCheck)
            m_rowCheck();
        const ZuvRecordData* header = nullptr;
        // The item's order key as texts: the header was found by those very values, so that
        // GLK.VNAL = N.VNAL and GLK.NALOG = N.NALOG hold without being read.
        bool textKeys = false;
        if (selection->joinHeaders) {
            const ZuvValue* vnal = vnalAt(*row);
            const ZuvValue* nalog = nalogAt(*row);
            const ZuvValue& v = vnal ? *vnal : kNil;
            const ZuvValue& n = nalog ? *nalog : kNil;
            // Keys equal to an entry's are the ones the map finds that entry by.
            if (!keysOf(lastEntry, v, n)) {
                if (missingKey && sameKeyValue(missingKey->vnal, v) && sameKeyValue(missingKey->nalog, n))
                    continue;
                const HeaderEntry* entry = ledgerPlaces ? m_itemHeaders[i] : nullptr;
                if (!keysOf(entry, v, n)) {
                    const auto it = m_headersByKey.find(OrderKey{v, n});
                    entry = it == m_headersByKey.end() ? nullptr : &*it;
                }
                lastEntry = entry;
                if (!entry) {
                    missingKey = OrderKey{v, n};
                    continue;
                }
                missingKey.reset();
            }
            header = lastEntry->second.get();
            textKeys = v.isText() && n.isText();
        }
        if (split.headerPart) {
            if (header != lastHeader) {
                // The header part reads the header alone and fails alike every time: read again
                // for a header met before, without a map.
                lastHeaderPart = prepared.headerChain.all(*row, header);
                lastHeader = header;
            }
            if (prepared.restChain.after(lastHeaderPart, *row, header, textKeys) != PdvTruth::True)
                continue;
        } else if (selection->condition && prepared.wholeChain.all(*row, header) != PdvTruth::True) {
            continue;
        }
        result.rows.push_back(row);
    }
    single.clear();
    m_places->single = std::move(single);
    if (byPrefix)
        m_places->visit = std::move(visit);
    if (!selection->orderBy.empty())
        sortRows(result.rows, selection->orderBy);
    if (m_keepNext) {
        m_keepNext = false;
        if (prepared.ledger) {
            FieldAt& rbrAt = m_places->rbr;
            FieldAt& dugAt = m_places->dug;
            // A shape that has the four has them in every row of it: each shape is read once
            // (the rows are held meanwhile, and their shapes with them).
            const ZuvRecordShape* holdsAll = nullptr;
            const bool ledgerRows = std::all_of(result.rows.begin(), result.rows.end(), [&](const ZuvRecord& r) {
                const ZuvRecordShape* shape = r->shape();
                if (shape && shape == holdsAll)
                    return true;
                if (!vnalAt(*r) || !nalogAt(*r) || !rbrAt(*r) || !dugAt(*r))
                    return false;
                holdsAll = shape;
                return true;
            });
            if (ledgerRows)
                m_kept = std::exchange(result.rows, {});
        }
    }
    if (withDefaults)
        result.defaults = copyOf(m_emptyRecords.value(selection->table));
    return result;
}

namespace {

// Up to this many rows are sorted by sortFew.
constexpr size_t kFewRows = 16;

// A stable sort of a few places: each put in place one by one, in the order a stable sort gives
// them, without its buffer.
template <class Before>
void sortFew(std::vector<std::uint32_t>::iterator begin, std::vector<std::uint32_t>::iterator end, const Before& before)
{
    for (auto i = begin + (begin == end ? 0 : 1); i < end; ++i) {
        const std::uint32_t moved = *i;
        auto place = i;
        while (place > begin && before(moved, *(place - 1))) {
            *place = *(place - 1);
            --place;
        }
        *place = moved;
    }
}

// The stable sort of `order` (0, 1, 2 ... on entry) by keys 0 to width - 1, made by the runs of
// rows with one first key (an order's items lie one after another, sharing its texts): the runs
// sorted by that key, the rows of each first key then by the other keys, each part stably. The
// rows of one first key are those of its runs in their order, so that this is the order the
// whole stable sort gives. False, with `order` untouched, where the runs are too many to gain.
template <class Compare>
bool sortByRuns(std::vector<std::uint32_t>& order, size_t width, const Compare& compare)
{
    const auto count = std::uint32_t(order.size());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs; // first row, past the last
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i == 0 || compare(i - 1, i, 0) != 0) {
            if (runs.size() * 2 >= count)
                return false;
            runs.emplace_back(i, i + 1);
        } else {
            runs.back().second = i + 1;
        }
    }
    std::stable_sort(runs.begin(), runs.end(), [&](const auto& a, const auto& b) { return compare(a.first, b.first, 0) < 0; });
    auto restBefore = [&](std::uint32_t a, std::uint32_t b) {
        for (size_t k = 1; k < width; ++k) {
            if (const int c = compare(a, b, k); c != 0)
                return c < 0;
        }
        return false;
    };
    size_t at = 0;
    for (size_t r = 0; r < runs.size();) {
        const size_t from = at;
        size_t next = r;
        do {
            for (std::uint32_t i = runs[next].first; i < runs[next].second; ++i)
                order[at++] = i;
            ++next;
        } while (next < runs.size() && compare(runs[r].first, runs[next].first, 0) == 0);
        r = next;
        if (width < 2 || at - from < 2)
            continue;
        const auto begin = order.begin() + std::ptrdiff_t(from);
        const auto end = order.begin() + std::ptrdiff_t(at);
        if (at - from > kFewRows)
            std::stable_sort(begin, end, restBefore);
        else
            sortFew(begin, end, restBefore);
    }
    return true;
}

} // namespace

void PdvMemoryData::sortRows(std::vector<ZuvRecord>& rows, const std::vector<PdvSelection::OrderItem>& orderBy)
{
    // No comparison to make: a key's value is read only to compare it with another row's.
    if (rows.size() < 2)
        return;
    if (!m_places)
        m_places = std::make_unique<Places>();
    std::vector<FieldAt>& keys = m_places->keysOf(orderBy);
    // Each row's keys found once; the rows are sorted by their places, with the comparisons a
    // sort of the rows themselves would make.
    const size_t width = keys.size();
    const size_t count = rows.size();
    std::vector<const ZuvValue*>& values = m_places->sortValues;
    values.resize(count * width);
    for (size_t i = 0; i < count; ++i) {
        for (size_t k = 0; k < width; ++k)
            values[i * width + k] = keys[k](*rows[i]);
    }
    auto key = [&](std::uint32_t i, size_t k) -> const ZuvValue& {
        const ZuvValue* v = values[i * width + k];
        return v ? *v : kNil;
    };
    auto before = [&](std::uint32_t a, std::uint32_t b) {
        for (size_t k = 0; k < width; ++k) {
            const int c = pdvCompare(key(a, k), key(b, k));
            if (c != 0)
                return orderBy[k].descending ? c > 0 : c < 0;
        }
        return false;
    };
    // Rows already in order (the ledger's own order, mostly) stay as they are, as the stable sort
    // leaves them; only where no comparison of the sort can fail: each key's values all texts or
    // all numbers, beside NULLs. Such keys compare as pdvCompare has them, without its dispatch:
    // NULL first, numbers by value, texts by code units.
    constexpr size_t kTypedKeys = 8;
    bool numberKey[kTypedKeys] = {};
    bool comparable = true;
    for (size_t k = 0; k < width && comparable; ++k) {
        bool texts = false;
        bool numbers = false;
        for (size_t i = 0; i < count; ++i) {
            const ZuvValue* v = values[i * width + k];
            if (!v || v->isNil())
                continue;
            texts = texts || v->isText();
            numbers = numbers || v->isNumber();
            if ((!v->isText() && !v->isNumber()) || (texts && numbers)) {
                comparable = false;
                break;
            }
        }
        if (k < kTypedKeys)
            numberKey[k] = numbers;
    }
    // Key k of two rows, below zero where a comes first.
    auto typedCompare = [&](std::uint32_t a, std::uint32_t b, size_t k) {
        const ZuvValue* x = values[a * width + k];
        const ZuvValue* y = values[b * width + k];
        const bool xNull = !x || x->isNil();
        const bool yNull = !y || y->isNil();
        int c = 0;
        if (xNull || yNull)
            c = xNull == yNull ? 0 : (xNull ? -1 : 1);
        else if (numberKey[k])
            c = x->number().compareTo(y->number());
        else if (x->text().constData() != y->text().constData() || x->text().size() != y->text().size())
            c = std::u16string_view(reinterpret_cast<const char16_t*>(x->text().constData()), size_t(x->text().size()))
                    .compare(std::u16string_view(reinterpret_cast<const char16_t*>(y->text().constData()), size_t(y->text().size())));
        return orderBy[k].descending ? -c : c;
    };
    auto typedBefore = [&](std::uint32_t a, std::uint32_t b) {
        for (size_t k = 0; k < width; ++k) {
            if (const int c = typedCompare(a, b, k); c != 0)
                return c < 0;
        }
        return false;
    };
    std::vector<std::uint32_t>& order = m_places->sortOrder;
    order.resize(count);
    std::iota(order.begin(), order.end(), std::uint32_t(0));
    if (comparable && width <= kTypedKeys) {
        if (std::is_sorted(order.begin(), order.end(), typedBefore))
            return;
        // No comparison fails here: the few rows of a key are sorted without a buffer.
        if (count <= kFewRows) {
            sortFew(order.begin(), order.end(), typedBefore);
        } else if (!sortByRuns(order, width, typedCompare)) {
            std::stable_sort(order.begin(), order.end(), typedBefore);
        }
    } else if (comparable && std::is_sorted(order.begin(), order.end(), before)) {
        return;
    } else {
        std::stable_sort(order.begin(), order.end(), before);
    }
    // The rows in their new order go to the buffer kept from the last sort, which keeps these
    // rows' old buffer for the next.
    std::vector<ZuvRecord>& sorted = m_places->sortedRows;
    sorted.clear();
    sorted.reserve(count);
    for (const std::uint32_t i : order)
        sorted.push_back(std::move(rows[i]));
    rows.swap(sorted);
    sorted.clear();
}

void PdvMemoryData::updateGlk(const ZuvRecord& row) const
{
    // The key's fields are read through the answers' places, where those are at hand: the same
    // values itemKey finds by their names.
    auto keyOf = [this](const ZuvRecordData& r) {
        if (!m_places)
            return itemKey(r);
        const ZuvValue* vnal = m_places->vnal(r);
        const ZuvValue* nalog = m_places->nalog(r);
        const ZuvValue* rbr = m_places->rbr(r);
        return ItemKey{vnal ? *vnal : kNil, nalog ? *nalog : kNil, !rbr || rbr->isNil() ? QString() : rbrText(*rbr)};
    };
    const auto it = row ? m_glkByKey.find(keyOf(*row)) : m_glkByKey.end();
    if (it == m_glkByKey.end() || it->second.row != row)
        throw ZuvError(QStringLiteral("GLK izmena nije deo originalne PDV radne kopije"));
    // A row of another shape now may lack a field a condition reads: no scan leaves rows out any more.
    if (m_itemShape && row->shape() != m_itemShape.get())
        m_itemShape.reset();
    if (m_prefixIndex && !m_prefixIndex->holds(*row, it->second.place, m_itemShape.get()))
        m_prefixIndex.reset();
}

} // namespace zuv
