#include "legacy/data/zuv_dbf.h"

#include "legacy/data/zuv_dbf_internal.h"
#include "legacy/data/zuv_dbf_rows.h"
#include "legacy/interpreter/zuv_error.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <utility>

// The driver itself: its tables by alias, opening, selecting and closing them, and the statements
// and functions it gives the runtime; its parts do the changes, the keys and walks, and the writes.

namespace zuv {

using dbf_detail::dbfError;

namespace {

constexpr int kMaxFields = 255;

// The pairs of DBF_REPL, DBF_ADDREC and _REPL: one {field, value} or an array of them.
const ZuvList& pairList(const ZuvValue& pairs, ZuvList& single)
{
    if (pairs.isArray() && !pairs.array()->items.empty() && pairs.array()->items[0].isText()) {
        single = {pairs};
        return single;
    }
    if (!pairs.isArray())
        throw dbfError("DBF: očekivan par polje/vrednost");
    return pairs.array()->items;
}

} // namespace

ZuvDbf::ZuvDbf(ZuvRuntime& runtime, QString folder)
    : m_rt(runtime)
    , m_folder(std::move(folder))
    , m_ordering(runtime)
    , m_writer(runtime, m_folder, beforeReplace, afterWritePart)
{
    m_nextHook = m_rt.statementHook;
    m_rt.statementHook = [this](const QString& keyword, const QString& rest) { return statement(keyword, rest); };
    installFunctions();
}

ZuvDbf::~ZuvDbf()
{
    // The owner closes (and writes) its tables; what is left open here only gives up its lock.
    for (auto& [alias, meta] : m_tables)
        releaseLock(*meta);
    m_rt.statementHook = m_nextHook;
    for (auto it = m_replaced.begin(); it != m_replaced.end(); ++it)
        m_rt.registerFunction(it.key(), it.value());
    for (const char* name : {"DBSEEK", "FOUND", "ORDSETFOCUS", "DBSETORDER", "DBCOMMIT"}) {
        if (!m_replaced.contains(QString::fromLatin1(name)))
            m_rt.unregisterFunction(QString::fromLatin1(name));
    }
}

ZuvDbf::Meta* ZuvDbf::table(const QString& alias)
{
    // Texts equal in any case have as many units: the length and the exact text are tried first,
    // the very string the table is held by before its units. Aliases are unique in any case (open
    // refuses another), so a table asked for by its own name is found without comparing the
    // others' names case-blind.
    for (auto& [name, meta] : m_tables) {
        if (name.size() == alias.size() && (name.constData() == alias.constData() || name == alias))
            return meta.get();
    }
    for (auto& [name, meta] : m_tables) {
        if (name.size() == alias.size() && name.compare(alias, Qt::CaseInsensitive) == 0)
            return meta.get();
    }
    return nullptr;
}

ZuvDbf::Meta& ZuvDbf::selectedMeta()
{
    Meta* meta = selected ? table(*selected) : nullptr;
    if (meta == nullptr)
        throw dbfError("DBF: nije izabrana tabela");
    return *meta;
}

ZuvDbf::Meta* ZuvDbf::runtimeSelectedMeta(ZuvArea** selectedArea)
{
    // Called for every DBSKIP and DBSEEK: the runtime's aliases are upper case already.
    const auto& alias = m_rt.selectedAlias();
    if (!alias)
        return nullptr;
    for (auto& [name, meta] : m_tables) {
        // The area must still be the one opened for the table (not a later area of that name).
        // Mostly the runtime holds the very name the table was selected by.
        if (name.size() == alias->size() && (name.constData() == alias->constData() || name == *alias)) {
            ZuvArea& area = m_rt.area();
            if (&area != meta->area)
                return nullptr;
            if (selectedArea != nullptr)
                *selectedArea = &area;
            return meta.get();
        }
    }
    return nullptr;
}

void ZuvDbf::releaseLock(Meta& meta)
{
    ZuvDbfFolder::unlock(meta.lock);
}

QString ZuvDbf::checkedFile(const QString& relativePath)
{
    return m_folder.checkedFile(relativePath);
}

void ZuvDbf::open(const ZuvValue& nameOrParameters)
{
    ZuvList params;
    if (nameOrParameters.isArray())
        params = nameOrParameters.array()->items;
    else
        params = {nameOrParameters, false};
    if (params.empty() || params.size() > 7)
        throw dbfError("DBF_OPEN: do 7 parametara");
    params.resize(7);
    if (!params[6].isNil() && !(params[6].isLogical() && !params[6].logical()))
        throw dbfError("DBF: deljeni upis nije podržan");
    if (!params[0].isText())
        throw ZuvError::argument(QStringLiteral("DBF_OPEN: očekivan naziv tabele"));
    const QString givenName = params[0].text();
    QString name = givenName;
    name.replace(u'\\', u'/');
    if (name.startsWith(u'/') || name.split(u'/').contains(QStringLiteral("..")) || name.contains(u':'))
        throw dbfError("DBF: očekivana relativna putanja");
    const bool isFile = name.endsWith(QLatin1StringView(".dbf"), Qt::CaseInsensitive);
    const bool create = params[1].isNil() || zuvTruth(params[1]);

    QString lastPart = name.section(u'/', -1);
    if (isFile)
        lastPart.chop(4);
    const QString alias = (params[5].isNil() ? lastPart : zuvDisplayText(params[5])).toUpper();
    static const QRegularExpression aliasRule(QStringLiteral("^[A-Z_]\\w*$"));
    if (!aliasRule.match(alias).hasMatch() || m_rt.hasArea(alias) || table(alias) != nullptr)
        throw dbfError("DBF: neispravan ili zauzet alias");

    auto meta = std::make_unique<Meta>();
    // Never 0, which a change site that has seen no table holds.
    static std::atomic<std::uint64_t> serials{0};
    meta->serial = ++serials;
    meta->alias = alias;
    meta->name = name.toUpper();
    if (isFile) {
        meta->file = checkedFile(name);
        meta->lock = m_folder.lock(meta->file);
    }

    const std::optional<QString> before = m_rt.selectedAlias();
    bool recorded = false;
    try {
        std::vector<ZuvRecord> rows;
        bool virtualRows = false;
        if (create) {
            if (!params[2].isArray())
                throw dbfError("DBF: neispravna struktura");
            QSet<QString> names;
            for (const ZuvValue& f : params[2].array()->items) {
                meta->fields.append(ZuvField::from(f));
                names.insert(meta->fields.back().name());
            }
            if (meta->fields.isEmpty() || meta->fields.size() > kMaxFields || names.size() != meta->fields.size())
                throw dbfError("DBF: neispravna struktura");
        } else if (!isFile) {
            const auto it = virtualTables.constFind(meta->name);
            if (it == virtualTables.constEnd())
                throw ZuvError(QStringLiteral("Virtuelna tabela ne postoji: ") + givenName);
            meta->fields = it->fields;
            for (const ZuvRecord& r : it->rows)
                rows.push_back(zuvNewRecord(r->fields()));
            virtualRows = true;
        } else {
            // Page by page: the file itself is never held whole, and its rows are read on use.
            auto file = std::make_unique<ZuvDbfPagedFile>(meta->file);
            meta->fields = file->layout().fields;
            const qint64 count = file->layout().count;
            meta->source = std::make_shared<ZuvDbfRows>(meta->fields, std::move(file), QFileInfo(meta->file).absolutePath());
            meta->source->checkFile();
            meta->storedCount = count;
        }
        if (create && isFile)
            meta->source = std::make_shared<ZuvDbfRows>(meta->fields, nullptr, QFileInfo(meta->file).absolutePath());
        meta->changed = create;

        std::vector<ZuvRecordData::Field> defaults;
        meta->lastText.resize(size_t(meta->fields.size()));
        meta->lastNumber.resize(size_t(meta->fields.size()));
        meta->lastValueRepeats.resize(size_t(meta->fields.size()));
        qsizetype offset = 1;
        for (const ZuvField& f : std::as_const(meta->fields)) {
            meta->emptyValues.push_back(f.empty());
            defaults.emplace_back(f.name(), meta->emptyValues.back());
            if (f.isNumeric() && f.decimals() > 0 && meta->slotOffsets.size() < 64)
                meta->decimalColumns |= std::uint64_t(1) << meta->slotOffsets.size();
            meta->slotOffsets.push_back(offset);
            offset += f.length();
        }
        meta->appendsRecords = meta->source && meta->fields.size() <= 64;
        meta->replacesRecords = meta->appendsRecords;
        meta->record = QByteArray(offset, ' ');
        meta->lastSlots = QByteArray(offset, ' ');
        meta->lastSlotText.resize(size_t(meta->fields.size()));
        meta->lastSlotRepeats.resize(size_t(meta->fields.size()));
        m_rt.openArea(alias, {}, zuvNewRecord(std::move(defaults)));
        // The rows are this driver's own fresh records with upper-case names: no second copy.
        ZuvArea& area = m_rt.area(ZuvValue(alias));
        meta->area = &area;
        area.rows = std::move(rows);
        if (virtualRows) {
            // A virtual table's rows and the empty record past them share their names, so a name
            // read while the table is selected is told from a field once per shape, not by a search
            // through each row's fields.
            ZuvRecordShapes shapes;
            for (size_t i = 0; i < area.rows.size(); ++i)
                shapes.share(*area.rows[i]);
            if (area.defaults)
                shapes.share(*area.defaults);
        }
        if (meta->source) {
            // A row of the file is made when it is first used.
            area.rows.setSource(meta->source);
            area.rows.appendUnmade(size_t(meta->storedCount));
        }
        area.recno = 1;
        area.bof = area.rows.empty();
        m_rt.select(ZuvValue(alias));
        selected = alias;
        meta->previousAlias = before;
        m_tables.emplace_back(alias, std::move(meta));
        recorded = true;
        if (!params[3].isNil())
            index(params[3]);
        // The created table's file stands at once; its durable write is the table's first commit.
        if (create && isFile)
            m_writer.writeCreated(*table(alias));
        if (params[4].isLogical() && !params[4].logical() && before && m_rt.hasArea(*before))
            m_rt.select(ZuvValue(*before));
    } catch (...) {
        if (recorded) {
            for (auto it = m_tables.begin(); it != m_tables.end(); ++it) {
                if (it->first == alias) {
                    releaseLock(*it->second);
                    m_tables.erase(it);
                    break;
                }
            }
        } else if (meta) {
            releaseLock(*meta);
        }
        if (m_rt.hasArea(alias))
            m_rt.close(ZuvValue(alias));
        selected = m_tables.empty() ? std::nullopt : std::optional<QString>(m_tables.back().first);
        if (before && m_rt.hasArea(*before))
            m_rt.select(ZuvValue(*before));
        throw;
    }
}

void ZuvDbf::select(const QString& alias)
{
    // Mostly upper case already, and then taken as it is (below 'a' no letter has a lower case).
    const QString upper = zuvUpperName(alias);
    // The runtime's area is looked up once, by the selection itself, which changes nothing when
    // the alias is not open.
    if (table(upper) == nullptr || !m_rt.selectIfOpen(upper))
        throw dbfError("DBF: alias nije otvoren");
    // The runtime's own string of the same text, so that a change finds its area by the string.
    const std::optional<QString>& now = m_rt.selectedAlias();
    selected = now && *now == upper ? *now : upper;
}

void ZuvDbf::close(const ZuvValue& which)
{
    std::vector<QString> aliases;
    if (which.isNil()) {
        for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it)
            aliases.push_back(it->first);
    } else if (which.isNumber()) {
        const std::int64_t n = zuvInteger(which);
        if (n >= 1 && n <= std::int64_t(m_tables.size()))
            aliases.push_back(m_tables[size_t(n - 1)].first);
    } else {
        const QString upper = zuvDisplayText(which).toUpper();
        if (table(upper) != nullptr)
            aliases.push_back(upper);
    }
    std::optional<ZuvError> failure;
    for (const QString& alias : aliases) {
        Meta* meta = table(alias);
        try {
            commit(alias);
        } catch (const ZuvError& e) {
            if (!failure)
                failure = e;
        }
        if (m_rt.hasArea(alias)) {
            if (meta->file.isEmpty()) {
                ZuvDbfTable kept{meta->fields, m_rt.area(ZuvValue(alias)).rows.toVector()};
                virtualTables.insert(meta->name, kept);
            }
            m_rt.close(ZuvValue(alias));
        }
        const std::optional<QString> previous = meta->previousAlias;
        releaseLock(*meta);
        for (auto it = m_tables.begin(); it != m_tables.end(); ++it) {
            if (it->first == alias) {
                m_tables.erase(it);
                break;
            }
        }
        if (!m_rt.selectedAlias() && previous && m_rt.hasArea(*previous)) {
            m_rt.select(ZuvValue(*previous));
            m_rt.setCurrentRow(nullptr);
        }
    }
    selected = m_tables.empty() ? std::nullopt : std::optional<QString>(m_tables.back().first);
    if (failure)
        throw *failure;
}

bool ZuvDbf::statement(const QString& keyword, const QString& rest)
{
    // Every statement of a run comes here: the first letter turns most of them away cheaply.
    if (keyword.size() < 4 || keyword.front() != u'D' || !zuvSameName(QStringView(keyword).first(4), u"DBF_"))
        return m_nextHook ? m_nextHook(keyword, rest) : false;
    const bool blank = std::all_of(rest.begin(), rest.end(), [](QChar c) { return c.isSpace(); });
    // A statement of a loop comes with the very keyword string each time.
    if (keyword.constData() != m_keyword.constData() || keyword.size() != m_keyword.size()) {
        m_keyword = keyword;
        m_keywordAdds = zuvSameName(keyword, u"DBF_ADDREC");
        m_keywordChanges = m_keywordAdds || zuvSameName(keyword, u"DBF_REPL");
    }
    const bool addrec = m_keywordAdds;
    if (m_keywordChanges && !blank) {
        // A literal list of pairs, as programs mostly write it: its values evaluated and handed
        // over as they are, without building the list's arrays on every record.
        // They go into the kept room, unless this statement runs while another one's values are
        // evaluated (from a function they call): that one's room stays as it is.
        std::vector<ZuvValue> own;
        const bool nested = m_pairValuesBusy;
        std::vector<ZuvValue>& values = nested ? own : m_pairValues;
        const struct Busy
        {
            bool& busy;
            const bool nested;
            ~Busy() { busy = nested; }
        } busy{m_pairValuesBusy, nested};
        m_pairValuesBusy = true;
        if (const ZuvNodePtr node = m_rt.literalPairs(rest, values)) {
            modify(m_changes.literalPairs(node, values), addrec);
            return true;
        }
    }
    const ZuvValue value = blank ? ZuvValue() : m_rt.expression(rest);
    if (keyword == u"DBF_OPEN") {
        open(value);
    } else if (keyword == u"DBF_ADDREC") {
        modify(value.isNil() ? ZuvValue(zuvNewArray()) : value, true);
    } else if (keyword == u"DBF_REPL") {
        modify(value, false);
    } else if (keyword == u"DBF_SELECT") {
        if (!value.isText())
            throw dbfError("DBF: alias nije otvoren");
        select(value.text());
    } else if (keyword == u"DBF_CLOSE") {
        close(value);
    } else if (keyword == u"DBF_INDEX") {
        index(value);
    } else {
        return m_nextHook ? m_nextHook(keyword, rest) : false;
    }
    return true;
}

void ZuvDbf::installFunctions()
{
    for (const char* name : {"DBGOTOP", "DBGOBOTTOM", "DBSKIP", "_REPL", "DBSEEK", "FOUND", "ORDSETFOCUS", "DBSETORDER",
                             "DBCOMMIT"}) {
        const QString upper = QString::fromLatin1(name);
        if (ZuvFunction old = m_rt.function(upper))
            m_replaced.insert(upper, old);
    }
    // The handlers replaced, found once: the table of them does not change while this driver is
    // installed, so each stays where it is held and is called there.
    auto replaced = [this](const char* name) -> const ZuvFunction* {
        const auto it = m_replaced.constFind(QString::fromLatin1(name));
        return it == m_replaced.constEnd() || !it.value() ? nullptr : &it.value();
    };
    const ZuvFunction* const oldTop = replaced("DBGOTOP");
    const ZuvFunction* const oldBottom = replaced("DBGOBOTTOM");
    const ZuvFunction* const oldSkip = replaced("DBSKIP");
    const ZuvFunction* const oldRepl = replaced("_REPL");
    auto passOn = [](const ZuvFunction* old, const char* name, ZuvRuntime& rt, const ZuvArgs& a) {
        if (!old)
            throw ZuvError(QStringLiteral("Nepoznata funkcija: ") + QString::fromLatin1(name));
        return (*old)(rt, a);
    };
    m_rt.registerFunction(QStringLiteral("DBGOTOP"), [this, passOn, oldTop](ZuvRuntime& rt, const ZuvArgs& a) {
        ZuvArea* area = nullptr;
        Meta* meta = runtimeSelectedMeta(&area);
        if (meta == nullptr)
            return passOn(oldTop, "DBGOTOP", rt, a);
        m_ordering.top(*meta, *area, false);
        return ZuvValue();
    });
    m_rt.registerFunction(QStringLiteral("DBGOBOTTOM"), [this, passOn, oldBottom](ZuvRuntime& rt, const ZuvArgs& a) {
        ZuvArea* area = nullptr;
        Meta* meta = runtimeSelectedMeta(&area);
        if (meta == nullptr)
            return passOn(oldBottom, "DBGOBOTTOM", rt, a);
        m_ordering.top(*meta, *area, true);
        return ZuvValue();
    });
    m_rt.registerFunction(QStringLiteral("DBSKIP"), [this, passOn, oldSkip](ZuvRuntime& rt, const ZuvArgs& a) {
        ZuvArea* area = nullptr;
        Meta* meta = runtimeSelectedMeta(&area);
        if (meta == nullptr)
            return passOn(oldSkip, "DBSKIP", rt, a);
        m_ordering.skip(*meta, *area, a.has(0) ? a.integer(0) : 1);
        return ZuvValue();
    });
    m_rt.registerFunction(QStringLiteral("_REPL"), [this, passOn, oldRepl](ZuvRuntime& rt, const ZuvArgs& a) {
        ZuvArea* area = nullptr;
        Meta* meta = runtimeSelectedMeta(&area);
        if (!meta)
            return passOn(oldRepl, "_REPL", rt, a);
        // As the selected area's table, the driver's own selection kept.
        // The runtime's name is copied once; the driver's changes places with it and back.
        auto asSelected = [this, &rt](auto&& change) {
            std::optional<QString> driverSelected = rt.selectedAlias();
            selected.swap(driverSelected);
            try {
                change();
            } catch (...) {
                selected.swap(driverSelected);
                throw;
            }
            selected.swap(driverSelected);
        };
        // Pairs without a block are written as given (the arguments hold them for the call),
        // not copied first.
        std::vector<Pair> given = std::exchange(m_replPairs, {});
        given.clear();
        static const ZuvValue kNil;
        if (a.size() > 0 && a[0].isText()) {
            if (!(a.has(1) && a[1].isBlock()))
                given.push_back({&a[0], a.has(1) ? &a[1] : &kNil});
        } else if (a.size() > 0 && a[0].isArray() && !a[0].array()->items.empty()) {
            for (const ZuvValue& p : a[0].array()->items) {
                if (!p.isArray() || p.array()->items.size() != 2 || p.array()->items[1].isBlock()) {
                    given.clear();
                    break;
                }
                given.push_back({&p.array()->items[0], &p.array()->items[1]});
            }
        }
        if (!given.empty()) {
            // The selected area is the table's own, found just now: the change goes there as it
            // would through the driver's selection (aliases are unique in any case).
            m_changes.modify(*meta, *area, given, false, nullptr);
            m_replPairs = std::move(given);
            return ZuvValue(true);
        }
        ZuvList pairs;
        if (a.size() > 0 && a[0].isText()) {
            pairs.push_back(zuvNewArray({a[0], a.arg(1)}));
        } else if (a.size() > 0 && a[0].isArray()) {
            for (const ZuvValue& p : a[0].array()->items)
                pairs.push_back(p.isArray() ? ZuvValue(zuvNewArray(p.array()->items)) : p);
        } else {
            throw dbfError("DBF: očekivan par polje/vrednost");
        }
        for (ZuvValue& p : pairs) {
            if (p.isArray() && p.array()->items.size() == 2 && p.array()->items[1].isBlock())
                p.array()->items[1] = rt.evalBlock(p.array()->items[1]);
        }
        asSelected([&] { modify(zuvNewArray(std::move(pairs)), false); });
        return ZuvValue(true);
    });
    m_rt.registerFunction(QStringLiteral("DBSEEK"), [this](ZuvRuntime&, const ZuvArgs& a) {
        return ZuvValue(seek(a.arg(0), a.arg(1).isLogical() && a.arg(1).logical(), a.arg(2).isLogical() && a.arg(2).logical()));
    });
    m_rt.registerFunction(QStringLiteral("FOUND"), [this](ZuvRuntime&, const ZuvArgs&) {
        Meta* meta = runtimeSelectedMeta();
        return ZuvValue(meta != nullptr && meta->found);
    });
    auto orderFunction = [this](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(order(a.size() > 0 ? a[0] : ZuvValue())); };
    m_rt.registerFunction(QStringLiteral("ORDSETFOCUS"), orderFunction);
    m_rt.registerFunction(QStringLiteral("DBSETORDER"), orderFunction);
    m_rt.registerFunction(QStringLiteral("DBCOMMIT"), [this](ZuvRuntime&, const ZuvArgs&) {
        commit();
        return ZuvValue();
    });
}

void ZuvDbf::modify(const ZuvValue& pairs, bool append, PairFields* known)
{
    ZuvList single;
    const ZuvList& list = pairList(pairs, single);
    std::vector<Pair> refs = std::exchange(m_pairs, {});
    refs.clear();
    for (const ZuvValue& pair : list) {
        if (pair.isArray() && pair.array()->items.size() == 2)
            refs.push_back({&pair.array()->items[0], &pair.array()->items[1]});
        else
            refs.push_back({});
    }
    modify(refs, append, known);
    m_pairs = std::move(refs);
}

void ZuvDbf::modify(const std::vector<Pair>& list, bool append, PairFields* known)
{
    Meta& meta = selectedMeta();
    // Mostly the driver's table is also the runtime's selected area, found without a name lookup.
    const std::optional<QString>& runtimeAlias = m_rt.selectedAlias();
    const bool same = runtimeAlias && runtimeAlias->constData() == selected->constData() && runtimeAlias->size() == selected->size();
    ZuvArea& area = same || runtimeAlias == selected ? m_rt.area() : m_rt.area(ZuvValue(*selected));
    m_changes.modify(meta, area, list, append, known);
}

void ZuvDbf::commit(const std::optional<QString>& alias)
{
    std::vector<Meta*> metas;
    if (alias) {
        Meta* meta = table(*alias);
        if (meta == nullptr)
            throw dbfError("DBF: nije izabrana tabela");
        metas.push_back(meta);
    } else {
        for (auto& [name, meta] : m_tables)
            metas.push_back(meta.get());
    }
    // Every table is tried; one that fails does not keep the others from being written.
    std::optional<ZuvError> failure;
    for (Meta* meta : metas) {
        // A table that was only read keeps its file as it is, header and time included.
        if (meta->file.isEmpty())
            continue;
        try {
            m_writer.writeIfChanged(*meta);
        } catch (const ZuvError& e) {
            if (!failure)
                failure = e;
        }
    }
    if (failure)
        throw *failure;
}

void ZuvDbf::index(const ZuvValue& keys)
{
    m_ordering.index(selectedMeta(), keys);
}

ZuvNumber ZuvDbf::order(const ZuvValue& n)
{
    Meta* meta = runtimeSelectedMeta();
    if (meta == nullptr)
        throw dbfError("DBF: aktivan alias nije privremena tabela");
    return m_ordering.order(*meta, n);
}

ZuvDbf::Meta& ZuvDbf::driverTableSelected(ZuvArea*& area)
{
    Meta* meta = runtimeSelectedMeta(&area);
    if (meta == nullptr)
        throw dbfError("DBF: aktivan alias nije privremena tabela");
    return *meta;
}

std::vector<std::int64_t> ZuvDbf::sequence()
{
    ZuvArea* area = nullptr;
    Meta& meta = driverTableSelected(area);
    const std::vector<std::int32_t>& sequence = m_ordering.orderOf(meta, *area).sequence;
    return {sequence.begin(), sequence.end()};
}

void ZuvDbf::top(bool last)
{
    ZuvArea* area = nullptr;
    Meta& meta = driverTableSelected(area);
    m_ordering.top(meta, *area, last);
}

void ZuvDbf::skip(std::int64_t n)
{
    ZuvArea* area = nullptr;
    Meta& meta = driverTableSelected(area);
    m_ordering.skip(meta, *area, n);
}

bool ZuvDbf::seek(const ZuvValue& key, bool soft, bool last)
{
    ZuvArea* selectedArea = nullptr;
    Meta* meta = runtimeSelectedMeta(&selectedArea);
    if (meta == nullptr || meta->activeKey <= 0)
        throw ZuvError(QStringLiteral("DbSeek zahteva indeks"));
    return m_ordering.seek(*meta, *selectedArea, key, soft, last);
}

int ZuvDbf::compare(const ZuvValue& a, const ZuvValue& b)
{
    return ZuvDbfOrdering::compare(a, b);
}

} // namespace zuv
