#pragma once

// The in-memory data sources of a local VAT run: no server, no database; every row the firm's VAT
// programs read comes from the downloaded snapshot (PdvInput).
//
// PdvLocalData serves the interpreter's SQL work areas and code-list look-ups over the snapshot's
// tables and builds the SQL texts they are asked with. PdvMemoryData, the working copy of one
// calculation, indexes the ledger (GLK) by order, order and BRDOK, order and RBR, BRDOK and VD_ROB
// and the order headers
// (F_NALOG) by order, answers SELECT statements in the language of pdv_selection.h from those
// indexes, and confirms that a ledger change was made on its own row (updateGlk).
//
//   PdvMemoryData data(input.tables, input.emptyRecords);
//   data.initialize();                                   // "Dupla GLK stavka ..." on a repeated key
//   ZuvSqlResult r = data.executeSql(u"SELECT * FROM GLK WHERE VNAL='10' AND NALOG='1'"_s);
//
// The rows returned are the working copy's own objects, never copies: the permitted writes of the
// programs land in the ledger the calculation hands back. Empty records are copies, so that no
// work area can write the shared one.

#include "legacy/interpreter/zuv_data_source.h"
#include "vat/engine/pdv_selection.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <unordered_map>

namespace zuv {

class PdvLocalData : public ZuvDataSource
{
public:
    using Tables = QHash<QString, std::vector<ZuvRecord>>;
    using EmptyRecords = QHash<QString, ZuvRecord>;

    // The maps share their rows with the creator: nothing is copied.
    PdvLocalData(Tables tables, EmptyRecords emptyRecords);

    // "SELECT * FROM "TABLE" WHERE ... ORDER BY ..." through executeSql.
    std::vector<ZuvRecord> select(const QString& table, const std::vector<ZuvCondition>& conditions,
                                  const QStringList& order) override;
    // The held rows of a table: "Nedostaje lokalna tabela NAME".
    std::vector<ZuvRecord> dictionary(const QString& table) override;
    // A copy of the table's empty record: "Nedostaje struktura NAME".
    ZuvRecord emptyRecord(const QString& table) override;

    // " WHERE A='1' AND B>=5 AND (free text)" of texts and [field with its operator, value] pairs;
    // "" for none. "PDV: nepodržan SQL uslov" for a pair of another form.
    static QString where(const ZuvList& conditions);
    // A double-quoted upper-case identifier: "PDV: neispravan naziv NAME" otherwise.
    static QString identifier(const QString& name);
    static QString literal(const ZuvValue& value);
    // The value as SQL holds it: logicals 1 and 0, dates as yyyy-MM-dd, numbers as their text.
    static ZuvValue sqlValue(const ZuvValue& value);
    // A text as it is, a number's digits, anything else as it is displayed.
    static QString textOf(const ZuvValue& value);

    const Tables& tables() const { return m_tables; }
    const EmptyRecords& emptyRecords() const { return m_emptyRecords; }

protected:
    // A copy of the record (a new empty one for none): a record of a shape as its values beside
    // the same names.
    static ZuvRecord copyOf(const ZuvRecord& record);
    // The statement select() answers.
    static QString statementOf(const QString& table, const std::vector<ZuvCondition>& conditions, const QStringList& order);

    Tables m_tables;
    EmptyRecords m_emptyRecords;

private:
    // The empty record emptyRecord() found last, by its table's name.
    QString m_lastEmptyTable;
    ZuvRecord m_lastEmpty;
    // The last copy of an empty record that its holders let go, kept to be the next copy (its
    // values put back to the empty record's) instead of being freed and made again.
    struct SpareEmpty;
    std::shared_ptr<SpareEmpty> m_spareEmpty;
};

class PdvMemoryData : public PdvLocalData
{
public:
    PdvMemoryData(Tables tables, EmptyRecords emptyRecords);
    ~PdvMemoryData() override;

    // Builds the indexes; once, before the first executeSql.
    void initialize();
    bool canExecuteSql() const override { return true; }
    ZuvSqlResult executeSql(const QString& statement) override;
    // The rows of executeSql for the statement select() builds, without a copy of the empty record
    // no caller of select() reads.
    std::vector<ZuvRecord> select(const QString& table, const std::vector<ZuvCondition>& conditions,
                                  const QStringList& order) override;
    // Succeeds only for this very row object of the working copy, still under its key:
    // "GLK izmena nije deo originalne PDV radne kopije".
    void updateGlk(const ZuvRecord& row) const;

    // Statements answered and candidate rows looked at, for the run's diagnostics.
    std::int64_t selectionCount() const { return m_selectionCount; }
    std::int64_t rowsExamined() const { return m_rowsExamined; }
    // Distinct statement texts parsed.
    qsizetype parsedSelections() const { return m_selections.size(); }
    // The ledger rows of the next statement answered, when each of them has VNAL, NALOG, RBR and
    // DUG, are kept for the caller instead of being returned (the answer then has none): its work
    // area holds the working copy's own rows without copies of them. takeKeptRows() ends it.
    void keepNextRows()
    {
        m_keepNext = true;
        m_kept.reset();
    }
    std::optional<std::vector<ZuvRecord>> takeKeptRows()
    {
        m_keepNext = false;
        return std::exchange(m_kept, std::nullopt);
    }
    // Called every 256 rows a selection looks at (a run's stop test and yield), and may throw.
    void setRowCheck(std::function<void()> check) { m_rowCheck = std::move(check); }

protected:
    // Keys compared by value equality: 1.50 and 1.5 are one key, the text 1 another; a missing
    // field takes part as NULL.
    struct OrderKey
    {
        ZuvValue vnal;
        ZuvValue nalog;
        bool operator==(const OrderKey&) const = default;
    };
    struct ItemKey
    {
        ZuvValue vnal;
        ZuvValue nalog;
        QString rbr; // its text form: 3 and 3.00 are one item
        bool operator==(const ItemKey&) const = default;
    };
    // An order with one more field: (VNAL, NALOG, BRDOK) or (VNAL, NALOG, RBR).
    struct OrderFieldKey
    {
        OrderKey order;
        ZuvValue value;
        bool operator==(const OrderFieldKey&) const = default;
    };
    struct KeyHash
    {
        size_t operator()(const ZuvValue& v) const { return qHash(v); }
        size_t operator()(const OrderKey& k) const { return qHash(k.vnal, qHash(k.nalog)); }
        size_t operator()(const ItemKey& k) const { return qHash(k.vnal, qHash(k.nalog, qHash(k.rbr))); }
        size_t operator()(const OrderFieldKey& k) const { return qHash(k.value, (*this)(k.order)); }
    };
    static OrderKey orderKey(const ZuvRecordData& row);
    static ItemKey itemKey(const ZuvRecordData& row);
    // A parsed statement with the index its key equalities pick, worked out once.
    struct Prepared
    {
        enum class Index : std::uint8_t { All, Order, Brdok, VdRob, Header, OrderBrdok, OrderRbr };
        PdvSelection selection;
        Index index = Index::All;
        bool ledger = false; // a statement on GLK
        OrderKey order;
        ZuvValue key; // BRDOK or VD_ROB
        PdvHeaderSplit split; // of a statement with the join
        std::vector<bool> joinKeys; // per condition of split.rest: GLK.VNAL = N.VNAL or GLK.NALOG = N.NALOG
        // The condition prepared once, as split.headerPart and split.rest, or whole without a
        // header part; its patterns only for a statement whose literals stay as parsed.
        PdvChain headerChain;
        PdvChain restChain;
        PdvChain wholeChain;
        // The item's fields its condition reads, with the join's keys: what a scan reads ahead.
        std::vector<QString> itemFields;
        // Its table was found among the working copy's, which keeps the same tables throughout.
        mutable bool tableFound = false;
        // The prefixes a scan of the ledger reads by, when it may (worked out on the first scan,
        // with the shapes of that time).
        mutable bool prefixesKnown = false;
        mutable std::optional<PdvChain::Prefixes> prefixes;
    };
    static Prepared prepare(PdvSelection selection, bool fixedLiterals = false);
    // The literals of a statement's key equalities (VNAL, NALOG, BRDOK, VD_ROB, RBR), qualified by
    // the table and plain: the last one of each name, as PdvExpr::equalities() gives them.
    struct KeyPlaces
    {
        static constexpr int kFields = 5;
        bool used = false; // a statement on GLK or F_NALOG with a condition
        bool glk = false;
        bool headers = false;
        const ZuvValue* qualified[kFields] = {};
        const ZuvValue* plain[kFields] = {};
    };
    static KeyPlaces keyPlaces(const Prepared& prepared);
    // The index and keys of a statement whose literals were put in place.
    static void choose(Prepared& prepared);
    static void choose(Prepared& prepared, const KeyPlaces& places);
    // Without the defaults (for select()) the answer holds its rows alone.
    ZuvSqlResult answer(const QString& statement, bool withDefaults);
    ZuvSqlResult answer(const Prepared& prepared, bool withDefaults);
    // ORDER BY: stable, by the items' own fields.
    void sortRows(std::vector<ZuvRecord>& rows, const std::vector<PdvSelection::OrderItem>& orderBy);
    // One statement of select() for every statement that differs only in its plain literals
    // (texts, numbers without a sign): parsed once, each call puts its values in place.
    struct Template
    {
        Prepared prepared;
        std::vector<PdvExpr*> literals; // in the order of the conditions
        KeyPlaces places; // in prepared's own tree: the same nodes whatever values they hold
    };
    const Prepared* fromTemplate(const QString& table, const std::vector<ZuvCondition>& conditions,
                                 const QStringList& order);
    QHash<QString, std::shared_ptr<Template>> m_templates;
    // The forms used last, each by what made it (the table, the condition fields as given, the
    // literals' kinds, the order): the same again is its template without making the form anew.
    struct RecentForm
    {
        QString table;
        std::vector<QString> fields;
        QByteArray kinds;
        QStringList order;
        Template* found = nullptr;
    };
    std::vector<RecentForm> m_recentForms;
    size_t m_nextRecent = 0;
    RecentForm* recentForm(const QString& table, const std::vector<ZuvCondition>& conditions, const QStringList& order);
    QString m_form;
    std::vector<ZuvValue> m_values;
    QSet<QString> m_checkedTables; // names identifier() accepted
    QHash<QString, std::pair<QString, QString>> m_conditionFields; // field text: name and operator
    const std::vector<ZuvRecord>& candidates(const Prepared& prepared, std::vector<ZuvRecord>& single) const;

    std::unordered_map<OrderKey, ZuvRecord, KeyHash> m_headersByKey;
    // The header each ledger item's keys found when the copy was made, by the item's place in the
    // ledger (none for an item without one): a scan of the ledger tries it before the map, and
    // takes it only while the item's keys are still the header's.
    using HeaderEntry = std::pair<const OrderKey, ZuvRecord>;
    const std::vector<ZuvRecord>* m_ledger = nullptr;
    std::vector<const HeaderEntry*> m_itemHeaders;
    // An item by its key, with its place in the ledger.
    struct LedgerItem
    {
        ZuvRecord row;
        std::uint32_t place = 0;
    };
    std::unordered_map<ItemKey, LedgerItem, KeyHash> m_glkByKey;
    // An order's items in ledger order, each beside its RBR as it was when the copy was made: an
    // item of the order by its number is one of these few.
    struct OrderItems
    {
        std::vector<ZuvRecord> rows;
        std::vector<ZuvValue> rbr;
    };
    std::unordered_map<OrderKey, OrderItems, KeyHash> m_glkByOrder;
    // The items of an order (null for none), the order found last kept.
    const OrderItems* itemsOfOrder(const OrderKey& key) const;
    mutable bool m_lastOrderKnown = false;
    mutable OrderKey m_lastOrder;
    mutable const OrderItems* m_lastOrderItems = nullptr;
    std::unordered_map<OrderFieldKey, std::vector<ZuvRecord>, KeyHash> m_glkByOrderBrdok;
    std::unordered_map<ZuvValue, std::vector<ZuvRecord>, KeyHash> m_glkByBrdok;
    std::unordered_map<ZuvValue, std::vector<ZuvRecord>, KeyHash> m_glkByVdRob;
    QHash<QString, std::shared_ptr<const Prepared>> m_selections;
    std::int64_t m_selectionCount = 0;
    std::int64_t m_rowsExamined = 0;
    std::function<void()> m_rowCheck;
    // The shape every ledger item has, and the one every header has (null where they differ):
    // a condition reading only fields of these is read in every row without a missing field.
    mutable std::shared_ptr<const ZuvRecordShape> m_itemShape;
    std::shared_ptr<const ZuvRecordShape> m_headerShape;
    // The ledger's rows by the text of a field, for a scan whose condition wants it to begin with
    // one of a few prefixes (a pass's account list): made on the first such scan.
    struct PrefixIndex;
    mutable std::unique_ptr<PrefixIndex> m_prefixIndex;
    // The prefixes the scans of `prepared` may read only the rows of: every row left out makes the
    // condition .F. without reading anything that could fail first. Nullopt for none.
    std::optional<PdvChain::Prefixes> prefixesToReadBy(const Prepared& prepared) const;
    // The ledger places whose field begins with one of the prefixes, or is no ASCII text, in ledger
    // order, in `visit`.
    void prefixRows(const PdvChain::Prefixes& prefixes, std::vector<std::uint32_t>& visit);
    // The places of the fields every answer reads, kept from answer to answer.
    struct Places;
    std::unique_ptr<Places> m_places;
    bool m_keepNext = false;
    std::optional<std::vector<ZuvRecord>> m_kept;
};

} // namespace zuv
