/*
 * Shows one sales document: its receipts in an upper table and, below it, the items, taxes,
 * payments or source XML of the chosen receipt. m_selected, m_tab and m_message hold the state;
 * handlers change them and call redraw(), which sets labels and buttons and has rebuildTab()
 * refill the lower half. The index the upper table reports is used directly in
 * m_document.receipts, whose order the rows follow. From here a receipt can be viewed or verified
 * in the browser, and the whole document put into a PDF report.
 */
#include "fiscal/sales_import/fiscal_sales_detail_dialog.h"

#include "app/desktop/zuv_native_preview.h"
#include "fiscal/receipts/fisk_receipt.h"
#include "fiscal/receipts_ui/fisk_receipt_view.h"
#include "fiscal/sales_import/fiscal_sales_report.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_dialogs.h"
#include "platform/zuv_xml_depth.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_flow_layout.h"

#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <pugixml.hpp>

namespace zuv {
namespace {

// Loading in the constructor and saving in done() must use the same key, or the size is not found
// again.
const QString kGeometryId = QStringLiteral("fiscal-sales.detail");

// A FiscalSalesBrowser service found from the given object gets the address. Without one, or when
// its open function is not set, the desktop's own browser does.
void openInBrowser(const QObject* from, const QUrl& url)
{
    if (const auto* browser = ZuvServices::find<FiscalSalesBrowser>(from); browser && browser->open)
        browser->open(url);
    else
        QDesktopServices::openUrl(url);
}

// The text of the first element of the first name that occurs anywhere in the document.
QString sourceField(const pugi::xml_document& xml, std::initializer_list<const char*> names)
{
    // The order of the names decides, not the order in the document. XML names are case-sensitive,
    // so callers list the spellings they accept.
    for (const char* name : names) {
        const pugi::xpath_node found = xml.select_node((QByteArray("//") + name).constData());
        // The first name that is found ends the search even when its element is empty; later names
        // are then not tried.
        if (found)
            return QString::fromUtf8(found.node().text().get()).isEmpty() ? QString::fromUtf8(found.node().child_value())
                                                                         : QString::fromUtf8(found.node().text().get());
    }
    return {};
}

// Escape in any of the dialog's tables closes the dialog.
std::function<std::optional<bool>(QKeyEvent*)> escapeCloses(QDialog* owner)
{
    // The handler is stored in a table and may be called when the dialog is already gone, so it
    // holds a QPointer and not a plain pointer.
    const QPointer<QDialog> dialog(owner);
    return [dialog](QKeyEvent* e) -> std::optional<bool> {
        if (dialog && e->type() == QEvent::KeyPress && e->key() == Qt::Key_Escape) {
            // Goes through done(), so a changed window size is saved on this way out too.
            dialog->done(QDialog::Rejected);
            return true;
        }
        return std::nullopt;
    };
}

// Adds the amounts as ZuvNumber, after salesNumber() has converted each one. A receipt without
// taxes gives the default ZuvNumber.
ZuvNumber sumOf(const QList<FiscalTax>& taxes)
{
    ZuvNumber sum;
    for (const FiscalTax& t : taxes)
        sum = sum + salesNumber(t.tax);
    return sum;
}

} // namespace

// Accepts an https link to the verification host whose path starts with /v/. Strict parsing
// rejects a malformed link instead of repairing it, so an empty or broken one fails at isValid().
// The general /verify page on the same host fails at the path. verify() relies on this to choose
// between opening the link and a check by hand.
bool fiscalSalesSignedLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() && url.scheme() == u"https" && url.host().toLower() == fiskVerificationHost().toLower()
        && url.path().startsWith(QLatin1String("/v/"));
}

// Gathers what the receipt viewer needs. Link and QR code come from the receipt's own fields first
// and from elements of its source XML second. The journal comes from the XML, or is composed from
// the receipt's data.
ZuvJsonMap fiscalSalesReceiptViewSource(const FiscalReceipt& r)
{
    pugi::xml_document xml;
    const QByteArray raw = r.sourceXml.toUtf8();
    // A failed parse can leave part of a tree behind, and a tree that is too deep is not searched.
    // After reset() the document is empty, so each sourceField() call returns an empty string and
    // the fallbacks below take over without an error.
    if (!xml.load_buffer(raw.constData(), size_t(raw.size())) || !zuvXmlDepthWithin(xml))
        xml.reset();
    QString link = r.verificationUrl;
    if (link.isEmpty())
        link = sourceField(xml, {"VerificationUrl", "VerificationURL", "verificationUrl", "verification_url"});
    QString qr = r.verificationQrCode.value_or(QString());
    if (qr.isEmpty())
        qr = sourceField(xml, {"VerificationQRCode", "VerificationQrCode", "verification_qr_code", "QRCode", "QrCode"});
    // A QR value that is a web address is treated as a link. It becomes the link when none was
    // found, and is cleared from qr either way, so verification_qr_code never holds an address of
    // this kind.
    if (qr.startsWith(QLatin1String("https://")) || qr.startsWith(QLatin1String("http://"))) {
        if (link.isEmpty())
            link = qr;
        qr.clear();
    }
    QString journal = sourceField(xml, {"Journal", "journal"});
    // Without a journal in the XML, a readable one is put together so that the viewer still has
    // text to show.
    if (journal.isEmpty()) {
        QStringList lines{QStringLiteral("Pregled podataka fiskalnog računa"),
                          r.location + QStringLiteral(" · PIB: ") + r.tin,
                          QStringLiteral("PFR: ") + r.pfr,
                          r.invoiceType + QStringLiteral(" · ") + r.transactionType,
                          QStringLiteral("Vreme: ") + r.time + QStringLiteral(" · Brojač: ") + r.counter,
                          QStringLiteral("Kupac: ") + r.buyerId,
                          QStringLiteral("Kasir: ") + r.cashier,
                          QString()};
        // The line total is the receipt's own gross, not quantity times price worked out here, so
        // it shows what the receipt states.
        for (const FiscalLine& l : r.lines)
            lines << l.name + QStringLiteral("\n  ") + salesDisplayNumber(l.quantity) + QStringLiteral(" × ") + salesDisplayMoney(l.unitPrice)
                         + QStringLiteral(" = ") + salesDisplayMoney(l.gross);
        lines << QString() << QStringLiteral("Ukupno: ") + salesDisplayMoney(r.gross);
        for (const FiscalTax& t : r.taxes)
            lines << QStringLiteral("Porez ") + salesDisplayNumber(t.rate) + QStringLiteral("%: ") + salesDisplayMoney(t.tax);
        for (const FiscalPayment& p : r.payments)
            lines << p.type + QStringLiteral(": ") + salesDisplayMoney(p.amount);
        journal = lines.join(u'\n');
    }
    // total_amount carries the receipt's own text, while the composed journal shows amounts
    // formatted for display. raw holds the source XML even when it could not be parsed.
    return ZuvJsonMap()
        .set("source_kind", "RI-ZUZ")
        .set("pfr", r.pfr)
        .set("seller_id", r.signedBy)
        .set("seller_pib", r.tin)
        .set("seller_name", r.location)
        .set("invoice_type", r.invoiceType)
        .set("transaction_type", r.transactionType)
        .set("receipt_type", r.invoiceType + QStringLiteral(" · ") + r.transactionType)
        .set("invoice_counter", r.counter)
        .set("date_time", r.time)
        .set("total_amount", r.gross)
        .set("source_url", link)
        .set("verification_qr_code", qr)
        .set("journal", journal)
        .set("raw", r.sourceXml);
}

// The upper table is filled once, here. Later changes of selection, tab or message touch only what
// redraw() and rebuildTab() set.
FiscalSalesDetailDialog::FiscalSalesDetailDialog(AppSession session, FiscalSalesDocument document, QWidget* parent)
    : FiscalSalesWorkDialog(parent)
    , m_session(std::move(session))
    , m_document(std::move(document))
{
    // The document arrives complete with the constructor, so the dialog does not start out busy.
    m_busy = false;
    setObjectName(QStringLiteral("fiscalSalesDetailDialog"));
    setWindowTitle(QStringLiteral("RI-ZUZ — ") + m_document.number + QStringLiteral(" · ") + m_document.warehouse.trimmed());
    // The size the user left it at the last time, else 1180 by 1000.
    const QSizeF remembered = TableWindowPreferences::loadSize(zuvDesktopSession(m_session), kGeometryId).value_or(QSizeF(1180, 1000));
    resize(remembered.toSize());
    // Taken after resize() and compared in done(), so a dialog that was not resized does not write
    // its size again.
    m_shownSize = size();
    setMinimumSize(320, 240);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(windowTitle(), this);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(heading, 18);
    layout->addWidget(heading);
    m_summary = new QLabel(this);
    layout->addWidget(m_summary);
    m_messageLine = new QLabel(this);
    m_messageLine->setWordWrap(true);
    layout->addWidget(m_messageLine);

    m_receipts = new ZuvTable(this);
    m_receipts->setObjectName(QStringLiteral("fiscalSalesDetailReceipts"));
    QList<ZuvTableRow> rows;
    ZuvNumber gross;
    ZuvNumber tax;
    for (const FiscalReceipt& r : m_document.receipts) {
        // The row keys must match the column names below. The receipt has no field for its total
        // tax, so tax_total is summed from its taxes.
        rows.append(ZuvTableRow{{QStringLiteral("pfr"), r.pfr},
                                {QStringLiteral("time"), r.time},
                                {QStringLiteral("invoice_type"), r.invoiceType},
                                {QStringLiteral("transaction_type"), r.transactionType},
                                {QStringLiteral("buyer_id"), r.buyerId},
                                {QStringLiteral("cashier"), r.cashier},
                                {QStringLiteral("counter"), r.counter},
                                {QStringLiteral("pos_number"), r.posNumber},
                                {QStringLiteral("gross"), r.gross},
                                {QStringLiteral("tax_total"), salesMoney(sumOf(r.taxes))}});
        // These two totals go into the table's footer and are added up from the receipts. The
        // summary line above the table shows the document's own gross instead.
        gross = gross + salesNumber(r.gross);
        tax = tax + sumOf(r.taxes);
    }
    ZuvTableConfig config;
    config.columns = {fiscalSalesColumn("pfr", "PFR broj", 250),
                      fiscalSalesColumn("time", "Vreme", 180),
                      fiscalSalesColumn("invoice_type", "Vrsta", 120),
                      fiscalSalesColumn("transaction_type", "Transakcija", 150),
                      fiscalSalesColumn("buyer_id", "ID kupca", 180),
                      fiscalSalesColumn("cashier", "Kasir", 120),
                      fiscalSalesColumn("counter", "Brojač", 120),
                      fiscalSalesColumn("pos_number", "POS broj", 120),
                      fiscalSalesMoneyColumn("gross", "Ukupno", 120),
                      fiscalSalesMoneyColumn("tax_total", "Porez", 120)};
    config.rowActions = {};
    ZuvTableParams params;
    params.editable = false;
    params.showFooter = true;
    // One text per column, in column order: the count, seven empty ones, then the sums under
    // "gross" and "tax_total". A column that is added or moved needs the same change here.
    params.footerTexts = QStringList{QStringLiteral("UKUPNO (%1)").arg(m_document.receipts.size()), QString(), QString(), QString(),
                                     QString(), QString(), QString(), QString(), salesDisplayMoney(gross), salesDisplayMoney(tax)};
    const QPointer<FiscalSalesDetailDialog> self(this);
    params.onSelectionChanged = [self](int index) {
        // Skipping an index that is already chosen saves rebuilding the lower table when the same
        // row is reported again.
        if (self && index != self->m_selected) {
            self->m_selected = index;
            self->redraw();
        }
    };
    params.onActivate = [self](int index) {
        // The index goes on unchecked, because viewReceipt() tests the range itself.
        if (self)
            self->viewReceipt(index);
    };
    params.onKey = escapeCloses(this);
    m_receipts->build(std::move(rows), std::move(config), std::move(params));
    layout->addWidget(m_receipts, 1);

    auto* tabs = new QHBoxLayout;
    // The titles must stand in the order of the Tab values: the position is cast to Tab here, and
    // redraw() compares it with int(m_tab).
    const char* const titles[] = {"Artikli", "Porezi", "Plaćanja", "Izvorni XML"};
    for (int i = 0; i < 4; ++i) {
        QPushButton* b = fiscalSalesTabButton(QString::fromUtf8(titles[i]), this);
        b->setObjectName(QStringLiteral("fiscalSalesDetailTab%1").arg(i));
        connect(b, &QPushButton::clicked, this, [this, i] { selectTab(Tab(i)); });
        tabs->addWidget(b);
        m_tabButtons.append(b);
    }
    tabs->addStretch(1);
    layout->addLayout(tabs);
    auto* pages = new QStackedWidget(this);
    m_tabTable = new ZuvTable(pages);
    m_xml = new QPlainTextEdit(pages);
    m_xml->setReadOnly(true);
    // Adding a page makes the stack its parent. rebuildTab() finds the stack again through m_xml's
    // parent, so the XML box has to stay a direct page of it.
    pages->addWidget(m_tabTable);
    pages->addWidget(m_xml);
    layout->addWidget(pages, 1);

    // The report at the left, the rest at the right (also on a line of their own); a narrow dialog
    // wraps them instead of cutting them.
    ZuvFlowLayout* buttons = ZuvFlowLayout::inNewBox(this, 6);
    QWidget* buttonBox = buttons->parentWidget();
    m_view = new QPushButton(QStringLiteral("Pregled izabranog fiskalnog računa"), buttonBox);
    m_verify = new QPushButton(QStringLiteral("Provera izabranog računa na SUF-u"), buttonBox);
    auto* close = new QPushButton(QStringLiteral("Zatvori"), buttonBox);
    close->setDefault(true);
    auto* report = new QPushButton(QStringLiteral("Izveštaj"), buttonBox);
    buttons->addWidget(report);
    buttons->addWidget(m_view);
    buttons->addWidget(m_verify);
    buttons->addWidget(close);
    for (QPushButton* b : {m_view, m_verify, close})
        buttons->setPushedToLineEnd(b);
    layout->addWidget(buttonBox);
    // The returned task is not kept. A QCoro task starts at once and runs on without being
    // awaited, so showReport() has to handle its own errors.
    connect(report, &QPushButton::clicked, this, [this] { showReport(); });
    connect(m_view, &QPushButton::clicked, this, [this] { viewReceipt(m_selected); });
    connect(m_verify, &QPushButton::clicked, this, [this] { verify(); });
    connect(close, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // Comes last, because redraw() uses the labels, buttons and pages created above.
    redraw();
}

// The close button and Escape in a table both end here, so this is where the size is saved. A
// failed save is only logged and does not keep the dialog open.
void FiscalSalesDetailDialog::done(int result)
{
    if (size() != m_shownSize && !TableWindowPreferences::saveSize(zuvDesktopSession(m_session), kGeometryId, QSizeF(size())))
        qDebug().noquote() << QStringLiteral("Podešavanje nije sačuvano.");
    FiscalSalesWorkDialog::done(result);
}

QString FiscalSalesDetailDialog::summaryText() const
{
    return m_summary->text();
}

QString FiscalSalesDetailDialog::messageText() const
{
    return m_message;
}

// Also run for the tab that is already shown: redraw() sets the checked state of all tab buttons
// from m_tab, so a second click cannot leave the current one unmarked.
void FiscalSalesDetailDialog::selectTab(Tab tab)
{
    m_tab = tab;
    redraw();
}

// Brings the widgets into line with m_selected, m_tab and m_message. Any code that changes one of
// these has to call it afterwards.
void FiscalSalesDetailDialog::redraw()
{
    // The first ten characters of the date are read as yyyy-MM-dd and shown as dd.MM.yyyy. Text
    // that is no such date leaves the place empty.
    m_summary->setText(QStringLiteral("Računa: %1 · Ukupno: %2 · Datum: %3")
                           .arg(m_document.receipts.size())
                           .arg(salesDisplayMoney(m_document.gross),
                                QDate::fromString(m_document.date.left(10), Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"))));
    m_messageLine->setText(m_message);
    m_messageLine->setVisible(!m_message.isEmpty());
    // An index outside the list means that no receipt is chosen. Viewing and verifying need one;
    // the report covers the whole document and stays enabled.
    const bool chosen = m_selected >= 0 && m_selected < m_document.receipts.size();
    m_view->setEnabled(chosen);
    m_verify->setEnabled(chosen);
    for (int i = 0; i < m_tabButtons.size(); ++i)
        m_tabButtons[i]->setChecked(i == int(m_tab));
    rebuildTab();
}

// Refills the lower half for the current tab and receipt. Columns, rows and the Escape handler are
// handed to the table anew each time, since every tab has columns of its own.
void FiscalSalesDetailDialog::rebuildTab()
{
    const bool chosen = m_selected >= 0 && m_selected < m_document.receipts.size();
    auto* pages = qobject_cast<QStackedWidget*>(m_xml->parentWidget());
    // The XML tab needs no table, so it returns early and leaves the hidden table with its last
    // content until another tab is chosen.
    if (m_tab == Xml) {
        m_xml->setPlainText(chosen ? m_document.receipts[m_selected].sourceXml : QString());
        pages->setCurrentWidget(m_xml);
        return;
    }
    pages->setCurrentWidget(m_tabTable);
    ZuvTableConfig config;
    config.rowActions = {};
    ZuvTableParams params;
    params.editable = false;
    params.onKey = escapeCloses(this);
    QList<ZuvTableRow> rows;
    // With no receipt chosen the tabs read from this empty one, so they show their columns without
    // rows and the code below needs no special case.
    const FiscalReceipt empty;
    const FiscalReceipt& r = chosen ? m_document.receipts[m_selected] : empty;
    if (m_tab == Items) {
        config.columns = {fiscalSalesColumn("gtin", "GTIN", 120),        fiscalSalesColumn("name", "Naziv", 350),
                          fiscalSalesNumberColumn("quantity", "Količina", 120), fiscalSalesMoneyColumn("unit_price", "Cena", 120),
                          fiscalSalesMoneyColumn("gross", "Iznos", 120), fiscalSalesColumn("label", "Oznaka poreza", 120),
                          fiscalSalesNumberColumn("rate", "Stopa", 120)};
        for (const FiscalLine& l : r.lines)
            rows.append(ZuvTableRow{{QStringLiteral("gtin"), l.gtin},       {QStringLiteral("name"), l.name},
                                    {QStringLiteral("quantity"), l.quantity}, {QStringLiteral("unit_price"), l.unitPrice},
                                    {QStringLiteral("gross"), l.gross},     {QStringLiteral("label"), l.label},
                                    {QStringLiteral("rate"), l.rate}});
    } else if (m_tab == Taxes) {
        config.columns = {fiscalSalesColumn("label", "Oznaka", 120), fiscalSalesColumn("category", "Kategorija", 400),
                          fiscalSalesNumberColumn("rate", "Stopa", 120), fiscalSalesMoneyColumn("tax", "Porez", 120)};
        for (const FiscalTax& t : r.taxes)
            rows.append(ZuvTableRow{{QStringLiteral("label"), t.label}, {QStringLiteral("category"), t.category},
                                    {QStringLiteral("rate"), t.rate},   {QStringLiteral("tax"), t.tax}});
    } else {
        // Reached for any tab other than Xml, Items and Taxes, so a new Tab value needs its own
        // branch above.
        config.columns = {fiscalSalesColumn("type", "Vrsta plaćanja", 400), fiscalSalesMoneyColumn("amount", "Iznos", 120)};
        for (const FiscalPayment& p : r.payments)
            rows.append(ZuvTableRow{{QStringLiteral("type"), p.type}, {QStringLiteral("amount"), p.amount}});
    }
    m_tabTable->build(std::move(rows), std::move(config), std::move(params));
}

// With a signed link the browser opens at that receipt. Otherwise the data for a check by hand
// goes to the clipboard, a message says so, and the general verification page opens.
void FiscalSalesDetailDialog::verify()
{
    // Keeps the list access below within range no matter who calls, independent of the button
    // being disabled.
    if (m_selected < 0 || m_selected >= m_document.receipts.size())
        return;
    const FiscalReceipt& r = m_document.receipts[m_selected];
    if (fiscalSalesSignedLink(r.verificationUrl)) {
        openInBrowser(this, QUrl(r.verificationUrl));
        return;
    }
    // Replaces whatever the clipboard held. The total is copied as the receipt's own text, not
    // formatted for display.
    QGuiApplication::clipboard()->setText(QStringLiteral("PFR broj: ") + r.pfr + QStringLiteral("\nBrojač: ") + r.counter
                                          + QStringLiteral("\nVreme: ") + r.time + QStringLiteral("\nUkupno: ") + r.gross);
    // Set before redraw(), which writes it into the message line and makes that line visible.
    m_message = QStringLiteral("XML ne sadrži potpisani SUF link. Podaci za ručnu proveru su kopirani; unesite ih na otvorenoj "
                               "stranici Poreske uprave.");
    redraw();
    openInBrowser(this, QUrl(QStringLiteral("https://") + fiskVerificationHost() + QStringLiteral("/verify")));
}

// Builds the PDF for this one document and waits while it is shown. The dialog can be closed and
// deleted during that wait, so the QPointer is taken first and tested before members are used
// afterwards. PDF, file name and title are locals of the coroutine and stay alive for the whole
// wait.
QCoro::Task<void> FiscalSalesDetailDialog::showReport()
{
    QPointer<FiscalSalesDetailDialog> self(this);
    const QString title = QStringLiteral("RI-ZUZ — ") + m_document.number + QStringLiteral(" — svi fiskalni računi");
    try {
        const QByteArray pdf = buildFiscalSalesReport({m_document}, title, true);
        const QString fileName = QStringLiteral("RI-ZUZ-fiskalni.pdf");
        ZuvPdfOpenOptions options;
        options.session = zuvDesktopSession(m_session);
        if (self)
            co_await ZuvPdfDialog::open(pdf, this, fileName, title, options);
    } catch (const AppError& e) {
        // The error may come out of the wait, when the dialog no longer exists; there is then no
        // message line to write to.
        if (self) {
            m_message = e.message();
            redraw();
        }
    }
}

// Called by the button with m_selected and by the table with the activated row, so the range is
// tested here. The viewer gets its own copy of the receipt and its task runs on unawaited.
void FiscalSalesDetailDialog::viewReceipt(int index)
{
    if (index < 0 || index >= m_document.receipts.size())
        return;
    showFiscalSalesReceipt(this, m_document.receipts[index]);
}

// Takes the receipt by value, because the coroutine may still be running when the dialog that
// started it has gone.
QCoro::Task<void> showFiscalSalesReceipt(QWidget* context, FiscalReceipt receipt)
{
    // The map is held here: a loop over a temporary's entries would read them after it is gone.
    const ZuvJsonMap source = fiscalSalesReceiptViewSource(receipt);
    // The viewer takes a JSON object, so each entry of the map is copied over as text under the
    // same key.
    QJsonObject data;
    for (const ZuvJsonMapEntry& e : source.entries())
        data.insert(e.key, e.value.text());
    const QString title = QStringLiteral("Fiskalni račun ") + receipt.pfr;
    QCoro::Task<void> viewer = showFiskReceiptSource(context, title, data);
    co_await std::move(viewer);
}

// Session and document are moved into the dialog, so the parameters must not be read after that.
QCoro::Task<void> showFiscalSalesDetail(QWidget* context, AppSession session, FiscalSalesDocument document)
{
    auto* dialog = new FiscalSalesDetailDialog(std::move(session), std::move(document), context);
    // The dialog deletes itself on closing, so the pointer must not be used once the wait below is
    // over.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await zuvExecDialog(dialog, context);
}

} // namespace zuv
