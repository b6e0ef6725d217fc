#pragma once

// RobKontiranjeEngine: the goods-to-ledger posting engine. One engine serves one posting run over
// an order range, or one goods-document calculation for a caller that builds its own:
//
//   zuv::RobKontiranjeEngine engine(tables, /*official*/ false);   // tables: S_MAG_D, S_TBR, S_PO ...
//   engine.doc = header;                                           // a UNOS row (kept, not copied)
//   engine.item = item;                                            // a UNOS_S row
//   engine.calculate();
//   zuv::ZuvValue price = engine.rt().context().get(QStringLiteral("I_CENA"));
//
// Its runtime is a sandbox: no file, DBF or free-SQL functions; CMD and MAC texts come only from
// the `sources` map the preparation delivered (keys like "APL/R_KONTN.CMD"), never from disk.

#include "goods/posting/document_definitions.h"
#include "goods/posting/popdv_records.h"
#include "goods/posting/posting_advances.h"
#include "goods/posting/posting_context.h"
#include "goods/posting/posting_data.h"
#include "goods/posting/posting_lookups.h"
#include "goods/posting/posting_result.h"
#include "goods/posting/posting_script.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <QHash>
#include <QJsonObject>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

namespace zuv {

class ZuvLocalData;
class ZuvSql;

// One cost component of an item or a document: the same cost when all five keys are equal.
struct PostingCost
{
    QString kontoT;
    QString subanal;
    QString brdok;
    QString kontoP;
    bool other = false;
    ZuvNumber base;
    ZuvNumber tax;
    QString joined; // the four texts one after the other, as the cost lists show them
};

class RobKontiranjeEngine
{
public:
    using Progress = std::function<void(int current, int total, const QString& text)>;
    struct Options
    {
        Progress onProgress;
        QHash<QString, QString> sources; // upper-case, "/"-separated names to texts
    };

    RobKontiranjeEngine(const QJsonObject& tables, bool official, Options options = {});
    RobKontiranjeEngine(const PostingData::Tables& tables, bool official, Options options = {});
    ~RobKontiranjeEngine();
    RobKontiranjeEngine(const RobKontiranjeEngine&) = delete;
    RobKontiranjeEngine& operator=(const RobKontiranjeEngine&) = delete;

    ZuvRuntime& rt() { return *m_rt; }
    PostingData& data() { return *m_data; }
    const ZuvRecord& global() const { return m_global; }
    bool official() const { return m_official; }
    // Whether the run shows the prepared entries (GSW_S_ERR2, on unless switched off).
    bool showEntries() const;

    // Computes the current item of the current document and publishes its I_, J_ and list variables.
    void calculate();
    // The ledger document number of a document without BRDOK.
    QString generatedDocument() const;
    // ZuvCancelled when the run has been cancelled.
    void tick() const { m_rt->throwIfCancelled(); }
    // Opens (or reopens) a work area over the rows.
    void area(const QString& name, const std::vector<ZuvRecord>& rows) { m_script->area(name, rows); }

    // ---- the accessors every part of the engine reads values through (PostingScript's)
    static QString s(const ZuvValue& value) { return postingText(value); }
    static ZuvNumber n(const ZuvValue& value) { return PostingScript::n(value); }
    static bool empty(const ZuvValue& value) { return ZuvRuntime::empty(value); }
    static bool flag(const ZuvValue& value, bool fallback = false) { return PostingScript::flag(value, fallback); }
    static const ZuvValue& field(const ZuvRecord& row, QStringView name) { return PostingScript::field(row, name); }
    static bool key(const ZuvValue& value, const QString& text, int width)
    {
        return PostingScript::key(value, text, width);
    }
    static bool sameDocument(const ZuvRecord& a, const ZuvRecord& b) { return PostingScript::sameDocument(a, b); }
    // Publishes runtime variables (upper-case names), in order.
    void vars(std::initializer_list<std::pair<QString, ZuvValue>> values) { m_script->vars(values); }
    void var(const QString& name, ZuvValue value) { m_script->slot(name) = std::move(value); }
    // Evaluates an expression; a failure other than a cancellation names the expression.
    ZuvValue expr(const QString& text) { return m_script->expr(text); }
    ZuvNumber amount(const QString& text) { return m_script->amount(text); }
    // The first row of the table whose field equals the value; an empty row when none does.
    ZuvRecord row(const QString& table, const QString& fieldName, const ZuvValue& value) const
    {
        return m_script->row(table, fieldName, value);
    }
    // The document definition (S_MAG_D, TIP "D") of a warehouse and document kind.
    ZuvRecord def(const QString& warehouse, const QString& kind) { return m_definitions->of(warehouse, kind).row; }
    // DEF_MAG (us false) and DEF_US (us true) over a legacy argument list.
    QString definition(const ZuvArgs& args, bool us) { return m_definitions->option(args, us); }
    // DEF_MAG(n) and DEF_US(n) of the current document.
    QChar mag(int position) { return DocumentDefinitions::at(m_definitions->current().fax, position); }
    QChar us(int position) { return DocumentDefinitions::at(m_definitions->current().tel, position); }

    // ---- tax distribution over tariff rates
    ZuvRecord tariffHeader(const QString& warehouse, const ZuvValue& date = {});
    std::vector<ZuvRecord> tariffRates(const QString& warehouse, const ZuvValue& date = {});
    std::vector<ZuvRecord> taxDistribution(const ZuvNumber& amount, const QString& warehouse, int rate,
                                           const ZuvValue& date = {});
    // Shares of the amount in proportion to STOPA, the rounding difference on the first row.
    static std::vector<ZuvNumber> distribute(const ZuvNumber& amount, const std::vector<ZuvRecord>& rows);
    static const QStringList& taxFields(int rate);
    static bool sameTax(const ZuvRecord& a, const ZuvRecord& b, int rate);
    static void mergeTax(std::vector<ZuvRecord>& totals, const std::vector<ZuvRecord>& rows, int rate);
    void publishTax(const std::vector<ZuvRecord>& rows, int rate, bool total = false);

    // ---- POPDV positions of the prepared ledger lines (PopdvRecords)
    // Reads the rules of SYS/POPDV_RD.INI among the sources (none without the file); once per run.
    void readPopdvRules() { m_popdv->readRules(); }
    const std::vector<ZuvList>& popdvRules() const { return m_popdv->rules(); }
    // Chooses the current document's position (unless its header has one) and gives it to the
    // document's lines from index start of `entries` on, and to `documentEntries`.
    void applyPopdv(int start) { m_popdv->apply(start); }

    // ---- the posting run over an order range
    // Posts every document of UNOS in order, runs the firm's final programs, checks text limits
    // and the balance of every goods order. ZuvError for a bad POPDV rule file or a missing
    // financial order kind, ZuvCancelled when cancelled; a failing document is recorded and the
    // run goes on.
    PostingResult prepare();
    // One goods document (doc) into ledger lines.
    void postDocument();
    // Whether a relation header or line applies to the current document.
    bool condition(const ZuvRecord& relation);
    // A text rule file of SYS/ applied to the current document, else the fallback.
    QString textMacro(const QString& name, const QString& fallback);
    // One relation line (or a derived row) into ledger lines.
    void entry(const ZuvRecord& row);
    // What one relation line posts as its steps read it: its kind, formula and flags, the
    // warehouses, the account and subanalytic, the document and description of the line.
    struct EntryLine
    {
        QChar kind;
        QString formula;
        QString fax;
        QString accountWarehouse;
        QString warehouse;
        int index = 0;
        QString account;
        QString subanalytic;
        QString lineDocument;
        QString description;
    };
    EntryLine entryLine(const ZuvRecord& row);
    // Lines that post nothing: an expression, a tax share, the document's title or number.
    bool postsNothing(const EntryLine& e);
    // Additional accounts, subanalytics and warehouses of the relation formulas.
    void takeRelationSlots(EntryLine& e);
    bool resolveNamedAccount(const ZuvRecord& row, EntryLine& e, const QString& code, const ZuvNumber& domestic);
    // The firm's account macros and its document-number program.
    void applyFirmAccountRules(EntryLine& e);
    // Held back until the document's advances are known.
    void holdForAdvances(const ZuvRecord& row, const EntryLine& e);
    bool takeChartAccount(const ZuvRecord& row, EntryLine& e);
    ZuvValue entryValueDate(const QString& fax);
    void writeEntry(const ZuvRecord& row, EntryLine e, const ZuvNumber& domestic, const ZuvNumber& foreign);
    // The rate rows of a service tax code, by RBR; none when the code has no header.
    std::vector<ZuvRecord> freeRates(int code);
    // A legacy variable, or nothing when it is nowhere.
    ZuvValue optionalVariable(const QString& name) { return m_script->optionalVariable(name); }
    // Records a ledger account missing from the chart of accounts.
    void undefined(const QString& account);
    // ---- advances (PostingAdvances)
    // The advances of the current document, checked against its NKP_2 and NKP_3.
    void gatherAdvances() { m_advances->gather(); }
    // The advance records of an e-invoice XML.
    std::vector<ZuvRecord> readAdvances(const QString& xml) const { return PostingAdvances::read(xml); }
    static QString advanceFormula(const QString& formula) { return PostingAdvances::formula(formula); }
    // Posts the held-back lines once per advance (and tax rate).
    void applyAdvances() { m_advances->apply(documentText); }
    void runFinalHooks();
    void validateTextLengths(const std::vector<ZuvRecord>& documents, std::vector<PostingDocument>& results);
    // The title the review shows for a document.
    QString reviewTitle(const ZuvRecord& document) const;

    // ---- cost components
    ZuvNumber prepareCosts(const ZuvNumber& dependentCosts, const ZuvNumber& base);
    ZuvNumber component(const ZuvValue& value, const ZuvValue& mode, const ZuvNumber& base) const;
    static bool sameCost(const PostingCost& a, const PostingCost& b);
    void publishCosts();

    // ---- state of the run (one engine, one flow of control)
    ZuvRecord doc = zuvNewRecord();
    ZuvRecord item = zuvNewRecord();
    QStringList messages;
    QStringList errors;
    std::vector<ZuvRecord> entries;
    std::vector<ZuvRecord> documentEntries;
    std::vector<PostingCost> itemCosts;
    std::vector<PostingCost> documentCosts;
    std::map<int, std::vector<ZuvRecord>> taxTotals;
    std::vector<ZuvRecord> documentUpdates;
    QString relationRef;
    QString glkKind;
    int documentStart = 0;
    QString documentTitle;
    QString documentNumber;
    QString descriptionText;
    QString documentText;

private:
    using Definition = DocumentDefinitions::Definition;
    void construct(std::shared_ptr<PostingData> data, bool official, Options options);
    QString readProgram(const QString& name) const;
    void installFunctions();
    ZuvValue searchField(const ZuvArgs& args);
    ZuvValue taxFunction(const ZuvArgs& args, int rate);
    const Definition& definitionOf(const QString& warehouse, const QString& kind)
    {
        return m_definitions->of(warehouse, kind);
    }
    const Definition& currentDefinition() { return m_definitions->current(); }
    // The other warehouse held in the first four characters of the partner code.
    QString partnerWarehouse() const;
    QChar warehouseKind(const QString& warehouse) const;
    // Look-ups the calculation makes for every item, kept while the tables stay as they are.
    // What the lists of a tax row need: its sameness key and its rate text, read from it once.
    struct TaxRowInfo
    {
        const ZuvRecordData* row = nullptr;
        QString key;
        QString text;
    };
    static TaxRowInfo taxInfo(const ZuvRecord& row, int rate);
    struct Tariff
    {
        ZuvRecord header;
        std::vector<ZuvRecord> rates;
        std::array<std::vector<TaxRowInfo>, 3> info; // per rate, parallel to `rates`
    };
    struct FormulaSet
    {
        std::vector<ZuvRecord> lines; // the formula rows of the latest valid header, by RBR
    };
    ZuvNumber taxByFormulas(const FormulaSet& formulas, QChar taxMode);
    // The steps of a document's posting, in order.
    bool mayPostDocument();
    void openDocumentAreas();
    void prepareDocumentTexts();
    void startDocumentVariables();
    void publishItemVariables(const ZuvRecord& current);
    void sumItemResults(const ZuvRecord& current, std::vector<ZuvNumber>& totals);
    void postItemRelations(const QString& code);
    void giveSupplierXmlBases(const std::vector<ZuvRecord>& items);
    void summarizeDocument();
    // The steps of one item's calculation over what it reads once and the values it works out.
    struct ItemRun;
    void publishItem(const ItemRun& run);
    void applyDiscounts(ItemRun& run);
    void priceValueOnly(ItemRun& run);
    void applyCostsAndMargin(ItemRun& run);
    void applyTaxFormulas(ItemRun& run);
    void applySalePrices(ItemRun& run);
    void distributeItemTaxes(const ItemRun& run);
    void publishPerUnit(const ItemRun& run);
    std::vector<ZuvRecord> distributeOver(const Tariff& tariff, const ZuvNumber& amount, int rate, bool publishHeader,
                                          std::vector<TaxRowInfo>* infos = nullptr);
    // The item's tax rows of a rate into the lists and the document totals.
    void publishItemTax(const std::vector<ZuvRecord>& rows, const std::vector<TaxRowInfo>& infos, int rate);
    static void mergeInto(std::vector<ZuvRecord>& totals, std::vector<TaxRowInfo>& totalInfo,
                          const std::vector<ZuvRecord>& rows, const std::vector<TaxRowInfo>& infos);
    void publishTaxLists(const std::vector<ZuvRecord>& rows, const std::vector<TaxRowInfo>& infos, int rate,
                         bool total);
    ZuvValue& slot(const QString& upperName) { return m_script->slot(upperName); }
    void checkCaches();
    const Tariff& tariff(const QString& warehouse, const ZuvValue& date);
    const FormulaSet& formulas(const QString& kind, const ZuvValue& date);
    void indexCostRows();
    void postCosts(const ZuvRecord& row, const QString& account, const QString& formula, const QString& subanalytic,
                   const QString& warehouse, const QString& documentText);
    void postTaxes(const ZuvRecord& row, QChar kind, int n, const QString& account, const ZuvNumber& amount,
                   const QString& accountWarehouse, const QString& warehouse, const ZuvValue& tariffDate);
    void addLine(const ZuvRecord& row, ZuvRecord line, const QString& fax, bool debit);
    // The document's name (DOCUMENT_NAMES), else its kind.
    QString kindName(const ZuvValue& kind) const;

    std::shared_ptr<PostingData> m_data;
    std::unique_ptr<ZuvRuntime> m_rt;
    std::unique_ptr<PostingScript> m_script;
    // What the parts see of the run, and the parts.
    std::unique_ptr<PostingContext> m_context;
    std::unique_ptr<PopdvRecords> m_popdv;
    std::unique_ptr<PostingAdvances> m_advances;
    std::unique_ptr<DocumentDefinitions> m_definitions;
    std::unique_ptr<PostingLookups> m_postingLookups;
    std::unique_ptr<ZuvLocalData> m_lookups;
    std::unique_ptr<ZuvSql> m_sql;
    ZuvRecord m_global = zuvNewRecord();
    QHash<QString, QString> m_sources;
    Progress m_onProgress;
    bool m_official = false;
    std::uint64_t m_cacheGeneration = 0;
    // By tariff code, warehouse and Julian day (a missing date as the lowest day); by kind and day.
    std::map<std::tuple<QString, QString, std::int64_t>, Tariff> m_tariffs;
    std::map<std::pair<QString, std::int64_t>, FormulaSet> m_formulas;
    std::unordered_map<QString, QChar, ZuvQStringHash> m_warehouseKinds;
    std::unordered_map<QString, std::vector<ZuvRecord>, ZuvQStringHash> m_costRows; // by document and item
    // The items of every document, relations, warehouse accounts and chart rows (PostingLookups).
    const std::vector<ZuvRecord>& itemsOf(const ZuvRecord& document) { return m_postingLookups->itemsOf(document); }
    const std::vector<ZuvRecord>& relations(const QString& tip, const QString& key)
    {
        return m_postingLookups->relations(tip, key);
    }
    QString warehouseAccount(const QString& warehouse, int number)
    {
        return m_postingLookups->warehouseAccount(warehouse, number);
    }
    ZuvRecord chartRow(const QString& account) { return m_postingLookups->chartRow(account); }
    // Lines of `entries` per goods order, counted up to m_countedEntries.
    int linesOfOrder(const QString& order);
    QHash<QString, int> m_linesPerOrder;
    size_t m_countedEntries = 0;
    bool m_costRowsBuilt = false;
    std::array<std::vector<TaxRowInfo>, 3> m_totalInfo; // parallel to taxTotals while its rows are the same
    std::array<ZuvValue*, 18> m_publishSlots{};
    std::uint64_t m_publishVersion = 0;
};

} // namespace zuv
