/*
 * Turns chosen fiscal sales documents into goods postings in three stages: load, prepare and post.
 * Loading fills the code lists in m_tables, the documents, and one editable row for each partner
 * and item. Preparing takes the codes from those rows, checks rates and runs a trial calculation
 * locally, asks the server where the documents will go, and leaves the result in m_prepared.
 * Posting sends exactly that result, so changing a code in a row empties m_prepared and
 * preparation has to be repeated. After each await the code checks that the dialog still exists
 * before touching its members.
 */
#include "fiscal/sales_import/fiscal_sales_posting_dialog.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/server/sifarnici_api_client.h"
#include "auto_posting/engine/auto_posting_local_engine.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/engine/auto_posting_local_stock.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "fiscal/sales/fiscal_sales_json.h"
#include "fiscal/sales/fiscal_sales_model.h"
#include "fiscal/sales/fiscal_sales_posting.h"
#include "fiscal/sales/fiscal_sales_projection.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "fiscal/sales_import/fiscal_sales_transfer.h"
#include "goods/posting/posting_data.h"
#include "goods/posting/rob_kontiranje_engine.h"
#include "platform/app_error.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_window_fit.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace zuv {
namespace {

using fiscal_json::listOf;
using fiscal_json::textOf;

// The constructor reads the size under this key and done() saves it there, so sizes already
// remembered are lost if it changes.
const QString kGeometryId = QStringLiteral("fiscal-sales.posting");

// load() reads these in turn and stores each under its upper-case name. The local s_tbr is then
// replaced by the server's S_TBR.
const char* const kTables[] = {"s_roba", "s_roba_pp", "s_pp", "s_mag", "s_mag_d", "s_po", "s_tbr", "s_ss"};

// The article's rate by this workstation's code lists (its tariff in the document's warehouse on
// the document's date) must be the item's: another one means the local lists are stale. Without
// exactly one such article there is nothing to compare.
bool localTariffAgrees(const ZuvRecord& tables, const QString& code, const FiscalSalesDocument& document, const ZuvNumber& rate)
{
    // Without tables there is nothing to compare, so the item passes this check.
    if (!tables)
        return true;
    std::vector<ZuvRecord> articles;
    for (const ZuvValue& row : apItems(apGet(tables, u"S_ROBA"))) {
        // Both codes are trimmed, so padding blanks in a stored code do not hide the article.
        if (row.isRecord() && row.record() && AutoPostingLocalEngine::s(apGet(row, u"SIFRA")).trimmed() == code.trimmed())
            articles.push_back(row.record());
    }
    if (articles.size() != 1)
        return true;
    // The first ten characters are the day, so "2024-03-05T08:00:00" is read as 2024-03-05.
    const QDate date = QDate::fromString(document.date.left(10), Qt::ISODate);
    return AutoPostingLocalStock::tariff(articles.front(), document.warehouse, date, tables) == rate;
}

// The two JSON types are bridged through compact text. The order of the keys is lost on the way,
// because QJsonObject keeps its keys sorted.
QJsonObject jsonObjectOf(const ZuvJsonMap& map)
{
    return QJsonDocument::fromJson(zuvCompactJson(map)).object();
}

// Codes can be stored as numbers or as text, and this makes them comparable: 12 and "12" both read
// "12". A missing key or a null reads as empty text.
QString rowText(const QJsonObject& row, const char* key)
{
    const QJsonValue v = row.value(QLatin1StringView(key));
    return v.isDouble() ? QString::number(v.toDouble()) : v.toString();
}

// One code list as the posting reads it: every key in upper case.
QJsonArray upperRows(const QList<QVariantMap>& rows)
{
    QJsonArray list;
    for (const QVariantMap& row : rows) {
        QJsonObject upper;
        // A column "sifra" becomes "SIFRA", which is how the lookups in this dialog ask for it.
        for (auto it = row.begin(); it != row.end(); ++it)
            upper.insert(it.key().toUpper(), QJsonValue::fromVariant(it.value()));
        list.append(upper);
    }
    return list;
}

ZuvNumber numberOf(const QString& text)
{
    // Blank text becomes a default number and never reaches the parser.
    return text.trimmed().isEmpty() ? ZuvNumber() : ZuvNumber::parse(text.trimmed());
}

} // namespace

// Builds the window and draws it without documents; the documents are read later by load().
// m_repository is made from the member m_session, because the session parameter has been moved
// from by then.
FiscalSalesPostingDialog::FiscalSalesPostingDialog(AppSession session, QStringList documentIds, bool autoPost, bool showResult,
                                                   std::optional<FiscalSalesPostingTarget> target, QWidget* parent)
    : FiscalSalesWorkDialog(parent)
    , m_session(std::move(session))
    , m_ids(std::move(documentIds))
    , m_autoPost(autoPost)
    , m_showResult(showResult)
    , m_target(std::move(target))
    , m_repository(m_session)
{
    setObjectName(QStringLiteral("fiscalSalesPostingDialog"));
    setWindowTitle(QStringLiteral("RI-ZUZ — zbirna priprema robnog knjiženja"));
    // The size remembered by a close with Ctrl held, else 1180 by 760, inside the screen.
    ZuvKeyboardState::ensureInstalled();
    setMinimumSize(320, 240);
    // The size is looked up for this session, so the session must be in place before the window is
    // fitted to the screen.
    const QSizeF remembered = TableWindowPreferences::loadSize(zuvDesktopSession(m_session), kGeometryId).value_or(QSizeF(1180, 760));
    ZuvWindowFit::fitToScreen(this, remembered.toSize(), ZuvWindowFit::Placement::Centre);
    QVBoxLayout* layout = startLayout();
    m_line = new QLabel(this);
    m_line->setWordWrap(true);
    layout->addWidget(m_line);
    auto* tabs = new QHBoxLayout;
    m_tabGoods = new QPushButton(QStringLiteral("Roba i partneri"), this);
    m_tabRecap = new QPushButton(QStringLiteral("Rekapitulacija"), this);
    m_tabBuyers = new QPushButton(QStringLiteral("Kupci sa ID / javni sektor"), this);
    for (QPushButton* b : {m_tabGoods, m_tabRecap, m_tabBuyers}) {
        // The three buttons serve as tabs. redraw() sets which one is checked from m_tab, so the
        // checked state follows the shown list.
        b->setCheckable(true);
        tabs->addWidget(b);
    }
    tabs->addStretch(1);
    layout->addLayout(tabs);
    connect(m_tabGoods, &QPushButton::clicked, this, [this] { go(Goods); });
    connect(m_tabRecap, &QPushButton::clicked, this, [this] { go(Recap); });
    connect(m_tabBuyers, &QPushButton::clicked, this, [this] { go(Buyers); });
    // The controller is attached to the table on the goods tab. It is handed to
    // readyAfterEditing() before a tab change, a preparation, a posting or the saving of links, so
    // that an open row edit is dealt with first.
    m_controller = new ZuvTableController(this);
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("fiscalSalesPostingTable"));
    // An event filter sees a key before the table does, which lets eventFilter() take F2 for the
    // code picker.
    m_table->installEventFilter(this);
    layout->addWidget(m_table, 1);
    // Closing and the size hint at the left, the work at the right (also on a line of its own); a
    // narrow dialog wraps them instead of cutting them.
    ZuvFlowLayout* buttons = ZuvFlowLayout::inNewBox(this, 6);
    QWidget* buttonBox = buttons->parentWidget();
    m_close = new QPushButton(QStringLiteral("Zatvori"), buttonBox);
    m_remember = new QPushButton(QStringLiteral("Zapamti veze robe po magacinu"), buttonBox);
    m_prepare = new QPushButton(QStringLiteral("Pripremi i proveri"), buttonBox);
    m_post = new QPushButton(QStringLiteral("Proknjiži u Robno"), buttonBox);
    ZuvConfirmDialog::styleButton(m_post, ZuvConfirmDialog::ActionStyle::Filled);
    m_post->setDefault(true);
    buttons->addWidget(m_close);
    auto* sizeHint = new QLabel(QStringLiteral("Ctrl + izlaz: zapamti veličinu"), buttonBox);
    sizeHint->setObjectName(QStringLiteral("fiscalSalesPostingSizeHint"));
    sizeHint->setStyleSheet(QStringLiteral("color: #607d8b;"));
    buttons->addWidget(sizeHint);
    buttons->addWidget(m_remember);
    buttons->addWidget(m_prepare);
    buttons->addWidget(m_post);
    for (QPushButton* b : {m_remember, m_prepare, m_post})
        buttons->setPushedToLineEnd(b);
    layout->addWidget(buttonBox);
    // The window is not closed by this button while work is running, because that work still uses
    // its members.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            done(QDialog::Rejected);
    });
    connect(m_prepare, &QPushButton::clicked, this, [this] { prepare(); });
    connect(m_remember, &QPushButton::clicked, this, [this] { rememberLinks(); });
    connect(m_post, &QPushButton::clicked, this, [this] { post(); });
    // Has to come last, because redraw() uses the labels, tabs, table and buttons made above.
    redraw();
}

FiscalSalesPostingDialog::~FiscalSalesPostingDialog() = default;

// QDialog's accept() and reject() both end here, so the size is remembered however the window is
// closed through them. It is read before the base class closes the window.
void FiscalSalesPostingDialog::done(int result)
{
    if (ZuvKeyboardState::ctrlHeld()) {
        const ZuvDesktopSession session = zuvDesktopSession(m_session);
        // saveSize clears instead while Ctrl and Shift are held; the close goes on either way.
        if (!TableWindowPreferences::saveSize(session, kGeometryId, QSizeF(size())))
            qDebug().noquote() << QStringLiteral("Podešavanje nije sačuvano.");
    }
    FiscalSalesWorkDialog::done(result);
}

// The message stands in a read-only text box, so a long text scrolls and can be selected and
// copied. The window is a child of this dialog and goes with it.
void FiscalSalesPostingDialog::failed(const QString& text)
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("fiscalSalesPostingFailure"));
    dialog->setWindowTitle(QStringLiteral("RI-ZUZ — obrada nije završena"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(dialog->windowTitle(), dialog));
    auto* message = new QPlainTextEdit(text, dialog);
    message->setReadOnly(true);
    message->setMaximumSize(700, 400);
    layout->addWidget(message);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Zatvori"), QDialogButtonBox::RejectRole)->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    present(dialog);
}

// Finds the partner's code for a document. Without a buyer it is the document's own consumer
// partner, or empty if that is not text. With a buyer it is looked up in S_PP and returned only
// when exactly one entry fits; otherwise the row stays empty for the operator to choose.
QString FiscalSalesPostingDialog::partnerFor(const FiscalSalesDocument& document) const
{
    if (document.buyer.isEmpty())
        return document.consumerPartner.isText() ? document.consumerPartner.text() : QString();
    // The buyer may have a second part after the first colon: "123456789:0042" gives the PIB
    // "123456789" and the second part "0042". Without a colon the second part is empty and the PIB
    // alone decides.
    const QString pib = document.buyer.section(u':', 0, 0);
    const QString second = document.buyer.contains(u':') ? document.buyer.section(u':', 1) : QString();
    QStringList candidates;
    for (const QJsonValue& v : m_tables.value(QStringLiteral("S_PP")).toArray()) {
        const QJsonObject row = v.toObject();
        const QString rowPib = rowText(row, "PIB");
        // The list may hold the PIB with the prefix "RS", so "RS123456789" fits the buyer
        // "123456789" too.
        if (rowPib != pib && rowPib != QStringLiteral("RS") + pib)
            continue;
        // When there is a second part, it must equal the entry's JBKJS or its ID. This separates
        // partners that share one PIB.
        if (!second.isEmpty() && rowText(row, "JBKJS") != second && rowText(row, "ID") != second)
            continue;
        candidates.append(rowText(row, "SIFRA"));
    }
    // Two fitting entries are treated like none. The empty code also keeps loadAndMaybePost() from
    // posting by itself.
    return candidates.size() == 1 ? candidates.first() : QString();
}

// Returns false only when the dialog was destroyed during the reading, and callers must then stop
// at once. A list that could not be read is stored as empty and still returns true.
QCoro::Task<bool> FiscalSalesPostingDialog::loadTable(QString table)
{
    QPointer<FiscalSalesPostingDialog> self(this);
    const SifarnikRepository lists(m_session);
    // The article links are kept locally as "roba_pp".
    const QString local = table == u"s_roba_pp" ? QStringLiteral("roba_pp") : table;
    QList<QVariantMap> rows;
    try {
        const QFuture<QList<QVariantMap>> loading = lists.loadRows(local);
        rows = co_await zuvAwaited(loading);
    } catch (const AppError&) {
        // A code list this firm does not keep locally reads as empty.
    }
    if (!self)
        co_return false;
    // The key comes from the requested name, not from the local one: s_roba_pp is read as
    // "roba_pp" but stored as "S_ROBA_PP".
    m_tables.insert(table.toUpper(), upperRows(rows));
    co_return true;
}

// The order matters: all code lists come first, because partnerFor() and the recognition of goods
// read m_tables while the rows of each document are built.
QCoro::Task<void> FiscalSalesPostingDialog::load()
{
    QPointer<FiscalSalesPostingDialog> self(this);
    for (const char* name : kTables) {
        const QString table = QString::fromLatin1(name);
        if (!co_await loadTable(table))
            co_return;
    }
    // The local tariff list has no validity dates: the tariffs come from the server, as its own
    // check of the rates and the goods posting read them.
    const AutoPostingRepository gateway(m_session, QStringLiteral("RIZUZ"));
    QCoro::Task<QJsonObject> reading = gateway.serverPostingTables();
    const QJsonObject serverTables = co_await std::move(reading);
    if (!self)
        co_return;
    // Overwrites the list that the loop above stored under the same key. An error from the server
    // is not caught here, so it ends the loading.
    m_tables.insert(QStringLiteral("S_TBR"), serverTables.value(QStringLiteral("S_TBR")).toArray());
    for (const QString& id : m_ids) {
        FiscalSalesDocument document = co_await m_repository.readDocument(id);
        if (!self)
            co_return;
        // Missing articles are added only when the document asks for it and does not post by tax
        // rate. This happens before its rows are built, so that the new articles can be recognised
        // in them.
        if (document.options.flag(QStringLiteral("auto_add_goods")) && !document.options.flag(QStringLiteral("by_tax_rate"))) {
            ZuvJsonMap transfer;
            transfer.set(QStringLiteral("ids"), ZuvJsonList{ZuvJsonValue(document.id)});
            transfer.set(QStringLiteral("automatic"), true);
            QWidget* const context = this;
            const std::optional<ZuvJsonMap> transferred = co_await transferFiscalArticles(context, m_session, m_repository, transfer);
            if (!self)
                co_return;
            // No result means the operator cancelled. Loading stops here, so fewer documents than
            // ids are held and automatic posting does not follow.
            if (!transferred)
                throw AppError(QStringLiteral("Unos prvog artikla je otkazan."));
            const QString goods = QStringLiteral("s_roba");
            const QString links = QStringLiteral("s_roba_pp");
            // The transfer may have added articles and links, so both lists are read again before
            // fiscalSalesRecognizeGoods() uses them.
            if (!co_await loadTable(goods) || !co_await loadTable(links))
                co_return;
        }
        m_documents.append(document);
        // The partner row has index 0 and the goods rows start at 1. Group and index together
        // identify a row, which is how a saved edit finds its way back into m_rows.
        m_rows.append(QVariantMap{{QStringLiteral("group"), document.id},
                                  {QStringLiteral("index"), 0},
                                  {QStringLiteral("role"), QStringLiteral("Partner")},
                                  {QStringLiteral("document"), document.number},
                                  {QStringLiteral("source_name"), document.buyer.isEmpty() ? QStringLiteral("Potrošač")
                                                                                           : QStringLiteral("ID kupca: ") + document.buyer},
                                  {QStringLiteral("sifra"), partnerFor(document)},
                                  {QStringLiteral("factor"), QStringLiteral("1")}});
        const QList<FiscalDocumentLine> lines = fiscalSalesLines(document);
        for (int i = 0; i < lines.size(); ++i) {
            const FiscalDocumentLine& line = lines[i];
            const FiscalLineChoice choice = fiscalSalesRecognizeGoods(document, line, m_tables);
            // The gross amount is base plus tax with two decimals, so 100 and 20 show as "120.00".
            // The index is also the key under which prepareNow() sends the choice for this line.
            m_rows.append(QVariantMap{{QStringLiteral("group"), document.id},
                                      {QStringLiteral("index"), i + 1},
                                      {QStringLiteral("role"), QStringLiteral("Roba")},
                                      {QStringLiteral("document"), document.number},
                                      {QStringLiteral("source_name"), line.description},
                                      {QStringLiteral("source_code"), line.sellerCode},
                                      {QStringLiteral("quantity"), line.quantity},
                                      {QStringLiteral("gross"), salesNumber(numberOf(line.base) + numberOf(line.tax)).fixed(2)},
                                      {QStringLiteral("sifra"), choice.sifra},
                                      {QStringLiteral("factor"), choice.factor}});
        }
        // Drawing after each document lets the operator see the list grow while the rest are still
        // being read.
        redraw();
    }
}

// Runs the stages one after another and stops after the first that leaves an error or an
// incomplete result. The window then stays open with what was loaded, and the operator can go on
// by hand.
QCoro::Task<void> FiscalSalesPostingDialog::loadAndMaybePost()
{
    QPointer<FiscalSalesPostingDialog> self(this);
    // A lambda coroutine reads its captures from the lambda object, so the object is kept in a
    // local variable until the awaited run has ended.
    const std::function<QCoro::Task<void>()> loading = [this]() -> QCoro::Task<void> { co_await load(); };
    co_await run(loading);
    // Automatic posting needs every requested document: with three ids and two documents read, it
    // stops here.
    if (!self || !m_error.isEmpty() || !m_autoPost || m_documents.isEmpty() || m_documents.size() != m_ids.size() || m_rows.isEmpty())
        co_return;
    // A single row without a code, partner or goods, leaves the decision to the operator.
    for (const QVariantMap& row : m_rows)
        if (row.value(QStringLiteral("sifra")).toString().trimmed().isEmpty())
            co_return;
    const std::function<QCoro::Task<void>()> preparing = [this]() -> QCoro::Task<void> { co_await prepareNow(); };
    co_await run(preparing);
    // Posting follows only when each document has its prepared entry.
    if (!self || !m_error.isEmpty() || m_prepared.empty() || int(m_prepared.size()) != m_documents.size())
        co_return;
    const std::function<QCoro::Task<void>()> posting = [this]() -> QCoro::Task<void> { co_await postNow(); };
    co_await run(posting);
}

void FiscalSalesPostingDialog::go(Tab tab)
{
    QPointer<FiscalSalesPostingDialog> self(this);
    [](QPointer<FiscalSalesPostingDialog> self, Tab tab) -> QCoro::Task<void> {
        // The tab stays as it was when the open edit could not be finished or the dialog has gone.
        if (!co_await self->readyAfterEditing(self->m_controller) || !self)
            co_return;
        self->m_tab = tab;
        self->redraw();
    }(self, tab);
}

QCoro::Task<void> FiscalSalesPostingDialog::prepare()
{
    if (!co_await readyAfterEditing(m_controller))
        co_return;
    const std::function<QCoro::Task<void>()> work = [this]() -> QCoro::Task<void> { co_await prepareNow(); };
    co_await run(work);
}

// For each document it collects the chosen codes, gets the server's dependency data, builds the
// items and tries them in the local engine. One more call then asks for the destinations of all
// documents together. m_prepared is filled only at the end, so an exception on the way leaves it
// empty and posting blocked.
QCoro::Task<void> FiscalSalesPostingDialog::prepareNow()
{
    QPointer<FiscalSalesPostingDialog> self(this);
    // Cleared before anything can fail, so an earlier result cannot be posted after an
    // unsuccessful preparation.
    m_prepared.clear();
    ZuvJsonList prepared;
    for (const FiscalSalesDocument& document : m_documents) {
        QString partner;
        bool partnerSeen = false;
        QHash<QString, FiscalLineChoice> choices;
        ZuvJsonMap choicesJson;
        for (const QVariantMap& row : m_rows) {
            if (row.value(QStringLiteral("group")).toString() != document.id)
                continue;
            if (row.value(QStringLiteral("role")).toString() == u"Partner") {
                if (!partnerSeen)
                    partner = row.value(QStringLiteral("sifra")).toString();
                partnerSeen = true;
                continue;
            }
            const QString index = row.value(QStringLiteral("index")).toString();
            const FiscalLineChoice choice{row.value(QStringLiteral("sifra")).toString(), row.value(QStringLiteral("factor")).toString()};
            // A goods row without a code ends the whole preparation, including that of the other
            // documents.
            if (choice.sifra.isEmpty())
                throw AppError(QStringLiteral("Izaberite robu za sve stavke."));
            choices.insert(index, choice);
            choicesJson.set(index, ZuvJsonMap().set(QStringLiteral("sifra"), choice.sifra).set(QStringLiteral("factor"), choice.factor));
        }
        const QString operation = QStringLiteral("dependencies");
        ZuvJsonMap arguments;
        arguments.set(QStringLiteral("id"), document.id);
        arguments.set(QStringLiteral("choices"), choicesJson);
        arguments.set(QStringLiteral("partner_code"), partner);
        const ZuvJsonMap reply = co_await m_repository.call(operation, arguments);
        if (!self)
            co_return;
        const ZuvJsonValue* dependencyValue = reply.find(QStringLiteral("dependency"));
        // A reply without a dependency map counts as an empty one. An item with a rate of 20 then
        // fails the comparison below, because no rate is found for its code.
        const ZuvJsonMap dependencyMap = dependencyValue && dependencyValue->isMap() ? dependencyValue->map() : ZuvJsonMap();
        const QJsonObject dependency = jsonObjectOf(dependencyMap);
        const QList<ZuvJsonMap> items = fiscalSalesPostingItems(document, choices, dependency);

        // Each document works on its own copy, so what is done to the tables for one does not
        // reach m_tables or the next document.
        QJsonObject tables = m_tables;
        const std::unique_ptr<RobKontiranjeEngine> engine = fiscalSalesPostingEngine(tables, document, dependency);
        ZuvRecord header = zuvNewRecord();
        header->set(QStringLiteral("SIFOJ"), ZuvValue(document.warehouse));
        header->set(QStringLiteral("VRSTA"), ZuvValue(document.documentKind));
        // The trial header has this text in place of a number. The number shown to the operator
        // comes from the destinations reply.
        header->set(QStringLiteral("BROJ"), ZuvValue(QStringLiteral("~PREV")));
        header->set(QStringLiteral("DATUM"), ZuvValue(QDate::fromString(document.date.left(10), Qt::ISODate)));
        // The header takes the partner code from the server's dependency data, while the code
        // chosen in the row goes into the prepared document below.
        header->set(QStringLiteral("SIFPP"), ZuvValue(rowText(dependency, "partner_code")));
        header->set(QStringLiteral("BRDOK"), ZuvValue(document.number));
        // Only for this payment target are the amounts by payment put into the header, each under
        // its own key.
        if (document.options.text(QStringLiteral("payment_target")) == u"UNOS") {
            const ZuvJsonMap payments = fiscalSalesPaymentValues(document.options, document.receipts);
            for (const ZuvJsonMapEntry& e : payments.entries())
                header->set(e.key, ZuvValue(salesNumber(e.value.text())));
        }
        engine->doc = header;
        const QJsonObject rates = dependency.value(QStringLiteral("rates")).toObject();
        const ZuvValue localTablesValue = apFromJson(tables);
        const ZuvRecord localTables = localTablesValue.isRecord() ? localTablesValue.record() : ZuvRecord();
        // The tariffs travel with tagged dates and figures; a tariff kept as one current rate reads dated.
        if (localTables)
            localTables->set(QStringLiteral("S_TBR"), AutoPostingLocalStock::datedTariffs(decodePosting(tables.value(QStringLiteral("S_TBR")))));
        ZuvJsonList itemList;
        for (const ZuvJsonMap& item : items) {
            const QString code = textOf(item, "SIFRA");
            const QJsonValue rate = rates.value(code.trimmed());
            // The server's rate for the trimmed code may be a number or text. Both are read as
            // ZuvNumber before the comparison, and an item whose rate differs stops the
            // preparation.
            if (numberOf(textOf(item, "POREZ")) != numberOf(rate.isDouble() ? QString::number(rate.toDouble()) : rate.toString()))
                throw AppError(QStringLiteral("Poreska stopa robe ") + code + QStringLiteral(" ne odgovara izvoru."));
            // The second check compares the same rate with the local code lists. It is separate so
            // that the operator is told to refresh the lists instead of looking for an error in
            // the source.
            if (!localTariffAgrees(localTables, code, document, numberOf(textOf(item, "POREZ"))))
                throw AppError(QStringLiteral("Lokalni tarifni podaci nisu usaglašeni. Osvežite šifarnike."));
            // The engine gets its own record built from the item, and the item itself goes on to
            // the server as it was. Nothing is read back from the engine, but an exception during
            // the calculation ends the preparation.
            ZuvRecord trial = zuvNewRecord();
            for (const ZuvJsonMapEntry& e : item.entries()) {
                // These fields must reach the engine as numbers even when the item holds them as
                // text: a KOLICINA of "2" becomes the number 2, while a SIFRA of "0012" stays text
                // and keeps its zeros.
                static const QStringList kNumbers{QStringLiteral("KOLICINA"), QStringLiteral("CENA"), QStringLiteral("CENA2"),
                                                  QStringLiteral("POREZ"),    QStringLiteral("NKP_1"), QStringLiteral("NKP_2"),
                                                  QStringLiteral("NKP_3")};
                if (kNumbers.contains(e.key))
                    trial->set(e.key, ZuvValue(numberOf(e.value.isText() ? e.value.text() : QString::number(e.value.toInteger()))));
                else if (e.value.isText())
                    trial->set(e.key, ZuvValue(e.value.text()));
                else if (e.value.isInteger())
                    trial->set(e.key, ZuvValue(static_cast<long long>(e.value.toInteger())));
            }
            // These are set after the item's own fields, so a field of the same name in the item
            // is replaced.
            for (const char* zero : {"RABAT", "RABAT2", "MARZA", "ZTROS", "OLDMAR", "CENA1", "RAZLIKA"})
                trial->set(QString::fromLatin1(zero), ZuvValue(ZuvNumber()));
            engine->item = trial;
            engine->calculate();
            itemList.push_back(item);
        }
        ZuvJsonMap ready;
        ready.set(QStringLiteral("id"), document.id);
        ready.set(QStringLiteral("choices"), choicesJson);
        ready.set(QStringLiteral("partner_code"), partner);
        // Ties the prepared document to the dependency data it was checked against.
        ready.set(QStringLiteral("dependency_revision"), rowText(dependency, "revision"));
        ready.set(QStringLiteral("items"), itemList);
        // Without a target given at opening, the key is left out altogether.
        if (m_target)
            ready.set(QStringLiteral("target"), ZuvJsonMap().set(QStringLiteral("vnal"), m_target->vnal).set(QStringLiteral("nalog"), m_target->nalog));
        prepared.push_back(ready);
    }
    // Asked once for all documents, and only after every one has passed the checks above.
    const QString operation = QStringLiteral("destinations");
    ZuvJsonMap arguments;
    arguments.set(QStringLiteral("documents"), prepared);
    const ZuvJsonMap reply = co_await m_repository.call(operation, arguments);
    if (!self)
        co_return;
    for (ZuvJsonValue& ready : prepared) {
        ZuvJsonMap map = ready.map();
        const QString id = textOf(map, "id");
        // Results are matched by id, so their order in the reply does not matter. A copy stays in
        // m_destinations for the recapitulation and for the names in the result window.
        for (const ZuvJsonValue& r : listOf(reply, "results")) {
            if (r.isMap() && textOf(r.map(), "id") == id) {
                map.set(QStringLiteral("destination"), r.map());
                m_destinations.insert(id, r.map());
            }
        }
        // The map changed above is a copy, so without this line the destination would not reach
        // m_prepared.
        ready = map;
    }
    m_prepared = prepared;
    // One document that asks for the recapitulation is enough to open that tab for all.
    bool recap = false;
    for (const FiscalSalesDocument& d : m_documents)
        recap = recap || d.options.flag(QStringLiteral("show_recap"));
    m_tab = recap ? Recap : Goods;
}

QCoro::Task<void> FiscalSalesPostingDialog::post()
{
    // If an open edit is saved at this point, saving clears m_prepared and postNow() then asks for
    // a new preparation.
    if (!co_await readyAfterEditing(m_controller))
        co_return;
    const std::function<QCoro::Task<void>()> work = [this]() -> QCoro::Task<void> { co_await postNow(); };
    co_await run(work);
}

// Sends the prepared documents exactly as the last preparation left them; nothing is calculated
// again from the rows.
QCoro::Task<void> FiscalSalesPostingDialog::postNow()
{
    QPointer<FiscalSalesPostingDialog> self(this);
    if (m_prepared.empty())
        throw AppError(QStringLiteral("Izbor je promenjen. Ponovite pripremu i proveru."));
    const QString operation = QStringLiteral("post");
    ZuvJsonMap arguments;
    arguments.set(QStringLiteral("documents"), m_prepared);
    const ZuvJsonMap reply = co_await m_repository.call(operation, arguments);
    if (!self)
        co_return;
    // Kept before the order headers are refreshed, so the result of the posting is not lost if
    // that refresh fails.
    m_answer = reply;
    // The posting can change the order headers, so the cached ones are dropped before the new ones
    // are requested.
    SifarnikRepository::invalidateOrderHeaders();
    try {
        const QFuture<void> headers = SifarnikRepository(m_session).syncOrderHeaders(true);
        co_await zuvAwaited(headers);
    } catch (const AppError&) {
        // The documents are posted; a stale local copy of the order headers refreshes later.
    }
    if (!self)
        co_return;
    // With a result window this dialog closes once that window is closed; without one it closes at
    // once. Both ways end as accepted.
    if (m_showResult)
        showResults(reply);
    else
        done(QDialog::Accepted);
}

// Lists where each document ended up. The reply gives the order and number, the source number
// comes from m_documents through the invoice id, and the document name comes from the destinations
// kept by the preparation.
void FiscalSalesPostingDialog::showResults(const ZuvJsonMap& answer)
{
    const ZuvJsonList& results = listOf(answer, "results");
    QList<ZuvTableRow> rows;
    for (const ZuvJsonValue& r : results) {
        const ZuvJsonMap& m = r.map();
        const QString id = textOf(m, "invoice_id");
        QString number;
        for (const FiscalSalesDocument& d : m_documents)
            if (d.id == id)
                number = d.number;
        // If no destination was kept for the id, the name stays empty and the rest of the row is
        // still shown.
        const QString name = m_destinations.contains(id) ? textOf(m_destinations.value(id), "document_name") : QString();
        rows.append(ZuvTableRow{{QStringLiteral("document"), number},
                                {QStringLiteral("order"), textOf(m, "vnal") + QStringLiteral(" / ") + textOf(m, "nalog")},
                                {QStringLiteral("kind"), textOf(m, "vrsta") + QStringLiteral(" — ") + name},
                                {QStringLiteral("broj"), textOf(m, "broj")},
                                {QStringLiteral("sifoj"), textOf(m, "sifoj")}});
    }
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("fiscalSalesPostingResult"));
    dialog->setWindowTitle(QStringLiteral("Proknjiženo dokumenata: %1").arg(results.size()));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(dialog->windowTitle(), dialog));
    auto* grid = new ZuvTable(dialog);
    ZuvTableConfig config;
    config.columns = {fiscalSalesColumn("document", "Izvorni dokument", 220), fiscalSalesColumn("order", "Robni nalog", 160),
                      fiscalSalesColumn("kind", "Oznaka i naziv dokumenta", 250), fiscalSalesColumn("broj", "Broj dokumenta", 140), fiscalSalesColumn("sifoj", "Magacin", 100)};
    config.rowActions = {};
    ZuvTableParams params;
    params.editable = false;
    grid->build(std::move(rows), std::move(config), std::move(params));
    grid->setMinimumSize(1000, 300);
    layout->addWidget(grid, 1);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Zatvori"), QDialogButtonBox::RejectRole)->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The posting dialog is closed from this callback, so the operator can read the results first.
    present(dialog, [this] { done(QDialog::Accepted); });
}

// Draws the whole window again from the members: busy state, error, tabs, buttons and the table of
// the current tab. Code that changes m_rows, m_tab or m_prepared needs a call to it before the
// change can be seen.
void FiscalSalesPostingDialog::redraw()
{
    m_busyBar->setRunning(m_busy);
    m_errorLine->setText(m_error);
    m_errorLine->setVisible(!m_error.isEmpty());
    m_line->setText(QStringLiteral("Dokumenata: %1 · Enter / F2: izbor ili dodavanje u centralnom šifarniku").arg(m_documents.size()));
    // The tab for buyers with an ID appears as soon as one document has the option, and is hidden
    // when none does.
    bool buyers = false;
    for (const FiscalSalesDocument& d : m_documents)
        buyers = buyers || d.options.flag(QStringLiteral("public_buyers"));
    m_tabBuyers->setVisible(buyers);
    m_tabGoods->setChecked(m_tab == Goods);
    m_tabRecap->setChecked(m_tab == Recap);
    m_tabBuyers->setChecked(m_tab == Buyers);
    for (QPushButton* b : {m_tabGoods, m_tabRecap, m_tabBuyers, m_close, m_prepare})
        b->setEnabled(!m_busy);
    bool linking = false;
    // The same two options decide in rememberLinks() which rows are saved, so the button is
    // enabled only when at least one document could have a link to remember.
    for (const FiscalSalesDocument& d : m_documents)
        linking = linking || (d.options.flag(QStringLiteral("use_warehouse_goods_links")) && !d.options.flag(QStringLiteral("by_tax_rate")));
    m_remember->setEnabled(!m_busy && linking);
    // Posting needs a finished preparation. Any change that empties m_prepared disables the button
    // at the next drawing.
    m_post->setEnabled(!m_busy && !m_prepared.empty());

    // The table callbacks below can be called or resumed after the dialog has closed, so they hold
    // this guarded pointer and check it first.
    QPointer<FiscalSalesPostingDialog> self(this);
    ZuvTableConfig config;
    config.rowActions = {};
    ZuvTableParams params;
    params.editable = false;
    QList<ZuvTableRow> rows;
    if (m_tab == Goods) {
        ZuvTableColumn code = fiscalSalesColumn("sifra", "Šifra (F2)", 160);
        code.editable = true;
        code.lookupFromCell = true;
        code.saveAfterLookup = true;
        // No answer leaves the cell as it was, both when the picker was cancelled and when the
        // dialog has gone.
        code.lookup = [self](QWidget* anchor, ZuvTableRow& row, QString, QString text) -> QCoro::Task<ZuvLookupAnswer> {
            if (!self)
                co_return std::nullopt;
            const std::optional<QString> chosen = co_await self->pick(anchor, row, text);
            if (!chosen)
                co_return std::nullopt;
            co_return ZuvLookupResult::plain(*chosen);
        };
        config.columns = {fiscalSalesColumn("document", "Dokument", 190), fiscalSalesColumn("role", "Vrsta", 90), fiscalSalesColumn("source_name", "Izvorna stavka / ID", 340),
                          code, fiscalSalesNumberColumn("quantity", "Količina", 120), fiscalSalesMoneyColumn("gross", "Iznos", 120)};
        config.enterEditsRow = true;
        config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(true); };
        for (const QVariantMap& r : m_rows)
            rows.append(ZuvTableRow(r));
        params.editable = !m_busy;
        params.controller = m_controller;
        // Keeps the selection when the table is built again. Index 5 with three rows becomes 2,
        // and -1 becomes 0; the inner maximum keeps the upper limit at 0 for an empty list.
        params.selectedIndex = std::clamp(m_table->selectedIndex(), 0, std::max(0, int(m_rows.size()) - 1));
        params.onSaveRow = [self](ZuvTableRow, ZuvTableRow edited) -> QCoro::Task<void> {
            if (!self)
                co_return;
            // Only the code is taken from the edited row, so the quantities and names read from
            // the document stay as they were.
            for (QVariantMap& row : self->m_rows) {
                if (row.value(QStringLiteral("group")) == edited.value(QStringLiteral("group"))
                    && row.value(QStringLiteral("index")).toInt() == edited.value(QStringLiteral("index")).toInt())
                    row.insert(QStringLiteral("sifra"), edited.value(QStringLiteral("sifra")).toString().trimmed());
            }
            // The prepared documents hold the old code, so they must not be posted any more.
            self->m_prepared.clear();
            self->redraw();
        };
    } else if (m_tab == Recap) {
        config.columns = {fiscalSalesColumn("number", "Dokument", 220),         fiscalSalesDateColumn("date", "Datum", 120),
                          fiscalSalesColumn("target_order", "Robni nalog", 160), fiscalSalesColumn("target_document", "Oznaka i naziv dokumenta", 230),
                          fiscalSalesColumn("target_number", "Broj dokumenta", 160), fiscalSalesColumn("warehouse", "Magacin", 120),
                          fiscalSalesColumn("kind", "Vrsta", 220),             fiscalSalesNumberColumn("count", "Računa", 120),
                          fiscalSalesMoneyColumn("gross", "Ukupno", 120)};
        for (const FiscalSalesDocument& d : m_documents) {
            // Until a destination is known, the order reads as the document's own kind of order
            // with " / novi" and the number is empty. Afterwards both come from the server's
            // reply.
            const bool placed = m_destinations.contains(d.id);
            const ZuvJsonMap destination = m_destinations.value(d.id);
            rows.append(ZuvTableRow{{QStringLiteral("number"), d.number},
                                    {QStringLiteral("date"), d.date},
                                    {QStringLiteral("target_order"), placed ? textOf(destination, "vnal") + QStringLiteral(" / ") + textOf(destination, "nalog")
                                                                            : d.vnal + QStringLiteral(" / novi")},
                                    {QStringLiteral("target_document"),
                                     d.documentKind + QStringLiteral(" — ") + (placed ? textOf(destination, "document_name") : QString())},
                                    {QStringLiteral("target_number"), placed ? textOf(destination, "broj") : QString()},
                                    {QStringLiteral("warehouse"), d.warehouse},
                                    {QStringLiteral("kind"), d.kind},
                                    {QStringLiteral("count"), QString::number(d.receipts.size())},
                                    {QStringLiteral("gross"), d.gross}});
        }
    } else {
        config.columns = {fiscalSalesColumn("pfr", "PFR broj", 260), fiscalSalesColumn("buyer_id", "ID kupca PIB:JBKJS", 250), fiscalSalesDateColumn("date", "Datum", 120),
                          fiscalSalesMoneyColumn("gross", "Ukupno", 120)};
        // One row for each receipt that gives a buyer key. Receipts without one are left out, so
        // this list can be shorter than the document's receipt count.
        for (const FiscalSalesDocument& d : m_documents)
            for (const FiscalReceipt& r : d.receipts)
                if (!fiscalSalesBuyerKey(r.buyerId).isEmpty())
                    rows.append(ZuvTableRow{{QStringLiteral("pfr"), r.pfr},
                                            {QStringLiteral("buyer_id"), r.buyerId},
                                            {QStringLiteral("date"), r.date},
                                            {QStringLiteral("gross"), r.gross}});
    }
    m_table->build(std::move(rows), std::move(config), std::move(params));
}

// Takes F2 on the goods tab while nothing is running and no row is being edited. Other keys, and
// F2 with a modifier, go on to the table.
bool FiscalSalesPostingDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress && m_tab == Goods && !m_busy && !m_table->isRowEditing()
        && !m_table->isBusy()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter opens the code for typing (F2 chooses from there too).
        const bool chooses = key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_F2;
        // The table's index is used directly in m_rows, which works because redraw() adds the
        // goods rows in the same order.
        if (chooses && m_table->selectedIndex() >= 0 && m_table->selectedIndex() < m_rows.size()) {
            chooseCode(m_table->selectedIndex());
            // Reports the key as handled, so the table does not act on it as well.
            return true;
        }
    }
    return FiscalSalesWorkDialog::eventFilter(watched, event);
}

QCoro::Task<void> FiscalSalesPostingDialog::chooseCode(int index)
{
    QPointer<FiscalSalesPostingDialog> self(this);
    // The row is copied, because m_rows may change while the picker is open.
    const ZuvTableRow row(m_rows.at(index));
    const std::optional<QString> chosen = co_await pick(m_table, row, row.value(QStringLiteral("sifra")).toString());
    // The index is checked again after the wait, since it was valid only when the picker was
    // opened.
    if (!self || !chosen || index >= m_rows.size())
        co_return;
    m_rows[index].insert(QStringLiteral("sifra"), chosen->trimmed());
    m_prepared.clear();
    redraw();
    m_table->setFocus();
}

// Opens the partner or article list depending on the row's role and returns the chosen code, or
// nothing when cancelled. Before returning it makes sure that m_tables has a fresh copy of that
// list, so later lookups can find an entry added in the picker.
QCoro::Task<std::optional<QString>> FiscalSalesPostingDialog::pick(QWidget* anchor, ZuvTableRow row, QString text)
{
    QPointer<FiscalSalesPostingDialog> self(this);
    const bool partner = row.value(QStringLiteral("role")).toString() == u"Partner";
    const QString entity = partner ? QStringLiteral("partneri") : QStringLiteral("roba");
    const QString title = row.value(QStringLiteral("role")).toString() + QStringLiteral(" — ") + row.value(QStringLiteral("source_name")).toString();
    ZuvSifarnikPickerOptions options;
    options.initialCode = text;
    const std::optional<QVariantMap> picked = co_await openSifarnikPicker(anchor, entity, m_session, title, options);
    if (!self || !picked)
        co_return std::nullopt;
    QString code = picked->value(QStringLiteral("sifra")).toString();
    // The picked row may have its code under a lower-case or an upper-case key, so both are tried
    // before the choice is given up.
    if (code.isEmpty())
        code = picked->value(QStringLiteral("SIFRA")).toString();
    if (code.isEmpty())
        co_return std::nullopt;
    // An entry just added to the central list is not local yet: the next preparation's checks read it.
    const QString local = partner ? QStringLiteral("s_pp") : QStringLiteral("s_roba");
    const SifarnikRepository lists(m_session);
    const auto holds = [&code](const QList<QVariantMap>& rows) {
        return std::any_of(rows.begin(), rows.end(), [&code](const QVariantMap& r) {
            const QString stored = r.contains(QStringLiteral("sifra")) ? r.value(QStringLiteral("sifra")).toString() : r.value(QStringLiteral("SIFRA")).toString();
            return stored == code;
        });
    };
    QFuture<QList<QVariantMap>> reading = lists.loadRows(local);
    QList<QVariantMap> rows = co_await zuvAwaited(reading);
    if (!self)
        co_return std::nullopt;
    // The server is asked only when the chosen code is missing locally, so picking a known entry
    // costs one local read. After the synchronisation the list is read again, because the first
    // rows are outdated.
    if (!holds(rows)) {
        QFuture<SifarnikSyncResult> syncing = lists.syncTable(local, true);
        co_await zuvAwaited(syncing);
        if (!self)
            co_return std::nullopt;
        reading = lists.loadRows(local);
        rows = co_await zuvAwaited(reading);
        if (!self)
            co_return std::nullopt;
    }
    // Replaces the whole list in the upper-case form that the checks in prepareNow() expect.
    m_tables.insert(local.toUpper(), upperRows(rows));
    co_return code;
}

// Saves which source name and code belong to an article in a given warehouse, so that the links
// are there for later documents. Rows whose document does not use such links are skipped, and an
// existing different link is never overwritten.
QCoro::Task<void> FiscalSalesPostingDialog::rememberLinks()
{
    if (!co_await readyAfterEditing(m_controller))
        co_return;
    QPointer<FiscalSalesPostingDialog> self(this);
    const std::function<QCoro::Task<void>()> work = [this, self]() -> QCoro::Task<void> {
        QSet<QString> handled;
        const server::SifarniciApiClient api(m_session.displayWorkServerUrl(), SifarnikRepository::codeRulesSource());
        // A copy is walked through, because the loop waits for the server and m_rows could change
        // meanwhile.
        const QList<QVariantMap> rows = m_rows;
        for (const QVariantMap& row : rows) {
            if (row.value(QStringLiteral("role")).toString() != u"Roba")
                continue;
            const auto document = std::find_if(m_documents.cbegin(), m_documents.cend(), [&row](const FiscalSalesDocument& d) {
                return d.id == row.value(QStringLiteral("group")).toString();
            });
            if (document == m_documents.cend() || document->options.flag(QStringLiteral("by_tax_rate"))
                || !document->options.flag(QStringLiteral("use_warehouse_goods_links")))
                continue;
            const QString code = row.value(QStringLiteral("sifra")).toString();
            // The link's owner is the warehouse with a colon before it. For warehouse "01" and
            // article "1234" the owner is ":01" and the key below is ":01|1234".
            const QString owner = u':' + document->warehouse;
            if (code.isEmpty())
                throw AppError(QStringLiteral("Najpre izaberite robu za sve stavke."));
            const QString key = owner + u'|' + code;
            // The same article in the same warehouse is handled once, even when it appears in
            // several rows or documents. The first row's name and code are the ones used.
            if (handled.contains(key))
                continue;
            handled.insert(key);
            const QString name = row.value(QStringLiteral("source_name")).toString();
            QList<QJsonObject> existing;
            for (const QJsonValue& v : m_tables.value(QStringLiteral("S_ROBA_PP")).toArray())
                if (rowText(v.toObject(), "SIFPP") == owner && rowText(v.toObject(), "SIFRA") == code)
                    existing.append(v.toObject());
            // A single link with the same name is already what would be saved, so there is nothing
            // to do.
            if (existing.size() == 1 && rowText(existing.first(), "NAZIV") == name)
                continue;
            // Another name, or more than one link, needs a decision by the operator. The work ends
            // here, and links saved for earlier rows stay saved.
            if (!existing.isEmpty())
                throw AppError(QStringLiteral("Roba ") + code
                               + QStringLiteral(" već ima drugu vezu za magacin. Proverite uporedni šifarnik; veza nije prepisana."));
            const QString sourceCode = row.value(QStringLiteral("source_code")).toString();
            const QString factor = row.value(QStringLiteral("factor")).toString();
            // The seller's code is stored as both the second code and the barcode. A missing
            // factor is saved as "1", one unit for one unit.
            const QJsonObject link{{QStringLiteral("sifpp"), owner}, {QStringLiteral("sifra"), code},
                                   {QStringLiteral("sifra2"), sourceCode}, {QStringLiteral("barkod"), sourceCode},
                                   {QStringLiteral("naziv"), name}, {QStringLiteral("pak"), factor.isEmpty() ? QStringLiteral("1") : factor}};
            server::SifarnikSaveOptions options;
            options.preserveSourceCode = true;
            QFuture<void> saving = api.sifarniciSave(QStringLiteral("roba_pp"), m_session.firmId(), m_session.displayPosGod(), link,
                                                     m_session.bearerToken(), options);
            co_await zuvAwaited(saving);
            if (!self)
                co_return;
            QJsonArray links = m_tables.value(QStringLiteral("S_ROBA_PP")).toArray();
            // Added to the list in memory as well, with the three fields compared above. Without
            // it, a second use of the button would not find the link and would save it again.
            links.append(QJsonObject{{QStringLiteral("SIFPP"), owner}, {QStringLiteral("SIFRA"), code}, {QStringLiteral("NAZIV"), name}});
            m_tables.insert(QStringLiteral("S_ROBA_PP"), links);
        }
        // The local copy is refreshed once after all rows, not after each save.
        QFuture<SifarnikSyncResult> syncing = SifarnikRepository(m_session).syncTable(QStringLiteral("roba_pp"), true);
        co_await zuvAwaited(syncing);
    };
    co_await run(work);
}

// Opens the posting dialog, waits for it and passes its answer to the caller.
QCoro::Task<std::optional<ZuvJsonMap>> showFiscalSalesPosting(QWidget* context, AppSession session, QStringList documentIds,
                                                              bool autoPost, bool showResult,
                                                              std::optional<FiscalSalesPostingTarget> target)
{
    // Closing the parent can destroy the dialog during the wait. The guarded pointer shows
    // afterwards whether it still has to be deleted.
    QPointer<FiscalSalesPostingDialog> dialog =
        new FiscalSalesPostingDialog(std::move(session), std::move(documentIds), autoPost, showResult, std::move(target), context);
    FiscalSalesPostingDialog* shown = dialog;
    QCoro::Task<std::optional<ZuvJsonMap>> choosing = zuvChooseInDialog<ZuvJsonMap>(shown, context, [shown] { return shown->answer(); });
    std::optional<ZuvJsonMap> posted = co_await choosing;
    // The deletion is left to the event loop, so the dialog is not destroyed in the middle of its
    // own closing code.
    if (dialog)
        dialog->deleteLater();
    co_return posted;
}

} // namespace zuv
