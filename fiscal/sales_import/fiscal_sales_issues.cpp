/*
 * Turns receipts left out of an import into readable text, a PDF list and a dialog that shows both
 * the list and each receipt's source. The type names and items come from the receipt's own XML,
 * while the PFR, time, amount and reason come from the issue itself. The dialog fills its table
 * once from its copy of the issues; activating a row opens the source view, and the report button
 * builds the PDF and opens it. Both actions are coroutines that may outlast the dialog, which
 * deletes itself on closing.
 */
#include "fiscal/sales_import/fiscal_sales_issues.h"

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "fiscal/receipts_ui/fisk_receipt_view.h"
#include "fiscal/sales_import/fiscal_sales_dialog_support.h"
#include "platform/app_error.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/help/zuv_help.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_icon.h"

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QXmlStreamReader>

namespace zuv {

namespace {

const QString kExcludedLine = QStringLiteral("Ovi računi izuzeti su iz uvoza. Obrada ispravnih računa se nastavlja.");

// Maps the Cyrillic, Latin and English spellings of a type to one Latin name, so "Промет" and
// "Normal" both give "PROMET". The match is exact in case and blanks: "sale" comes back as "sale".
QString typeName(const QString& text)
{
    // Filled on the first call and shared by later ones.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> n;
        const std::pair<const char*, const char*> rows[] = {
            {"Промет", "PROMET"},        {"Promet", "PROMET"},           {"Normal", "PROMET"},       {"Аванс", "AVANS"},
            {"Avans", "AVANS"},          {"Advance", "AVANS"},           {"Предрачун", "PREDRAČUN"}, {"Predračun", "PREDRAČUN"},
            {"Predracun", "PREDRAČUN"},  {"Proforma", "PREDRAČUN"},      {"Копија", "KOPIJA"},       {"Kopija", "KOPIJA"},
            {"Copy", "KOPIJA"},          {"Обука", "OBUKA"},             {"Obuka", "OBUKA"},         {"Training", "OBUKA"},
            {"Продаја", "PRODAJA"},      {"Prodaja", "PRODAJA"},         {"Sale", "PRODAJA"},        {"Рефундација", "REFUNDACIJA"},
            {"Refundacija", "REFUNDACIJA"}, {"Refund", "REFUNDACIJA"}};
        for (const auto& [from, to] : rows)
            n.insert(QString::fromUtf8(from), QString::fromUtf8(to));
        return n;
    }();
    if (text.isEmpty())
        return QStringLiteral("Nije navedeno");
    return names.value(text, text);
}

// The parts of a receipt's XML shown to the user, kept as text just as they stand there; no amount
// is converted or recalculated.
struct IssueXml
{
    QString invoiceType;
    QString transactionType;
    QList<QStringList> items; // name, quantity, unit price, total
};

// The root's first InvoiceType and TransactionType, and the items under its Items; a receipt
// whose XML does not parse gives empty parts.
IssueXml readIssueXml(const QString& xml)
{
    IssueXml out;
    QXmlStreamReader reader(xml);
    bool invoiceSeen = false;
    bool transactionSeen = false;
    // Steps onto the root element whatever its name; empty text or text with no element ends here
    // with empty parts.
    if (!reader.readNextStartElement())
        return out;
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        // A flag rather than a test for empty text, so a first element that is empty still counts
        // as the first. A repeated one fails this test and is skipped by the last branch.
        if (name == u"InvoiceType" && !invoiceSeen) {
            invoiceSeen = true;
            // Child elements are read as part of the text, since by default they would raise a
            // reader error and end the loop. The call stops at the element's end tag, where the
            // loop can go on to the next sibling.
            out.invoiceType = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (name == u"TransactionType" && !transactionSeen) {
            transactionSeen = true;
            out.transactionType = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (name == u"Items") {
            // Each child of Items counts as one item, whatever its name.
            while (reader.readNextStartElement()) {
                QHash<QString, QString> fields;
                // A field that occurs twice in an item keeps its last text.
                while (reader.readNextStartElement())
                    fields.insert(reader.name().toString(), reader.readElementText(QXmlStreamReader::IncludeChildElements));
                // A missing field gives an empty text, so an item has four entries in any case;
                // fiscalIssueSourceData indexes them without checking.
                out.items.append({fields.value(QStringLiteral("Name")), fields.value(QStringLiteral("Quantity")),
                                  fields.value(QStringLiteral("UnitPrice")), fields.value(QStringLiteral("TotalAmount"))});
            }
        } else {
            // Unknown elements must be passed over whole. Otherwise the next read would go into
            // their children, and their end tag would end the loop before the remaining siblings.
            reader.skipCurrentElement();
        }
    }
    // A parse error just ends the loops, so whatever was read before it is still returned.
    return out;
}

} // namespace

std::pair<QString, QString> fiscalIssueReceiptParts(const FiscalExcludedReceipt& issue)
{
    const IssueXml xml = readIssueXml(issue.sourceXml);
    return {typeName(xml.invoiceType), typeName(xml.transactionType)};
}

// A copy of a sale gives "KOPIJA-PRODAJA"; with neither type in the XML the result is "Nije
// navedeno-Nije navedeno".
QString fiscalIssueReceiptType(const FiscalExcludedReceipt& issue)
{
    const auto [invoice, transaction] = fiscalIssueReceiptParts(issue);
    return invoice + u'-' + transaction;
}

QJsonObject fiscalIssueSourceData(const FiscalExcludedReceipt& issue)
{
    // Parsed once here for both the types and the items, instead of going through
    // fiscalIssueReceiptParts.
    const IssueXml xml = readIssueXml(issue.sourceXml);
    const QString invoice = typeName(xml.invoiceType);
    const QString transaction = typeName(xml.transactionType);
    QStringList journal{kExcludedLine,
                        QStringLiteral("Razlog: ") + issue.reason,
                        QStringLiteral("PFR: ") + issue.pfr,
                        QStringLiteral("Vrsta: ") + invoice,
                        QStringLiteral("Transakcija: ") + transaction,
                        QStringLiteral("Vreme: ") + issue.time};
    // Two lines for each item: name "Hleb", quantity 2, price 50 and total 100 give "Hleb", then "
    // 2 × 50 = 100". The total is the one written in the XML, not a product worked out here.
    for (const QStringList& item : xml.items)
        journal.append(item[0] + QStringLiteral("\n  ") + item[1] + QStringLiteral(" × ") + item[2] + QStringLiteral(" = ") + item[3]);
    journal.append(QStringLiteral("Ukupno iz XML-a: ") + issue.gross);
    return {{"source_kind", "RI-ZUZ"},
            {"is_excluded_receipt", true},
            {"invoice_type", invoice},
            {"transaction_type", transaction},
            {"pfr", issue.pfr},
            {"receipt_type", invoice + u'-' + transaction},
            {"raw", issue.sourceXml},
            {"journal", journal.join(u'\n')}};
}

QByteArray buildFiscalIssuesReport(const QList<FiscalExcludedReceipt>& issues)
{
    // In PDF points, 72 to the inch: 2 / 2.54 × 72 = 56.69.
    constexpr qreal kTwoCentimetres = 56.69;
    ZuvPdfTableWriter pdf(zuvExportFace(), zuvA4Landscape(), kTwoCentimetres);
    pdf.startSection({{QStringLiteral("RI-ZUZ — Sporni računi"), 17}});
    pdf.addText(kExcludedLine, 10, 10, 10);
    ZuvPdfRowStyle body;
    // One weight for each column, in the order of the head's titles and of the cells in addRow; a
    // new column has to be added in all three places.
    body.widths = zuvPdfScaledWidths({2, 1.6, 1.5, 1, 4}, pdf.contentWidth());
    body.size = 8;
    // Copied after the widths and size are set, so the head lines up with the rows and differs by
    // its fill alone.
    ZuvPdfRowStyle head = body;
    head.fill = QColor(0xEE, 0xEE, 0xEE);
    pdf.startTable({{head, {QStringLiteral("PFR broj"), QStringLiteral("Tip računa"), QStringLiteral("Datum i vreme"), QStringLiteral("Iznos iz XML-a"),
                            QStringLiteral("Razlog izuzimanja")}}},
                   body);
    for (const FiscalExcludedReceipt& issue : issues)
        pdf.addRow({issue.pfr, fiscalIssueReceiptType(issue), issue.time, issue.gross, issue.reason});
    pdf.endTable();
    return pdf.finish();
}

FiscalSalesIssuesDialog::FiscalSalesIssuesDialog(AppSession session, QList<FiscalExcludedReceipt> issues, QWidget* parent)
    : QDialog(parent)
    , m_session(std::move(session))
    , m_issues(std::move(issues))
{
    setObjectName(QStringLiteral("fiscalSalesIssues"));
    // The dialog must be created with new, and its pointer is not valid after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    ZuvHelpScope::set(this, fiscalSalesHelpTopic(), 9);
    ZuvHelp::installKey(this);
    setWindowTitle(QStringLiteral("Sporni računi (%1)").arg(m_issues.size()));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(windowTitle(), this);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(heading);
    layout->addWidget(new QLabel(kExcludedLine, this));
    layout->addWidget(new QLabel(QStringLiteral("Kliknite na račun za uvid u izvorne podatke i XML."), this));
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("fiscalSalesIssuesError"));
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);

    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("fiscalSalesGrid"));
    ZuvTableConfig config;
    // The column keys must match the keys of the rows filled in below.
    config.columns = {fiscalSalesColumn("pfr", "PFR broj", 250), fiscalSalesColumn("receipt_type", "Tip računa", 210),
                      fiscalSalesColumn("time", "Datum i vreme", 180), fiscalSalesColumn("gross", "Iznos iz XML-a", 120, true),
                      fiscalSalesColumn("reason", "Razlog izuzimanja", 500)};
    config.rowActions = {};
    ZuvTableParams params;
    params.editable = false;
    QPointer<FiscalSalesIssuesDialog> self(this);
    // The index is used directly as a position in m_issues, which is why the rows are appended in
    // that same order.
    params.onActivate = [self](int index) {
        if (self)
            self->showSource(index);
    };
    QList<ZuvTableRow> rows;
    for (const FiscalExcludedReceipt& issue : m_issues)
        rows.append(ZuvTableRow{{QStringLiteral("pfr"), issue.pfr},
                                {QStringLiteral("receipt_type"), fiscalIssueReceiptType(issue)},
                                {QStringLiteral("time"), issue.time},
                                {QStringLiteral("gross"), issue.gross},
                                {QStringLiteral("reason"), issue.reason}});
    m_table->build(std::move(rows), std::move(config), std::move(params));
    layout->addWidget(m_table, 1);

    m_report = new QPushButton(zuvIcon(ZuvIcon::Print), QStringLiteral("Izveštaj / Štampa"), this);
    m_report->setAutoDefault(true);
    auto* goOn = new QPushButton(QStringLiteral("Nastavi"), this);
    // Enter goes on with the import unless another button, such as the report's, has the focus.
    goOn->setDefault(true);
    connect(goOn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_report, &QPushButton::clicked, this, [this] { report(); });
    layout->addLayout(fiscalSalesActionRow({}, {m_report, goOn}));
    // With a parent the height is 65% of its screen's free height, for example 650 of 1000;
    // without one it is 600.
    const QScreen* screen = parent ? parent->screen() : nullptr;
    resize(1100, screen ? int(screen->availableGeometry().height() * 0.65) : 600);
}

QString FiscalSalesIssuesDialog::errorText() const
{
    // isVisible also needs the dialog itself to be on screen, so a dialog not shown gives an empty
    // text even after a failure.
    return m_error->isVisible() ? m_error->text() : QString();
}

QCoro::Task<void> FiscalSalesIssuesDialog::report()
{
    // The dialog can be closed and deleted while the PDF is being opened, so this pointer is
    // checked before any member is used again.
    QPointer<FiscalSalesIssuesDialog> self(this);
    // Keeps a second click from starting another report while this one is still waiting.
    m_report->setEnabled(false);
    m_error->hide();
    QString failure;
    try {
        // Stored before opening, so lastReport holds the bytes even when the opening fails.
        m_lastReport = buildFiscalIssuesReport(m_issues);
        const QString fileName = QStringLiteral("rizuz_sporni_racuni.pdf");
        const QString title = QStringLiteral("RI-ZUZ — Sporni računi");
        QWidget* const shownOver = this;
        // Shown for the import's session: kept in the firm's archive, and opened where the
        // operator's preference for document windows says.
        ZuvPdfOpenOptions options;
        options.session = zuvDesktopSession(m_session);
        co_await ZuvPdfDialog::open(m_lastReport, shownOver, fileName, title, options);
    } catch (const std::exception& e) {
        // Kept as text in a local, because the label may be gone by now and the exception ends
        // with this block.
        failure = zuvErrorText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        m_error->setText(failure);
        m_error->show();
    }
    // Reached after success and failure alike, so the report can be tried again.
    m_report->setEnabled(true);
}

QCoro::Task<void> FiscalSalesIssuesDialog::showSource(int index)
{
    // An index outside the list is ignored without a message.
    if (index < 0 || index >= m_issues.size())
        co_return;
    // A copy in the coroutine's own frame, which does not depend on m_issues outliving the viewer.
    // Nothing after the await touches the dialog, so no guard pointer is needed as in report.
    const FiscalExcludedReceipt issue = m_issues[index];
    const QString title = QStringLiteral("Sporni račun ") + issue.pfr;
    const QJsonObject data = fiscalIssueSourceData(issue);
    QCoro::Task<void> viewer = showFiskReceiptSource(this, title, data);
    co_await std::move(viewer);
}

} // namespace zuv
