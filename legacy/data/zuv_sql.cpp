/*
 * Opens tables and SELECT results as work areas of the runtime and closes them again. use() sorts
 * its first argument into a SELECT text or a table name; a local SELECT is parsed into table,
 * conditions and order and goes through use() once more, while a server SELECT is handed over
 * whole. Both ways end in openSelected(), which pushes the alias together with the one selected
 * before it, and close() pops that pair to restore the selection. Several members only remember
 * the last table text, order and aliases, to spare repeated checks.
 */
#include "legacy/data/zuv_sql.h"

#include "legacy/interpreter/zuv_error.h"

#include <QRegularExpression>

#include <algorithm>

namespace zuv {

namespace {

const ZuvValue& argAt(const ZuvArgs& a, size_t i)
{
    // One shared nil stands in for a missing argument, so callers can hold the result by
    // reference.
    static const ZuvValue kNil;
    return i < a.size() ? a[i] : kNil;
}

bool isNilOrFalse(const ZuvValue& v)
{
    return v.isNil() || (v.isLogical() && !v.logical());
}

QStringList orderItems(const ZuvValue& order, QSet<QString>& accepted)
{
    QStringList items;
    if (order.isNil() || (order.isText() && order.text().isEmpty()))
        return items;
    if (order.isArray()) {
        for (const ZuvValue& v : order.array()->items)
            items.append(v.isText() ? v.text() : zuvDisplayText(v));
    } else if (order.isText()) {
        QString text = order.text();
        // A plus sign separates fields just as a comma does: "SIFRA+DATUM" gives the items SIFRA
        // and DATUM.
        text.replace(u'+', u',');
        items = text.split(u',');
    } else {
        throw ZuvError(QStringLiteral("USE_SQL: numerički indeks još nije povezan"));
    }
    for (const QString& item : std::as_const(items)) {
        if (!accepted.contains(item)) {
            // An item is one plain field name with an optional ASC or DESC. An empty item, as left
            // by a trailing comma, fails this and raises the error.
            static const QRegularExpression rule(QStringLiteral("^\\s*[A-Za-z_][A-Za-z0-9_]*(\\s+(ASC|DESC))?\\s*$"),
                                                 QRegularExpression::CaseInsensitiveOption);
            if (!rule.match(item).hasMatch())
                throw ZuvError(QStringLiteral("USE_SQL: nepodržan ORDER BY"));
            // The items a program uses are few: a bounded set, so that no loop of made-up items
            // grows it.
            if (accepted.size() < 256)
                accepted.insert(item);
        }
    }
    return items;
}

bool isAsciiWordChar(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Whether the text starts with the word SELECT. ASCII is decided here; a text whose first letters
// or the character after the word are not ASCII goes to the pattern, whose case-blind Unicode
// rules match more than ASCII does.
bool startsWithSelect(const QString& text)
{
    static const QRegularExpression selectWord(QStringLiteral("^\\s*SELECT(?![A-Za-z0-9_])"),
                                               QRegularExpression::CaseInsensitiveOption);
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i].unicode() >= u'\t' && text[i].unicode() <= u'\r')))
        ++i;
    static constexpr char16_t word[] = u"SELECT";
    for (qsizetype k = 0; k < 6; ++k, ++i) {
        if (i >= text.size())
            return false;
        const char16_t c = text[i].unicode();
        if (c >= 0x80)
            return selectWord.match(text).hasMatch();
        // Subtracting 32 makes an ASCII lower-case letter upper case, so "select" is compared as
        // "SELECT".
        if ((c >= u'a' && c <= u'z' ? char16_t(c - 32) : c) != word[k])
            return false;
    }
    if (i == text.size())
        return true;
    const char16_t next = text[i].unicode();
    if (next >= 0x80)
        return selectWord.match(text).hasMatch();
    // The word must end here: "SELECT*" is a statement, but "SELECTED" or "SELECT_1" is read as a
    // table name.
    return !isAsciiWordChar(next);
}

} // namespace

ZuvSelect ZuvSelect::parse(const QString& statement)
{
    // Group 1 holds an optional backtick that \1 demands again after the name. Groups 2, 3 and 4
    // are the table, the conditions and the order.
    static const QRegularExpression shape(
        QStringLiteral("^\\s*SELECT\\s+\\*\\s+FROM\\s*(`?)([A-Za-z_][A-Za-z0-9_]*)\\1"
                       "(?:\\s+WHERE\\s+(.*?))?(?:\\s+ORDER\\s+BY\\s+(.*?))?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = shape.match(statement);
    if (!m.hasMatch())
        throw ZuvError(QStringLiteral("USE_SQL: podržan je SELECT * FROM tabela WHERE uslovi ORDER BY polja"));
    ZuvSelect select;
    select.table = m.captured(2);

    const QString where = m.captured(3);
    // The start is -1 when the clause is absent. A WHERE with nothing after it has a start but
    // empty text, so it fails below rather than selecting every row.
    if (m.capturedStart(3) >= 0) {
        static const QRegularExpression condition(
            QStringLiteral("\\s*`?([A-Za-z_][A-Za-z0-9_]*)`?\\s*(>=|<=|<>|!=|=|>|<|LIKE(?![A-Za-z0-9_]))\\s*"
                           "('(?:[^']|'')*'|[+-]?[0-9]+(?:\\.[0-9]+)?|NULL(?![A-Za-z0-9_]))"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression joiner(QStringLiteral("\\s+AND\\s+"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression blanks(QStringLiteral("\\s*$"));
        qsizetype pos = 0;
        while (true) {
            // Each match is anchored at pos, so no text can be skipped between conditions. In "A =
            // 1 OR B = 2" the first condition ends after the 1, the joiner does not fit " OR", and
            // the statement is refused.
            const QRegularExpressionMatch c =
                condition.match(where, pos, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (!c.hasMatch())
                throw ZuvError(QStringLiteral("USE_SQL: nepodržan WHERE uslov"));
            const QString raw = c.captured(3);
            ZuvValue value;
            // The outer quotes go and doubled ones become single: 'a''b' gives a'b. NULL in any
            // case takes neither branch and leaves the value nil.
            if (raw.startsWith(u'\''))
                value = raw.mid(1, raw.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
            else if (raw.compare(QLatin1StringView("NULL"), Qt::CaseInsensitive) != 0)
                value = ZuvNumber::parse(raw);
            // Operator and field travel in one text: "kol >= 5" becomes the field "kol >=" with
            // the value 5.
            select.conditions.push_back({c.captured(1) + u' ' + c.captured(2).toUpper(), value});
            pos = c.capturedEnd();
            if (blanks.match(where, pos, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption).hasMatch())
                break;
            const QRegularExpressionMatch j =
                joiner.match(where, pos, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (!j.hasMatch() || j.capturedEnd() >= where.size())
                throw ZuvError(QStringLiteral("USE_SQL: podržano je povezivanje uslova sa AND"));
            pos = j.capturedEnd();
        }
    }
    if (m.capturedStart(4) >= 0) {
        for (const QString& item : m.captured(4).split(u','))
            select.order.append(item.trimmed());
    }
    return select;
}

ZuvSql::ZuvSql(ZuvRuntime& runtime, std::shared_ptr<ZuvDataSource> server)
    : m_rt(runtime)
    , m_server(std::move(server))
{
    // The registered functions hold this object's address, so it must stay in place for as long as
    // the runtime can call them.
    auto useServer = [this](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(use(a, false)); };
    m_rt.registerFunction(QStringLiteral("USE_SQL"), useServer);
    m_rt.registerFunction(QStringLiteral("_USE_SQL_"), useServer);
    m_rt.registerFunction(QStringLiteral("USE_LSQL"), [this](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(use(a, true)); });
    m_rt.registerFunction(QStringLiteral("CLOSE_SQL"), [this](ZuvRuntime&, const ZuvArgs& a) {
        // Without an argument the alias is nil, which close() takes as the one opened last.
        return ZuvValue(close(a.size() > 0 ? a[0] : ZuvValue()));
    });
    m_rt.registerFunction(QStringLiteral("NSQL_ALIAS"), [this](ZuvRuntime&, const ZuvArgs&) {
        return ZuvValue(std::int64_t(m_stack.size()));
    });
    m_rt.registerFunction(QStringLiteral("ASQL_ALIAS"), [this](ZuvRuntime&, const ZuvArgs&) {
        ZuvList aliases;
        // Oldest first, in the order the areas were opened.
        for (const auto& entry : m_stack)
            aliases.emplace_back(entry.first);
        return ZuvValue(zuvNewArray(std::move(aliases)));
    });
}

QString ZuvSql::identifier(const ZuvValue& value)
{
    // ^[A-Za-z_][A-Za-z0-9_]*$ read directly; "$" also matches before a last line break, which the
    // name then keeps.
    bool valid = value.isText();
    if (valid) {
        const QString& text = value.text();
        qsizetype end = text.size();
        // Only one line break at the very end is left out of the check; one anywhere else makes
        // the name invalid.
        if (end > 0 && text[end - 1] == u'\n')
            --end;
        valid = end > 0 && !(text[0] >= u'0' && text[0] <= u'9');
        for (qsizetype i = 0; valid && i < end; ++i)
            valid = isAsciiWordChar(text[i].unicode());
    }
    if (!valid)
        throw ZuvError::argument(QStringLiteral("USE_SQL: očekivan naziv tabele/polja/aliasa: ") + zuvDisplayText(value));
    // Valid names are ASCII: one already upper case is given back as it is, without a case pass.
    return zuvUpperName(value.text());
}

QString ZuvSql::tableName(const QString& text)
{
    const QString upper = zuvUpperName(text);
    // These names end in a digit that belongs to them, so they must return before digits are cut
    // off.
    if (upper.size() == 4 && upper.startsWith(QLatin1StringView("S_S")) && upper[3] >= u'1' && upper[3] <= u'3')
        return upper;
    // A name of ASCII letters, digits and underscores alone: the shortest part before an optional
    // "_" and the trailing digits, as the pattern below takes it.
    if (std::all_of(upper.cbegin(), upper.cend(), [](QChar c) { return isAsciiWordChar(c.unicode()); })) {
        qsizetype digits = upper.size();
        while (digits > 0 && upper[digits - 1] >= u'0' && upper[digits - 1] <= u'9')
            --digits;
        if (digits == upper.size())
            return upper;
        // At most one underscore goes with the digits: S_ROBA_2 has its digits from index 7 and is
        // cut to 6 characters, S_ROBA. A name such as _1 would be left empty and is returned
        // whole.
        const qsizetype end = digits > 0 && upper[digits - 1] == u'_' ? digits - 1 : digits;
        return end > 0 ? upper.left(end) : upper;
    }
    static const QRegularExpression trailing(QStringLiteral("^(.*?)_?[0-9]+$"));
    const QRegularExpressionMatch m = trailing.match(upper);
    return m.hasMatch() && !m.captured(1).isEmpty() ? m.captured(1) : upper;
}

QString ZuvSql::aliasFor(const ZuvValue& given, const QString& name)
{
    // An alias the program chose must be free, otherwise the call fails; only a name taken from
    // the table is numbered to find a free one.
    if (!given.isNil()) {
        const QString alias = identifier(given);
        if (m_rt.hasArea(alias))
            throw ZuvError(QStringLiteral("Alias je već otvoren: ") + alias);
        return alias;
    }
    if (!m_rt.hasArea(name))
        return name;
    // NAME_1, NAME_2...: a program opens the same table again call after call, so the numbered
    // names of the last stem are kept rather than written anew each time.
    if (name != m_numberedStem) {
        // The kept names belong to one stem, so a new stem must empty the list before the loop
        // reads from it.
        m_numberedStem = name;
        m_numbered.clear();
    }
    for (int n = 1;; ++n) {
        QString alias;
        // Entry n - 1 holds the name with number n. Names are added in counting order without
        // gaps, which keeps this true; numbers above the limit are built afresh each time.
        if (size_t(n) <= m_numbered.size()) {
            alias = m_numbered[size_t(n) - 1];
        } else {
            alias = name + u'_' + QString::number(n);
            if (m_numbered.size() < kKeptNumbered)
                m_numbered.push_back(alias);
        }
        if (!m_rt.hasArea(alias))
            return alias;
    }
}

namespace {

// The area's own empty record: the normalized copy, or the record itself where that copy would be
// the same (names upper case and once each, plain values) and nothing else holds it.
ZuvRecord areaDefaults(const ZuvRecord& defaults)
{
    if (!defaults)
        return zuvNewRecord();
    const ZuvRecordShape* shape = defaults->shape();
    // A use count of 1 means that the caller's reference is the only one. A record its source also
    // keeps has a higher count and is copied, so that the area cannot share it.
    if (defaults.use_count() == 1 && shape && shape->upperAndUnique()) {
        // A record of a shape holds its values in one array, in the shape's order.
        const auto count = size_t(shape->size());
        const ZuvValue* values = count > 0 ? &std::as_const(*defaults).fields()[0].second : nullptr;
        if (std::none_of(values, values + count, [](const ZuvValue& v) { return v.isArray() || v.isRecord(); }))
            return defaults;
    }
    return zuvNormalize(ZuvValue(defaults)).record();
}

} // namespace

void ZuvSql::openSelected(const QString& alias, const std::vector<ZuvRecord>& rows, const ZuvRecord& defaults)
{
    // The selection must be read before the new area is opened and selected, or the stack would
    // record the new alias as its own predecessor.
    std::optional<QString> before = m_rt.selectedAlias();
    m_rt.openArea(alias, rows, areaDefaults(defaults));
    m_rt.selectIfOpen(alias);
    m_stack.emplace_back(alias, std::move(before));
}

bool ZuvSql::use(const ZuvArgs& a, bool local)
{
    if (a.empty())
        throw ZuvError(QStringLiteral("USE_SQL/USE_LSQL: nedostaje tabela"));
    if (local && !localSource)
        throw ZuvError(QStringLiteral("USE_LSQL: lokalni izvor nije povezan"));
    // The seventh argument may be absent, nil or false; any other value is refused before a source
    // is asked.
    if (!isNilOrFalse(argAt(a, 6)))
        throw ZuvError(QStringLiteral("USE_SQL: _lSifar još nije podržan"));
    ZuvDataSource& source = local ? *localSource : *m_server;

    if (a[0].isText() && startsWithSelect(a[0].text())) {
        if (!argAt(a, 1).isNil() || !argAt(a, 2).isNil())
            throw ZuvError(QStringLiteral("USE_SQL: SELECT već sadrži uslove i redosled"));
        if (local) {
            const ZuvSelect parsed = ZuvSelect::parse(a[0].text());
            // The parsed statement is rebuilt as the arguments of an ordinary table call, so
            // alias, table name and order get the same handling there. The alias argument keeps
            // its place at index 3.
            ZuvList conditions;
            for (const ZuvCondition& c : parsed.conditions)
                conditions.emplace_back(zuvNewArray({c.field, c.value}));
            ZuvList order;
            for (const QString& o : parsed.order)
                order.emplace_back(o);
            const ZuvList arguments{parsed.table, zuvNewArray(std::move(conditions)), zuvNewArray(std::move(order)),
                                    argAt(a, 3), ZuvValue(), ZuvValue(), argAt(a, 6)};
            return use(ZuvArgs(arguments), true);
        }
        // Only a source that runs SQL itself gets the text, and it gets it unparsed, so the limits
        // of ZuvSelect do not apply here.
        if (!source.canExecuteSql())
            throw ZuvError(QStringLiteral("USE_SQL: nije povezano serversko izvršavanje SQL upita"));
        const ZuvSqlResult result = source.executeSql(a[0].text());
        // The default alias comes from the table the result names, so it can only be chosen after
        // the statement has run.
        const QString alias = aliasFor(argAt(a, 3), identifier(ZuvValue(result.table)));
        openSelected(alias, result.rows, result.defaults);
        return true;
    }

    // A program names its tables with the same literals call after call: the very text given
    // last gives the name and table it gave then.
    const bool sameText = a[0].isText() && !m_lastTableText.isNull() && a[0].text().constData() == m_lastTableText.constData()
                          && a[0].text().size() == m_lastTableText.size();
    if (!sameText) {
        // The check comes first because it may throw; the remembered text, name and table then
        // still belong together.
        QString checked = identifier(a[0]);
        m_lastTable = tableName(checked);
        m_lastName = std::move(checked);
        m_lastTableText = a[0].text();
    }
    // Copies are taken because a call run during the selection may replace the remembered name and
    // table.
    const QString name = m_lastName;
    const QString table = m_lastTable;
    // The repeated call finds the same text remembered and goes straight to the local source, with
    // all arguments as given.
    if (!local && localTable && localTable(table))
        return use(a, true);
    // A taken alias is reported before the source is queried. The alias comes from the full name,
    // the rows from the shortened one: S_ROBA2 opens as S_ROBA2 with the rows of S_ROBA.
    const QString alias = aliasFor(argAt(a, 3), name);

    // The room kept from the last call, taken while this one runs (a selection may run another).
    std::vector<ZuvCondition> conditions = std::exchange(m_conditions, {});
    conditions.clear();
    const ZuvValue& where = argAt(a, 1);
    if (!where.isNil()) {
        if (!where.isArray())
            throw ZuvError::argument(QStringLiteral("USE_SQL: očekivan niz uslova"));
        conditions.reserve(where.array()->items.size());
        for (const ZuvValue& pair : where.array()->items) {
            // Each condition is a pair of a text, which may carry an operator after the field, and
            // a value of any type.
            if (!pair.isArray() || pair.array()->items.size() != 2 || !pair.array()->items[0].isText())
                throw ZuvError::argument(QStringLiteral("USE_SQL: očekivan par polje/vrednost"));
            conditions.push_back({pair.array()->items[0].text(), pair.array()->items[1]});
        }
    }
    const ZuvValue& orderGiven = argAt(a, 2);
    QStringList order;
    // An empty list is not taken as remembered, which also covers the first call. A text that
    // fails the check throws below before it is stored, so the last good one stays.
    if (orderGiven.isText() && !m_lastOrder.isEmpty() && orderGiven.text() == m_lastOrderText) {
        order = m_lastOrder;
    } else {
        order = orderItems(orderGiven, m_orderItems);
        if (orderGiven.isText()) {
            m_lastOrderText = orderGiven.text();
            m_lastOrder = order;
        }
    }
    const std::vector<ZuvRecord> rows = source.select(table, conditions, order);
    // Clearing keeps the capacity, and handing the vector back lets the next call fill it without
    // a new allocation.
    conditions.clear();
    m_conditions = std::move(conditions);
    const ZuvRecord empty = source.emptyRecord(table);
    openSelected(alias, rows, empty);
    return true;
}

bool ZuvSql::close(const ZuvValue& alias)
{
    if (m_stack.empty())
        return false;
    auto entry = m_stack.end();
    if (alias.isNil()) {
        entry = m_stack.end() - 1;
    } else {
        const QString wanted = zuvDisplayText(alias).toUpper();
        // Searching from the newest entry closes the latest opening if an alias is on the stack
        // more than once.
        for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
            if (it->first == wanted) {
                // base() of a reverse iterator points one element further on, so it is taken from
                // the next one to reach the entry just found.
                entry = std::next(it).base();
                break;
            }
        }
        if (entry == m_stack.end())
            return false;
    }
    // The pair is moved out before the erase, which destroys the entry or overwrites it with its
    // successor.
    const auto [name, previous] = std::move(*entry);
    m_stack.erase(entry);
    const bool open = m_rt.closeIfOpen(name);
    // No previous alias means nothing was selected when the area was opened, so no selection is
    // restored.
    if (previous)
        m_rt.selectIfOpen(*previous);
    m_rt.setCurrentRow(nullptr);
    // The entry leaves the stack in either case; false here tells that the area itself was no
    // longer open.
    return open;
}

} // namespace zuv
