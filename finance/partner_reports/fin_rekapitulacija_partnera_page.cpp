/*
 * Builds the page that recapitulates one account by partner, with a total row, and its print and
 * Excel forms. runReport sends the parameters from request() and stores the returned rows in
 * m_display; applyView then carries them to the table, headings, row count and footer, so a change
 * of rows, sort or view options has to end in applyView. The m_shown fields keep the parameters
 * the rows on screen were fetched with, and the exports and the opened partner card read those
 * instead of the form, which may have been edited since. Loading the program registers the page
 * under "fin.rekap".
 */
#include "finance/partner_reports/fin_rekapitulacija_partnera_page.h"

#include "app/desktop/zuv_app_desktop_session.h"
#include "app/export/zuv_xlsx_writer.h"
#include "finance/partner_reports/fin_partner_page_parts.h"
#include "finance/reports/fin_report_page_parts.h"
#include "finance/reports/fin_table_model.h"
#include "ui/desktop/zuv_module_page.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_tool_tips.h"

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// One checkbox of the page. The key serves as the stored preference's name, the end of the
// widget's object name and the argument of option() and on(), so renaming it loses the saved value
// and breaks those lookups. It is read as Latin-1, while label and tip are read as UTF-8, so keys
// have to stay plain ASCII.
struct OptionDef
{
    const char* key;
    const char* label;
    const char* tip;
};

// Stored per firm, shared with the other finance report pages of the firm.
const OptionDef kOptions[] = {
    {"skracen_prikaz", "Skraćen prikaz", "Prikazaće se samo kolone:\nduguje / potražuje i saldo duguje /potražuje\nU protivnom sve kolone"},
    {"pregled_po_datumu_naloga", "Pregled po\ndatumu naloga", "Obuhvati promene prema\ndatumu naloga ili prema\ndatumu dokumenta iz naloga."},
    {"ignorisi_partnere_na_nuli", "Ignorisati partnere na nuli", "Ne prikazuj partnere\nkojima je saldo nula"},
    {"prikaz_brojaca_promena", "Prikaži brojač promena", "Omogućen prikaz kolone sa\nbrojem promena - stavki"},
};

// Day and month are padded to two digits, so 5 March begins "05.03.". An invalid date turns into
// empty text, which leaves only the " - " between the two.
QString periodText(QDate from, QDate to)
{
    return from.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" - ") + to.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// The order of the steps matters: the option boxes have to exist before option() is used to place
// them, and the header, title line and count label before applyView, which writes to all three.
FinRekapitulacijaPartneraPage::FinRekapitulacijaPartneraPage(AppSession session, QString konto, std::optional<QDate> from, std::optional<QDate> to,
                                                             bool autoShow, QWidget* parent)
    : FinPartnerAccountPage(std::move(session), QStringLiteral("Rekapitulacija partnera"), std::move(konto), Preset::Always, parent)
    , m_autoShow(autoShow)
{
    // The main window takes the report's size when the page is first shown.
    m_windowSizingDelay = 0;

    setObjectName(QStringLiteral("finRekapitulacijaPartneraPage"));
    // A period is taken over only when both ends are given; a single date is ignored and the page
    // keeps its own period.
    if (from && to)
        setPeriod(*from, *to);
    auto* parameters = new QWidget(this);
    ZuvToolTips::setTiming(parameters, {350, 8000, 245});
    auto* column = new QVBoxLayout(parameters);
    column->setContentsMargins(0, 0, 0, 0);
    // The fields wrap as the window narrows instead of pushing it wider.
    ZuvFlowLayout* fields = wrappingLine(parameters, QStringLiteral("finRekapFields"));
    QWidget* fieldsBox = fields->parentWidget();
    fields->addWidget(kontoField(fieldsBox, QStringLiteral("finRekapKonto")));
    fields->addWidget(periodField(true));
    fields->addWidget(periodField(false));
    fields->addWidget(komerField(fieldsBox, QStringLiteral("finRekapKomer")));
    for (const OptionDef& o : kOptions) {
        auto* box = new QCheckBox(QString::fromUtf8(o.label), parameters);
        box->setObjectName(QStringLiteral("finRekapOption_") + QLatin1StringView(o.key));
        box->setToolTip(QString::fromUtf8(o.tip));
        // The stored value is set before the signal is connected. Otherwise restoring a ticked box
        // would save it again and could call applyView while m_header is not yet created.
        box->setChecked(FinReportPreferences::getBool(m_session.firmId(), QString::fromLatin1(o.key), false));
        // Each change is saved at once, and a failed save only shows a message, so the box keeps
        // its new state. The two options that merely choose columns redraw the rows already held;
        // the other two are part of request() and so take effect with the next run.
        connect(box, &QCheckBox::toggled, this, [this, key = QString::fromLatin1(o.key)](bool checked) {
            if (!FinReportPreferences::setBool(m_session.firmId(), key, checked))
                setMessage(QStringLiteral("Opcije nisu sačuvane."), false);
            if (key == u"skracen_prikaz" || key == u"prikaz_brojaca_promena")
                applyView();
        });
        m_options.append({QString::fromLatin1(o.key), box});
    }
    // From here on option() is used without a null check, which holds because the loop above has
    // added a box for each key in kOptions. Removing an entry there means removing its uses here
    // and in extraOptionsShown too.
    ZuvToolTips::setTiming(option(QStringLiteral("pregled_po_datumu_naloga")), {300, 8000, 245});
    fields->addWidget(option(QStringLiteral("skracen_prikaz")));
    fields->addWidget(option(QStringLiteral("pregled_po_datumu_naloga")));
    column->addWidget(fieldsBox);
    ZuvFlowLayout* extra = extraOptions(parameters, column, QStringLiteral("finRekap"), QStringLiteral("fin.vnal.picker"));
    extra->addWidget(option(QStringLiteral("ignorisi_partnere_na_nuli")));
    extra->addWidget(option(QStringLiteral("prikaz_brojaca_promena")));
    m_psnalLine = new QLabel(parameters);
    m_psnalLine->setObjectName(QStringLiteral("finRekapPsnal"));
    QFont small = m_psnalLine->font();
    // The line is set at 85 percent of the label's normal size, so 10 pt becomes 8.5 pt. It stays
    // hidden until started() or runReport has a non-empty order to show.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_psnalLine->setFont(small);
    m_psnalLine->hide();
    column->addWidget(m_psnalLine);
    setExtraOptionsOpen(false);
    // Every sortable heading carries its order mark and the hand cursor, the current one its arrow.
    // The sideways scrollbar stands always, also while the columns fit.
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_header = new FinGroupedHeader(m_table);
    m_table->setHorizontalHeader(m_header);
    m_header->setSortIndicatorShown(true);
    m_header->setUngroupedHeight(52);
    // The header only reports the clicked column; sortByColumn decides whether that column can be
    // sorted at all.
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int section) { sortByColumn(section); });
    // While there are rows, the line over them: the report's name with the find after it, and
    // "Broj stavki: " at its right.
    m_titleLine = new QWidget(this);
    m_titleLine->setObjectName(QStringLiteral("finRekapTitleLine"));
    auto* titleRow = new QHBoxLayout(m_titleLine);
    titleRow->setContentsMargins(0, 0, 0, 0);
    m_caption = new QLabel(QStringLiteral("Rekapitulacija partnera"), m_titleLine);
    m_caption->setObjectName(QStringLiteral("finRekapCaption"));
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    titleRow->addWidget(m_caption);
    // The find field already exists, so it is moved into the title line and emptied rather than
    // created here. As a child of that line it is hidden with it whenever there are no rows.
    m_find->setParent(m_titleLine);
    m_find->setText(QString());
    titleRow->addWidget(m_find);
    m_findPlaced = true;
    titleRow->addStretch(1);
    m_count = new QLabel(m_titleLine);
    m_count->setObjectName(QStringLiteral("finRekapCount"));
    titleRow->addWidget(m_count);
    finishPartnerPage(parameters, column, QStringLiteral("finRekapTotal"), m_titleLine);
    // The partners' rows and the total row under them are 48 high, as tall as the page counts them.
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight());
    m_totalView->verticalHeader()->setDefaultSectionSize(rowHeight());
    m_totalView->setFixedHeight(rowHeight() + 2);
    // Lays out the headings for the restored options while there are no rows yet, so the count
    // starts at zero and the title line is hidden.
    applyView();
    loadScope();
}

void FinRekapitulacijaPartneraPage::extraOptionsShown(bool open)
{
    // Shown only beside the other extra options; its stored value is sent either way.
    option(QStringLiteral("pregled_po_datumu_naloga"))->setVisible(open);
}

// A linear search over the few boxes in m_options. An unknown key gives null; on() turns that into
// "not ticked", while callers that use the pointer directly have to pass a key from kOptions.
QCheckBox* FinRekapitulacijaPartneraPage::option(const QString& key) const
{
    for (const auto& [k, box] : m_options)
        if (k == key)
            return box;
    return nullptr;
}

bool FinRekapitulacijaPartneraPage::on(const char* key) const
{
    QCheckBox* box = option(QLatin1StringView(key));
    return box && box->isChecked();
}

// Only stores the trimmed text; started() and runReport put it on the label, and the trimming lets
// a value of blanks count as empty there.
void FinRekapitulacijaPartneraPage::scopeRead(const FinInitInfo& info)
{
    m_glkPsnal = info.glkPsnal.trimmed();
}

// Chooses the first action of the page. With m_autoShow and a chosen account the report runs by
// itself; with an account alone the focus goes to the show button, so one key press is enough;
// without an account it goes to the account field.
void FinRekapitulacijaPartneraPage::started()
{
    m_psnalLine->setText(QStringLiteral("Nalog početnog stanja: ") + m_glkPsnal);
    m_psnalLine->setVisible(!m_glkPsnal.isEmpty());
    // The run starts from the event loop, after started() has returned. Passing the page as
    // context drops the call if the page is destroyed before then.
    if (m_autoShow && m_konto->hasChoice())
        QTimer::singleShot(0, this, [this] { run(); });
    else if (m_konto->hasChoice())
        m_show->setFocus();
    else
        m_konto->setFocus();
}

// The chosen account is no longer on offer: its rows go with it.
void FinRekapitulacijaPartneraPage::accountsReloaded()
{
    // Without a result there is nothing to clear, and while the account is still a valid choice
    // its rows stay. Otherwise m_display is emptied first, because applyView reads it to reset the
    // table, the count and the footer.
    if (m_hasResult && !m_konto->hasChoice()) {
        m_display.setResult({});
        m_hasResult = false;
        applyView();
        showResultRows(true);
    }
}

// Gives the text that explains why the report can't run, or an empty string when nothing stands in
// the way. The account is the only parameter checked here.
QString FinRekapitulacijaPartneraPage::refusal() const
{
    if (!m_konto->hasChoice())
        return QStringLiteral("Izaberite konto iz ponuđene liste.");
    return {};
}

// Reads the form as it is at the moment of the call. The option for partners at zero is sent under
// the name "ignorisi_konta_na_nuli", which differs from its stored key. The short view, the
// counter and the sort order are not sent, since they only affect how the received rows are shown.
server::JsonFields FinRekapitulacijaPartneraPage::request() const
{
    return {{"izvestaj", "REKAPITULACIJA_PARTNERA"},
            {"firm_id", m_session.firmId()},
            {"pos_god", m_session.posGod},
            {"konto", m_konto->code()},
            {"datum_od", dateText(m_from)},
            {"datum_do", dateText(m_to)},
            {"pregled_po_datumu_naloga", on("pregled_po_datumu_naloga")},
            {"vnal", m_vnal},
            {"ignorisi_konta_na_nuli", on("ignorisi_partnere_na_nuli")},
            {"komer", m_komer->code()}};
}

// Fetches the report and replaces the rows on screen. The parameters are copied before the wait
// and put into the m_shown fields only after it, so until the answer arrives those fields still
// describe the old rows, and edits made to the form meanwhile don't mislabel the new ones.
QCoro::Task<void> FinRekapitulacijaPartneraPage::runReport()
{
    QPointer<FinRekapitulacijaPartneraPage> self(this);
    const QString konto = m_konto->code();
    const QDate from = m_from, to = m_to;
    const FinCode* chosenKomer = m_komer->chosenEntry();
    const QString komer = chosenKomer ? finKomercijalistaText(*chosenKomer) : QString();
    QCoro::Task<FinBrutoBilansResult> call = m_api.brutoBilans(request(), m_session.token);
    FinBrutoBilansResult result = co_await std::move(call);
    // The page can be closed while the answer is awaited. The guarded pointer is then null, and no
    // member may be touched after that point.
    if (!self)
        co_return;
    m_glkPsnal = result.glkPsnal.trimmed();
    m_psnalLine->setText(QStringLiteral("Nalog početnog stanja: ") + m_glkPsnal);
    m_psnalLine->setVisible(!m_glkPsnal.isEmpty());
    m_shownKonto = konto;
    m_shownFrom = from;
    m_shownTo = to;
    m_shownKomer = komer;
    // The rows have to be in m_display before applyView, which resets the model from them, and the
    // model has to be filled before the first row can be selected.
    m_display.setResult(std::move(result.rows));
    applyView();
    showResultRows(m_display.size() > 0);
    if (m_display.size() > 0)
        selectRow(0);
    // The message is set on a later turn of the event loop, after this coroutine has finished. The
    // warnings are copied into the callback because result is gone by then. The first warning
    // alone decides the flag for the whole joined text.
    if (!result.warnings.isEmpty())
        QTimer::singleShot(0, this, [this, warnings = result.warnings] {
            setMessage(warnings.join(u'\n'), !warnings.first().startsWith(QStringLiteral("Opcije")));
        });
}

void FinRekapitulacijaPartneraPage::sortByColumn(int column)
{
    // The field behind a column depends on the short view, so the same column number can mean
    // different fields. Columns without a sort field ignore the click.
    const std::optional<FinRekapSortField> field = FinRekapDisplay::sortFieldOfColumn(column, on("skracen_prikaz"));
    if (!field)
        return;
    // A click on the current field turns its direction round, and a click on another field starts
    // ascending. Sorted by name ascending, a click on the name gives descending; a click on the
    // code after that gives code ascending.
    const bool ascending = m_display.sortField() == *field ? !m_display.ascending() : true;
    m_display.setSort(*field, ascending);
    applyView();
}

// Rebuilds the whole presentation from m_display and the two view options: columns, sort marks,
// count, rows and footer. It fetches nothing, so it can be called at any time after construction,
// also with no rows.
void FinRekapitulacijaPartneraPage::applyView()
{
    const bool shortView = on("skracen_prikaz");
    const bool counter = on("prikaz_brojaca_promena");
    QList<FinTableModel::Column> columns;
    const QStringList headers = FinRekapDisplay::headers(shortView, counter);
    // The code gets 74, the name 250 or, in the short view with its fewer columns, 360; the
    // counter is recognised by its heading and gets 90, and other columns 125. The last value is
    // true from the third column on, where the figures begin.
    for (int i = 0; i < headers.size(); ++i)
        columns.append({headers.at(i), i == 0 ? 74 : i == 1 ? (shortView ? 360 : 250) : headers.at(i) == u"Brojač" ? 90 : 125, i >= 2});
    // A sortable heading names the order a click gives; the arrow follows the field into either set.
    QSet<int> sortable;
    for (int i = 0; i < columns.size(); ++i) {
        const std::optional<FinRekapSortField> field = FinRekapDisplay::sortFieldOfColumn(i, shortView);
        if (!field)
            continue;
        sortable.insert(i);
        if (*field == m_display.sortField())
            m_header->setSortIndicator(i, m_display.ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
        // Indexed by the numeric value of FinRekapSortField, so the order of these words has to
        // match the order of the enum, and a new sort field needs a word here.
        const char* words[] = {"šifri", "nazivu", "ukupnom dugu", "ukupnom potraživanju", "saldu dugu", "saldu potražuje"};
        // The tip names the result of the next click, not the present state: with the rows sorted
        // by code ascending, the code's heading reads "Sortiraj po šifri — opadajuće", and the
        // other headings offer "rastuće".
        const bool ascendingNow = m_display.sortField() == *field && m_display.ascending();
        columns[i].tip = QStringLiteral("Sortiraj po ") + QString::fromUtf8(words[int(*field)]) + QStringLiteral(" — ")
                         + (ascendingNow ? QStringLiteral("opadajuće") : QStringLiteral("rastuće"));
    }
    m_header->setSortable(sortable);
    m_count->setText(QStringLiteral("Broj stavki: ") + QString::number(m_display.size()));
    m_titleLine->setVisible(m_display.size() > 0);
    // The callback reads the rows from m_display when a cell is asked for, but keeps the two
    // options as they were here. The cells therefore match these columns until the next reset,
    // even if a box is toggled in between.
    m_model->reset(
        columns, m_display.size(), [this, shortView, counter](int row, int column) {
            return FinRekapDisplay::cells(m_display.row(row), shortView, counter).value(column);
        },
        {});
    // The total goes through the same cells() call with the same options as the partners' rows, so
    // its figures fall under the same columns.
    const QStringList totals = FinRekapDisplay::cells(m_display.total(), shortView, counter);
    finShowFooter(m_totalView, m_totalModel, columns, totals, m_display.size() > 0);
    for (int i = 0; i < columns.size(); ++i)
        m_table->setColumnWidth(i, columns[i].width);
    // The number is raised before resultChanged, so that call already finds the new generation.
    ++m_resultGeneration;
    resultChanged();
}

// The find looks at the partner's code and name only, not at the amounts. The row number is the
// position in m_display, the same one the table uses, so it follows the current sort.
QStringList FinRekapitulacijaPartneraPage::searchedTexts(int row) const
{
    return {m_display.row(row).konto, m_display.row(row).naziv};
}

// Enter: the partner's card on the report's account and period, run at once.
void FinRekapitulacijaPartneraPage::activateRow(int row)
{
    // Nothing opens while a report is loading or when the row lies outside the current result,
    // including -1 for no row.
    if (m_loading || row < 0 || row >= m_display.size())
        return;
    // The builder gets copies of everything it needs, so the card doesn't depend on this page's
    // rows or form once it is opened.
    const AppSession session = m_session;
    const QString konto = m_shownKonto;
    const QString partner = m_display.row(row).konto.trimmed();
    const QDate from = m_shownFrom, to = m_shownTo;
    showZuvModulePage(
        this, [session, konto, partner, from, to](QWidget* parent) -> QWidget* { return new FinKarticaPage(session, true, konto, partner, from, to, true, parent); },
        QStringLiteral("fin.partner.list"), zuvReportDesktopSession(session), {{}, QStringLiteral("Kartica partnera"), QStringLiteral("report:fin.partner")});
}

// Turns the rows on screen into the printed report, in their current sort order and with the same
// columns the two view options give the table. It sends no request.
FinLedgerReport FinRekapitulacijaPartneraPage::ledgerReport() const
{
    const bool shortView = on("skracen_prikaz");
    const bool counter = on("prikaz_brojaca_promena");
    FinLedgerReport report;
    report.title = QStringLiteral("REKAPITULACIJA PARTNERA");
    report.headerLines = {m_session.displayFirmName(), QStringLiteral("Period: ") + periodText(m_shownFrom, m_shownTo)};
    if (!m_shownKomer.isEmpty())
        report.headerLines << QStringLiteral("Komercijalista: ") + m_shownKomer;
    // The finance reports' own page: the firm's lines and the title over the table, the stamp and
    // "Strana x/y" under it; the period and the representative in 8 pt, the table in 6 pt.
    FinLedgerLayout layout = finLedgerLayoutOf(m_session);
    // The first header line is the firm's name, so only what follows it is passed as parameters:
    // the period and, when one was chosen for the report, the representative.
    layout.parameterLines = report.headerLines.mid(1);
    layout.parameterSpace = 10;
    layout.tableSize = 6;
    const QStringList headers = FinRekapDisplay::headers(shortView, counter);
    for (int i = 0; i < headers.size(); ++i) {
        // The counter, when shown, is the last column. It has to be told apart by position here,
        // as otherwise it would get the 1.35 width of an amount.
        const bool counts = counter && i == headers.size() - 1;
        // Relative widths: the code, the name, each amount and the counter.
        layout.widthFactors << (i == 0 ? (shortView ? 0.85 : 0.75) : i == 1 ? (shortView ? 3.2 : 2.7) : counts ? (shortView ? 0.8 : 0.7) : 1.35);
        // Every figure at the right, the counts too.
        report.columns.append({headers.at(i), i == 0 ? 60.0 : i == 1 ? 230.0 : 95.0, i >= 2});
    }
    report.ledger = layout;
    const auto line = [&](const FinBrutoBilansRow& r, bool total) {
        FinLedgerRow l;
        l.cells = FinRekapDisplay::cells(r, shortView, counter);
        // The amounts run parallel to the cells, so the code and the name take two empty places
        // first and the counter one at the end. Without them each amount would belong to a column
        // too far left.
        l.amounts = {std::nullopt, std::nullopt};
        for (const ZuvDecimal& d : FinRekapDisplay::amounts(r, shortView))
            l.amounts.append(d);
        if (counter)
            l.amounts.append(std::nullopt);
        l.total = total;
        return l;
    };
    for (int i = 0; i < m_display.size(); ++i)
        report.rows.append(line(m_display.row(i), false));
    // An empty result prints without a total row.
    if (m_display.size() > 0)
        report.rows.append(line(m_display.total(), true));
    return report;
}

// Builds the workbook from the rows on screen. The texts of the first two columns come from the
// row source, and the figures from layout.cell, which gives them as numbers instead of text.
QByteArray FinRekapitulacijaPartneraPage::excelBytes() const
{
    const bool shortView = on("skracen_prikaz");
    const bool counter = on("prikaz_brojaca_promena");
    QStringList headers = FinRekapDisplay::headers(shortView, false);
    // The counter's column carries the counts, so its header never stands over an empty column.
    if (counter)
        headers << QStringLiteral("Brojač");
    // Taken after the counter's heading is added, because the cell callback finds the counter at
    // width - 1.
    const int width = int(headers.size());
    QList<FinBrutoBilansRow> rows;
    for (int i = 0; i < m_display.size(); ++i)
        rows.append(m_display.row(i));
    // The index is read before the total is appended: with three partners at 0 to 2 the total
    // stands at 3. With no partners nothing is appended, so no row has that index.
    const qsizetype totalRow = rows.size();
    if (!rows.isEmpty())
        rows.append(m_display.total());
    ZuvXlsxLayout layout;
    layout.styleSet = ZuvXlsxStyleSet::Numbers;
    layout.sheetName = QStringLiteral("Rekapitulacija partnera");
    layout.titleRows = {QStringLiteral("REKAPITULACIJA PARTNERA"),
                        QStringLiteral("Firma: ") + m_session.displayFirmName() + QStringLiteral(" | Period: ") + periodText(m_shownFrom, m_shownTo)};
    layout.titleXfs = {ZuvXlsxXf::Header, ZuvXlsxXf::Header};
    layout.blankRowAfterTitles = true;
    layout.a4LandscapeFitToWidth = true;
    layout.columnWidths = {12, 48};
    for (int i = 2; i < width; ++i)
        layout.columnWidths << 15;
    // The rows are captured by reference, here and in the source below, which works because
    // buildZuvXlsx is called before this method returns and the list goes out of scope.
    layout.cell = [&rows, totalRow, shortView, counter, width](qsizetype row, int column) {
        // The total row is known by its place, not by a partner named "UKUPNO".
        const bool total = row == totalRow;
        ZuvXlsxCell cell;
        cell.xf = total ? ZuvXlsxXf::Bold : ZuvXlsxXf::Plain;
        // The code and the name keep only their style here; they carry no number.
        if (column < 2)
            return cell;
        const FinBrutoBilansRow& r = rows.at(row);
        // Checked before the amounts, since the counter is a whole number and takes a style with
        // no decimals.
        if (counter && column == width - 1) {
            cell.number = QString::number(r.brojac);
            cell.xf = zuvXlsxDecimalsXf(0, total);
            return cell;
        }
        const QList<ZuvDecimal> amounts = FinRekapDisplay::amounts(r, shortView);
        // Amounts begin at the third column, so column 4 shows amounts.at(2). The bound leaves a
        // column without an amount empty instead of reading past the list.
        if (column - 2 < amounts.size()) {
            cell.number = amounts.at(column - 2).toFixed(2);
            cell.xf = total ? ZuvXlsxXf::BoldAmount : ZuvXlsxXf::Amount;
        }
        return cell;
    };
    ZuvExportFunctionRows source(rows.size(), [&rows, totalRow](qsizetype i) {
        const FinBrutoBilansRow& r = rows.at(i);
        return QStringList{r.konto, i == totalRow ? QStringLiteral("UKUPNO") : r.naziv};
    });
    return buildZuvXlsx(headers, source, layout);
}

QString FinRekapitulacijaPartneraPage::baseFileName() const
{
    return QStringLiteral("Rekapitulacija_partnera_") + m_session.posGod;
}

namespace {

// The constant exists so that its initialiser runs while the program loads and registers both ways
// of opening the page. Neither sets a period or asks for an automatic run.
const bool kRegistered = [] {
    ZuvNavigationRegistry::setBuilder(QStringLiteral("fin.rekap"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new FinRekapitulacijaPartneraPage(finAppSessionOf(s), {}, {}, {}, false, parent);
    });
    // Opened from another report, the page takes over that report's account only, and the user
    // still starts the run.
    ZuvNavigationRegistry::setContextPage(QStringLiteral("fin.rekap"),
                                          [](const ZuvDesktopSession& s, const ZuvReportContext& c, QWidget* parent) -> QWidget* {
                                              return new FinRekapitulacijaPartneraPage(finAppSessionOf(s), c.account, {}, {}, false, parent);
                                          });
    return true;
}();

} // namespace

} // namespace zuv
