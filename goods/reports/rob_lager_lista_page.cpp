/*
 * Runs the stock list report page: it collects the parameters, asks the work server for rows, and
 * shows, sorts, filters, totals and exports them. The free functions at the top describe two
 * layouts, goods and fixed assets, and agree on one column numbering. The constructor builds the
 * widgets, draws once and calls start(), which fetches warehouses and partners. runReport() then
 * replaces m_rows, and refreshShown() derives m_shown from it by sort and filter. redraw() carries
 * this state into the widgets and rebuilds the table, so a change to the shown rows or the loading
 * flag has to be followed by it.
 */
#include "goods/reports/rob_lager_lista_page.h"

#include "app/desktop/zuv_app_desktop_session.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/local_db/sifarnik_repository.h"
#include "goods/reports/rob_code_choice.h"
#include "goods/reports/rob_report_context.h"
#include "goods/reports/rob_report_format.h"
#include "goods/reports/rob_report_output_actions.h"
#include "goods/reports/rob_report_outputs.h"
#include "reports/screens/zuv_report_parameters_toggle.h"
#include "reports/screens/zuv_report_presentation.h"
#include "goods/reports/rob_report_widgets.h"
#include "platform/zuv_awaited.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_module_page.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_busy_page.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_chip.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include "ui/widgets/zuv_chip.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <vector>

namespace zuv {

namespace {

// Per layout: the columns before the first number, the three value columns, the widths.
struct Layout
{
    QStringList titles;
    QList<double> widths;
    // Also the index of the first right-aligned column: 5 for assets, whose columns 0 to 4 are
    // text and dates, and 3 for goods.
    int texts;
    // Index of the first of three adjacent value columns. robLagerTotals writes its sums at this
    // index and the two after it, so these columns must stay next to each other.
    int firstValue;
};

// Titles and widths are parallel lists, 11 entries for assets and 10 for goods, in the order
// robLagerValues fills them. A column added or moved here must be changed there too, along with
// texts, firstValue and the column numbers tested in valueText and robLagerSorted.
Layout layoutOf(bool assets)
{
    if (assets)
        return {{QStringLiteral("Šifra"), QStringLiteral("Naziv"), QStringLiteral("J.M."), QStringLiteral("Datum nabavke"),
                 QStringLiteral("Datum aktiviranja"), QStringLiteral("Stopa amortizacije"), QStringLiteral("Poreska stopa"),
                 QStringLiteral("Količina"), QStringLiteral("Nabavna vrednost"), QStringLiteral("Otpisana vrednost"),
                 QStringLiteral("Sadašnja vrednost")},
                {100, 300, 60, 110, 110, 100, 90, 100, 130, 130, 130},
                5,
                8};
    return {{QStringLiteral("Artikal"), QStringLiteral("Naziv"), QStringLiteral("J.M."), QStringLiteral("Ulaz"), QStringLiteral("Izlaz"),
             QStringLiteral("Stanje"), QStringLiteral("Cena"), QStringLiteral("Duguje"), QStringLiteral("Potražuje"), QStringLiteral("Saldo")},
            {100, 355, 70, 105, 105, 105, 120, 130, 130, 130},
            3,
            7};
}

// The text of one value of a column, as the table and the outputs show it.
QString valueText(const QVariant& v, bool assets, int column)
{
    // The stored type decides the format. Codes, dates and the change counter are not ZuvNumber,
    // so they fall through to toString(), and a counter of 12 reads "12" with no decimals.
    if (v.userType() == qMetaTypeId<ZuvNumber>()) {
        const ZuvNumber n = v.value<ZuvNumber>();
        if (assets && (column == 5 || column == 6))
            return robNumberText(n, 2) + QStringLiteral(" %");
        // Quantities take three decimals: column 7 for assets, columns 3 to 5 for goods. Other
        // numbers, such as the goods price in column 6, take two.
        const bool quantity = assets ? column == 7 : column >= 3 && column <= 5;
        return robNumberText(n, quantity ? 3 : 2);
    }
    return v.toString();
}

} // namespace

// The counter's width is appended last, just as robLagerHeaders appends its title, so that
// widths[c] belongs to titles[c].
QList<double> robLagerWidths(bool assets, bool counter)
{
    QList<double> widths = layoutOf(assets).widths;
    if (counter)
        widths << 90;
    return widths;
}

QString robLagerValueText(const QVariant& value, bool assets, int column)
{
    return valueText(value, assets, column);
}

// Ignores case and looks for the text anywhere in the code, the name or the unit of measure. Dates
// and amounts are not searched.
bool robLagerRowMatches(const RobLagerRow& row, const QString& text)
{
    const QString t = text.trimmed().toLower();
    // Every string contains the empty string, so without this check a blank search would match
    // each row. Callers for whom an empty filter means "show all" must test for that themselves,
    // as refreshShown() does.
    if (t.isEmpty())
        return false;
    return row.sifra.toLower().contains(t) || row.naziv.toLower().contains(t) || row.jm.toLower().contains(t);
}

// The counter comes last, so switching it on or off moves no other column. This lets the sorting
// code look a title up with the counter included and get the same index the table uses.
QStringList robLagerHeaders(bool assets, bool counter)
{
    QStringList titles = layoutOf(assets).titles;
    if (counter)
        titles << QStringLiteral("Brojač");
    return titles;
}

QVariantList robLagerValues(const RobLagerRow& r, bool assets, bool counter)
{
    const auto n = [](const ZuvNumber& v) { return QVariant::fromValue(v); };
    // Both layouts draw on the same row fields: for assets stanje is the quantity, while duguje,
    // potrazuje and saldo are the purchase, written-off and present values. Numbers stay wrapped
    // as ZuvNumber, because valueText and robLagerSorted recognise them by that type.
    QVariantList values = assets ? QVariantList{r.sifra, r.naziv, r.jm, zuvD2c(r.acquisitionDate), zuvD2c(r.activationDate),
                                                n(r.amortizationRate), n(r.taxRate), n(r.stanje), n(r.duguje), n(r.potrazuje), n(r.saldo)}
                                 : QVariantList{r.sifra, r.naziv, r.jm, n(r.ulaz), n(r.izlaz), n(r.stanje), n(r.cena), n(r.duguje),
                                                n(r.potrazuje), n(r.saldo)};
    // The counter is stored as a 64-bit integer, which robLagerSorted detects as LongLong and
    // compares as a number.
    if (counter)
        values << QVariant(qint64(r.brojac));
    return values;
}

// Gives one entry per header, and entries without a total stay invalid. For goods with the counter
// that is 11 entries: the label at 0, sums at 7, 8 and 9, and the others invalid, which redraw()
// turns into empty footer cells.
QVariantList robLagerTotals(const QList<RobLagerRow>& rows, bool assets, bool counter)
{
    QVariantList totals(robLagerHeaders(assets, counter).size());
    totals[0] = QStringLiteral("UKUPNO");
    // All three sums start at zero, so an empty list totals zero and not an invalid value.
    ZuvNumber debit = ZuvNumber::fromInt(0), credit = debit, balance = debit;
    for (const RobLagerRow& r : rows) {
        debit = debit + r.duguje;
        credit = credit + r.potrazuje;
        balance = balance + r.saldo;
    }
    const int first = layoutOf(assets).firstValue;
    totals[first] = QVariant::fromValue(debit);
    totals[first + 1] = QVariant::fromValue(credit);
    totals[first + 2] = QVariant::fromValue(balance);
    return totals;
}

// Sorts a list of row indices by one column and copies the rows in that order, so the input is
// left as it was. The comparison depends on the type of the column's values: ZuvNumber, integer or
// text.
QList<RobLagerRow> robLagerSorted(const QList<RobLagerRow>& rows, bool assets, int column, bool ascending)
{
    // Each row's value is taken once, so a large list sorts in a fraction of the time a comparison
    // of freshly built values would take.
    QList<QVariant> values;
    values.reserve(rows.size());
    // Each flag survives only if every value has that type. For an empty list both stay true, and
    // the number branch then sorts nothing.
    bool numbers = true, integers = true;
    for (const RobLagerRow& r : rows) {
        // The counter is always included here, so its column can be sorted whether or not the
        // table shows it.
        values << robLagerValues(r, assets, true).value(column);
        numbers = numbers && values.last().userType() == qMetaTypeId<ZuvNumber>();
        integers = integers && values.last().userType() == QMetaType::LongLong;
    }
    // Starts as 0, 1, 2 and so on. With balances 5, 2, 9 sorted ascending it becomes 1, 0, 2: the
    // second row first, then the first, then the third.
    QList<qsizetype> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Descending order swaps the arguments and does not reverse the result. Together with the
    // stable sort this keeps rows with equal values in their incoming order in both directions.
    const auto sortBy = [&](auto before) {
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return ascending ? before(a, b) : before(b, a); });
    };
    // The numbers are unpacked from their variants once, before sorting, since the comparison runs
    // many times per row.
    if (numbers) {
        QList<ZuvNumber> n;
        n.reserve(values.size());
        for (const QVariant& v : values)
            n << v.value<ZuvNumber>();
        sortBy([&n](qsizetype a, qsizetype b) { return n[a].compareTo(n[b]) < 0; });
    } else if (integers) {
        sortBy([&values](qsizetype a, qsizetype b) { return values[a].toLongLong() < values[b].toLongLong(); });
    } else {
        // By character codes, no language collation: the code as it is, the asset dates as
        // received (year first), every other text in lower case.
        QStringList keys;
        keys.reserve(values.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // Columns 3 and 4 are dates only in the asset layout. Their keys come from the row's
            // own fields, because values[i] already holds the converted display form.
            if (assets && (column == 3 || column == 4))
                keys << (column == 3 ? rows[i].acquisitionDate : rows[i].activationDate);
            else
                keys << (column == 0 ? values[i].toString() : values[i].toString().toLower());
        }
        // QString compares by UTF-16 code unit, so a name starting with "š" comes after one
        // starting with "z". In the code column, which keeps its case, "B1" comes before "a1".
        sortBy([&keys](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    }
    QList<RobLagerRow> sorted;
    sorted.reserve(rows.size());
    for (qsizetype i : order)
        sorted << rows[i];
    return sorted;
}

// Preferences are kept per firm. Firm "12/3" with the name "sort" gives
// "arven.rob.lager.12_3.sort"; only the firm id is converted, so the names passed in must not
// contain a slash.
QString robLagerPreferenceKey(const QString& firmId, const QString& name)
{
    // The store reads "/" as a group separator.
    return QStringLiteral("arven.rob.lager.") + QString(firmId).replace(u'/', u'_') + u'.' + name;
}

// The session argument is moved into m_session in the initialiser list, so everything after that,
// the API client included, must read m_session. Stored choices are restored before their change
// signals are connected, so restoring does not write them back.
RobLagerListaPage::RobLagerListaPage(AppSession session, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_api(m_session.displayWorkServerUrl(), SifarnikRepository::codeRulesSource())
{
    setObjectName(QStringLiteral("robLagerListaPage"));
    const auto [from, to] = robDefaultPeriod(m_session.displayPosGod());
    // The page's body stands in the report frame, which shows it or its PDF.
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    auto* titleRow = new QHBoxLayout();
    // Back leads the title; with Ctrl held it first remembers the window's size for the list.
    m_back = new TableWindowBackButton(QStringLiteral("_RobLagerListaPageState"), zuvReportDesktopSession(m_session), this);
    titleRow->addWidget(m_back);
    m_barTitle = new QLabel(QStringLiteral("Lager lista"), this);
    m_barTitle->setObjectName(QStringLiteral("robLagerBarTitle"));
    titleRow->addWidget(m_barTitle, 1);
    column->addLayout(titleRow);
    // The parameters wrap, 10 px between items and between lines, as the window narrows.
    auto* params = new QWidget(this);
    params->setObjectName(QStringLiteral("robLagerParams"));
    auto* panel = new QVBoxLayout(params);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(10);
    // inNewBox puts the flow layout into a box widget of its own. It is that box, reached through
    // parentWidget(), that gets the object name and goes into the panel.
    ZuvFlowLayout* first = ZuvFlowLayout::inNewBox(params, 10);
    first->parentWidget()->setObjectName(QStringLiteral("robLagerFirstRow"));
    // The redraw matters before the first report, when the context line still describes the chosen
    // parameters and so has to follow the warehouse.
    m_magacin = robWarehouseChoice(m_session, true, [this](const QString& code) {
        savePreference(QStringLiteral("magacin"), code);
        redraw();
    }, this);
    m_sifraOd = new QLineEdit(this);
    m_sifraOd->setObjectName(QStringLiteral("robLagerSifraOd"));
    m_sifraDo = new QLineEdit(this);
    m_sifraDo->setObjectName(QStringLiteral("robLagerSifraDo"));
    robArticlePickerKey(m_sifraOd, m_session);
    robArticlePickerKey(m_sifraDo, m_session);
    m_od = new QLineEdit(from.toString(QStringLiteral("dd.MM.yyyy")), this);
    m_do = new QLineEdit(to.toString(QStringLiteral("dd.MM.yyyy")), this);
    robDateBox(m_od);
    robDateBox(m_do);
    m_magacin->setFixedWidth(330);
    first->addWidget(m_magacin);
    first->addWidget(robLabelled(QStringLiteral("Šifra robe od"), m_sifraOd, 190, this));
    first->addWidget(robLabelled(QStringLiteral("Šifra robe do"), m_sifraDo, 190, this));
    first->addWidget(robLabelled(QStringLiteral("Period od"), m_od, 170, this));
    first->addWidget(robLabelled(QStringLiteral("Period do"), m_do, 170, this));
    panel->addWidget(first->parentWidget());
    m_partnerUlaz = robPartnerChoice(m_session, QStringLiteral("Partner ulaza"), [this](const QString& code) {
        savePreference(QStringLiteral("partner_ulaz"), code);
    }, this);
    m_partnerIzlaz = robPartnerChoice(m_session, QStringLiteral("Partner izlaza"), [this](const QString& code) {
        savePreference(QStringLiteral("partner_izlaz"), code);
    }, this);
    m_datumNaloga = new ZuvChip(QStringLiteral("Pregled po datumu naloga"), this);
    robOptionHint(m_datumNaloga, QStringLiteral("Obuhvati promene prema\ndatumu naloga ili prema\ndatumu dokumenta iz naloga."));
    const auto stored = [this](const char* name) { return ZuvPreferences::value(robLagerPreferenceKey(m_session.firmId(), QLatin1StringView(name))); };
    // The remembered codes are only held for now. The choices get their entries when start()
    // receives the lists from the server, and the codes are matched against them there.
    m_rememberedMagacin = stored("magacin").toString();
    m_rememberedUlaz = stored("partner_ulaz").toString();
    m_rememberedIzlaz = stored("partner_izlaz").toString();
    // An invalid value means nothing was stored and leaves the chip as it was created. A stored
    // value other than "true" or "1" switches it off.
    if (const QVariant v = stored("datum_naloga"); v.isValid())
        m_datumNaloga->setChecked(v.toString() == u"true" || v.toString() == u"1");
    // The rest of the parameters wait behind "Opcije"; what is chosen there holds while closed.
    m_optionsToggle = new QPushButton(this);
    m_optionsToggle->setObjectName(QStringLiteral("robLagerOptions"));
    m_optionsToggle->setFlat(true);
    // isVisible() is also false when a parent is hidden, but a user can click this button only
    // while the parameter panel shows, so it tells the state of the options panel itself. redraw()
    // then turns the arrow on the button.
    connect(m_optionsToggle, &QPushButton::clicked, this, [this] {
        m_options->setVisible(!m_options->isVisible());
        redraw();
    });
    panel->addWidget(m_optionsToggle, 0, Qt::AlignLeft);
    m_options = new QWidget(this);
    m_options->setObjectName(QStringLiteral("robLagerOptionsPanel"));
    m_options->setVisible(false);
    auto* options = new QVBoxLayout(m_options);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(10);
    ZuvFlowLayout* kinds = ZuvFlowLayout::inNewBox(m_options, 10);
    ZuvFlowLayout* orders = ZuvFlowLayout::inNewBox(m_options, 10);
    m_vrsta = new QComboBox(this);
    m_vrsta->setObjectName(QStringLiteral("robLager_vrsta"));
    // The item data is the code sent to the server as vrsta_artikla. "Sve" carries an empty code,
    // so no kind is named in the request.
    for (const auto& [label, code] : {std::pair{"Roba", "R"}, {"Usluge", "U"}, {"Sve", ""}})
        m_vrsta->addItem(QString::fromLatin1(label), QString::fromLatin1(code));
    m_sort = new QComboBox(this);
    m_sort->setObjectName(QStringLiteral("robLager_sort"));
    // These labels are read as UTF-8 because of the "š" in "Po šifri"; fromLatin1 would turn it
    // into two wrong characters.
    for (const auto& [label, code] : {std::pair{"Po šifri", "S"}, {"Po nazivu", "N"}, {"Po barkodu", "B"}})
        m_sort->addItem(QString::fromUtf8(label), QString::fromLatin1(code));
    m_saNulom = new ZuvChip(QStringLiteral("Prikaz šifara sa količinom 0"), this);
    robOptionHint(m_saNulom, QStringLiteral("Ako je uključena ova opcija\nstavke koje imaju stanje nula\nbiće prikazane u listi.\nU protivnom neće"));
    m_brojac = new ZuvChip(QStringLiteral("Prikaži brojač promena"), this);
    robOptionHint(m_brojac, QStringLiteral("Omogućen prikaz kolone sa\nbrojem promena - stavki"));
    // Selects the entry whose code was stored. A missing preference or a code the box does not
    // have gives -1, and the box stays on its first entry.
    const auto choose = [](QComboBox* box, const QVariant& v) {
        const int at = v.isValid() ? box->findData(v.toString()) : -1;
        if (at >= 0)
            box->setCurrentIndex(at);
    };
    choose(m_vrsta, stored("vrsta_artikla"));
    choose(m_sort, stored("sort"));
    for (const auto& [box, name] : {std::pair{m_saNulom, "sa_nulom"}, {m_brojac, "brojac_promena"}})
        if (const QVariant v = stored(name); v.isValid())
            box->setChecked(v.toString() == u"true" || v.toString() == u"1");
    kinds->addWidget(robLabelled(QStringLiteral("Roba/Usluge"), m_vrsta, 220, this));
    m_partnerUlaz->setFixedWidth(330);
    m_partnerIzlaz->setFixedWidth(330);
    kinds->addWidget(m_partnerUlaz);
    kinds->addWidget(m_partnerIzlaz);
    orders->addWidget(robLabelled(QStringLiteral("Sortiranje"), m_sort, 220, this));
    orders->addWidget(m_saNulom);
    orders->addWidget(m_datumNaloga);
    orders->addWidget(m_brojac);
    // The order date's chip is made with the period, earlier than its neighbours: Tab follows the row.
    setTabOrder(m_saNulom, m_datumNaloga);
    setTabOrder(m_datumNaloga, m_brojac);
    options->addWidget(kinds->parentWidget());
    options->addWidget(orders->parentWidget());
    panel->addWidget(m_options);
    // activated is emitted for a user's choice and not for setCurrentIndex, so a value set by code
    // is not saved as if the user had picked it.
    connect(m_vrsta, &QComboBox::activated, this, [this] { savePreference(QStringLiteral("vrsta_artikla"), m_vrsta->currentData().toString()); });
    connect(m_sort, &QComboBox::activated, this, [this] { savePreference(QStringLiteral("sort"), m_sort->currentData().toString()); });
    // Like the kind and the sort order, this choice goes to the server with the next request; the
    // rows already shown do not change.
    connect(m_saNulom, &ZuvChip::toggled, this, [this](bool on) { savePreference(QStringLiteral("sa_nulom"), on); });
    // The change counter's column shows or goes at once.
    connect(m_brojac, &ZuvChip::toggled, this, [this](bool on) {
        savePreference(QStringLiteral("brojac_promena"), on);
        // No new request is needed, as the loaded rows already carry the counter.
        redraw();
    });
    connect(m_datumNaloga, &ZuvChip::toggled, this, [this](bool on) { savePreference(QStringLiteral("datum_naloga"), on); });
    // "Parametri izveštaja" folds the whole panel, its show button with it; a result folds it.
    m_show = new QPushButton(QStringLiteral("Prikaži izveštaj"), this);
    m_show->setObjectName(QStringLiteral("robLagerShow"));
    // A QCoro task starts at once and goes on running after its returned handle is dropped. The
    // coroutine can therefore outlive the page, which is why it watches the page through a
    // QPointer.
    connect(m_show, &QPushButton::clicked, this, [this] { runReport(); });
    panel->addWidget(m_show, 0, Qt::AlignLeft);
    m_paramsToggle = new ZuvReportParametersToggle(params, this);
    m_paramsToggle->setObjectName(QStringLiteral("robLagerParamsToggle"));
    // Until a list is shown there is nothing but the parameters to look at: they stay open.
    connect(m_paramsToggle, &ZuvReportParametersToggle::openChanged, this, [this](bool open) {
        // Calling setOpen(true) from here cannot loop, because the condition fails when open is
        // true. Once a list has been shown the user may fold the panel freely.
        if (!open && !m_everShown)
            m_paramsToggle->setOpen(true);
    });
    column->addWidget(m_paramsToggle, 0, Qt::AlignLeft);
    column->addWidget(params);
    // Under the parameters: the title in bold with the search beside it, and under them the
    // report's context, centred, with the count of the shown rows at the line's right end.
    auto* headRow = new QHBoxLayout();
    m_title = new QLabel(QStringLiteral("Lager lista"), this);
    m_title->setObjectName(QStringLiteral("robLagerTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    headRow->addWidget(m_title);
    m_search = new QPushButton(zuvIcon(ZuvIcon::Search), QString(), this);
    m_search->setObjectName(QStringLiteral("robLagerSearch"));
    m_search->setAccessibleName(QStringLiteral("Pretraga"));
    connect(m_search, &QPushButton::clicked, this, [this] { openTableSearch(); });
    headRow->addWidget(m_search);
    headRow->addStretch(1);
    column->addLayout(headRow);
    auto* contextRow = new QHBoxLayout();
    m_context = new QLabel(this);
    m_context->setObjectName(QStringLiteral("robLagerContext"));
    m_context->setAlignment(Qt::AlignCenter);
    contextRow->addWidget(m_context, 1);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("robLagerCount"));
    contextRow->addWidget(m_count);
    column->addLayout(contextRow);
    // Before the first list the context line follows the dates as they are typed. Afterwards
    // displayContext() returns the shown list's own context, so typing changes nothing.
    for (QLineEdit* day : {m_od, m_do})
        connect(day, &QLineEdit::textChanged, this, [this] { m_context->setText(displayContext()); });
    m_message = new QLabel(this);
    m_message->setStyleSheet(QStringLiteral("color: #b00020"));
    column->addWidget(m_message);
    m_focus = new ZuvFocusNode(QStringLiteral("rob-lager-table"), this);
    m_table = new ZuvTable(this);
    // A click on a column's title sorts the list by it (again: the other way round).
    m_table->viewport()->installEventFilter(this);
    m_table->setObjectName(QStringLiteral("robLagerTable"));
    column->addWidget(m_table, 1);
    // While the list is read the table's place shows the busy circle.
    auto* tableBusy = new ZuvBusyPage(this);
    tableBusy->setShownWhileRunning(true);
    // redraw() starts this indicator when it hides the table and stops it when the table returns.
    // Both have the same stretch, so they take turns in the same space.
    m_tableBusy = tableBusy->indicator();
    m_tableBusy->setObjectName(QStringLiteral("robLagerTableBusy"));
    column->addWidget(tableBusy, 1);
    // Both builders capture the list by value, so an output works on the data as it stood when the
    // source was made, even if the page loads another report meanwhile.
    m_outputs = new RobOutputFooter(m_session, [this] {
        const RobLagerOutput list = output();
        const QString firmName = m_session.displayFirmName();
        const QString title = robLagerTitle(m_assets);
        return RobOutputSource{[list] { return robLagerPdf(list); },
                               [list, firmName] { return robLagerXlsx(list.assets, list.counter, firmName, list.periodText, list.rows); },
                               robLagerBaseName(m_session.displayPosGod()),
                               robLagerBaseName(m_session.displayPosGod()) + QStringLiteral(".pdf"),
                               title,
                               title};
    }, this);
    // The report footer: the output buttons, "PDF prikaz" on the desktop and "Izlaz".
    m_footer = new FinReportFooter({m_outputs}, [this] { zuvClosePage(this); }, this);
    column->addWidget(m_footer);
    m_presentation = new ZuvReportPresentation(presentationInputs(), body, nullptr, this);
    connect(m_presentation, &ZuvReportPresentation::closeRequested, this, [this] { close(); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_presentation);
    // Until the warehouses arrive the page shows only the busy circle.
    auto* startBusy = new ZuvBusyPage(this);
    startBusy->setShownWhileRunning(true);
    m_startBusy = startBusy->indicator();
    m_startBusy->setObjectName(QStringLiteral("robLagerStartBusy"));
    outer->addWidget(startBusy, 1);
    // The session and the preset are copied into the page builder, so the card does not read its
    // parameters back from this page.
    openCard = [this](const RobKarticaPreset& preset) {
        const AppSession session = m_session;
        showZuvModulePage(
            this, [session, preset](QWidget* parent) { return new RobKarticaRobePage(session, preset, parent); },
            QStringLiteral("rob.kartica.list"), zuvDesktopSession(m_session));
    };
    // Drawn before start(), so that every widget has its text and visibility while the first
    // answer is still awaited.
    redraw();
    start();
}

RobLagerOutput RobLagerListaPage::output() const
{
    // Every loaded row in the server's order, whatever the table shows.
    RobLagerOutput list;
    list.firm = RobFirmHeader::of(m_session);
    list.assets = m_assets;
    list.context = m_shownContext;
    list.periodText = m_od->text().trimmed() + QStringLiteral(" - ") + m_do->text().trimmed();
    list.rows = m_rows;
    // The counter follows the chip as it stands now, as the table does. It is not part of the
    // request, so switching it needs no reload.
    list.counter = m_brojac->isChecked();
    return list;
}

ZuvReportPresentationInputs RobLagerListaPage::presentationInputs() const
{
    ZuvReportPresentationInputs inputs;
    inputs.reportSession = m_session;
    inputs.reportTitle = m_assets ? QStringLiteral("Lista osnovnih sredstava") : QStringLiteral("Lager lista");
    inputs.period = m_shownContext;
    // The token's address stands for the loaded result: it stays the same over redraws and changes
    // when a report succeeds.
    inputs.result = m_resultToken.get();
    // A report that returned no rows counts as no result, the same as before the first report.
    inputs.hasResult = m_everShown && !m_rows.isEmpty();
    inputs.loading = m_loading;
    inputs.pdfInFooter = true;
    // output() runs in the inner lambda's capture, so the snapshot is taken when the PDF is asked
    // for and not when these inputs are made.
    inputs.buildPdf = [this] { return RobOutputFooter::build([list = output()] { return robLagerPdf(list); }); };
    return inputs;
}

QString RobLagerListaPage::message() const
{
    return m_message->text();
}

QString RobLagerListaPage::countLine() const
{
    return m_count->text();
}

QString RobLagerListaPage::context() const
{
    return m_context->text();
}

void RobLagerListaPage::savePreference(const QString& name, const QVariant& value) const
{
    // Booleans are stored as the words "true" and "false", the form the constructor compares with
    // when it restores the chips.
    const QVariant stored = value.typeId() == QMetaType::Bool ? QVariant(value.toBool() ? QStringLiteral("true") : QStringLiteral("false")) : value;
    // A store that cannot be written leaves the choice for this page only.
    (void)ZuvPreferences::setValue(robLagerPreferenceKey(m_session.firmId(), name), stored);
}

// Loads the warehouses and partners the choices offer. Success and failure both end with loading
// switched off and the page drawn; only a page that has been destroyed leaves early.
QCoro::Task<void> RobLagerListaPage::start()
{
    // The pointer turns null if the page is deleted while the answer is awaited. It must be
    // checked after each wait, also in the catch block, before any member is touched.
    QPointer<RobLagerListaPage> self(this);
    try {
        QCoro::Task<RobInitInfo> loading = zuvAwaited(m_api.init(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken()));
        const RobInitInfo info = co_await std::move(loading);
        if (!self)
            co_return;
        // A remembered warehouse or partner the start data no longer offer means all of them for this visit.
        m_magacini = robOfferWarehouses(info, m_magacin, m_rememberedMagacin);
        robOfferPartners(info, {{m_partnerUlaz, m_rememberedUlaz}, {m_partnerIzlaz, m_rememberedIzlaz}});
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_message->setText(robFailureMessage(e));
    }
    m_loading = false;
    // Must come before the focus call: it replaces the starting circle with the presentation that
    // contains m_show.
    redraw();
    robTakeStartFocus(this, m_show);
}

QString RobLagerListaPage::displayContext() const
{
    // Once a list is shown its own context; before, the one the parameters would ask for.
    if (m_everShown)
        return m_shownContext;
    return robReportContextOf(m_magacini, m_magacin->code(), m_od->text(), m_do->text());
}

// Checks the parameters, sends the request and takes over the reply. The first check that fails
// sets a message, and nothing is sent.
QCoro::Task<void> RobLagerListaPage::runReport()
{
    // Only one read runs at a time; a click during it is ignored and not queued.
    if (m_loading)
        co_return;
    const QString chosen = m_magacin->code();
    QStringList mags;
    QList<RobMagacin> listed;
    for (const RobMagacin& m : m_magacini) {
        // An empty code means every warehouse, and the request then lists them all. With 01, 02
        // and 03 offered, an empty choice sends all three, while "02" sends just that one.
        if (chosen.isEmpty() || m.sifra == chosen) {
            mags << m.sifra;
            listed << m;
        }
    }
    const std::optional<QDate> from = zuvParseDateOnly(m_od->text().trimmed());
    const std::optional<QDate> to = zuvParseDateOnly(m_do->text().trimmed());
    if (mags.isEmpty()) {
        m_message->setText(QStringLiteral("Operater nema nijedan dozvoljeni magacin."));
    } else if (!from || !to) {
        // Names the first bad date: if the start parsed, the end must be the faulty one, and if
        // both are bad the start is reported.
        m_message->setText(QStringLiteral("FormatException: Neispravan datum: ") + (from ? m_do : m_od)->text().trimmed());
    } else if (*to < *from) {
        // Equal dates pass, so a period of a single day is valid.
        m_message->setText(QStringLiteral("Datum do mora biti veći ili jednak datumu od."));
    } else {
        QPointer<RobLagerListaPage> self(this);
        // Built before the wait from the values that go into the request. The fields can be edited
        // while the answer is awaited, and the shown context must still describe what was asked
        // for.
        const QString ctx = robReportContext(*from, *to, listed, chosen.isEmpty());
        m_loading = true;
        m_message->clear();
        redraw();
        const QJsonObject request{{"izvestaj", "LAGER_LISTA"},      {"firm_id", m_session.firmId()},
                                  {"pos_god", m_session.displayPosGod()}, {"magacini", QJsonArray::fromStringList(mags)},
                                  {"sifra_od", m_sifraOd->text()},   {"sifra_do", m_sifraDo->text()},
                                  {"datum_od", robIsoDate(*from)},   {"datum_do", robIsoDate(*to)},
                                  {"partner_ulaz", m_partnerUlaz->code()},
                                  {"partner_izlaz", m_partnerIzlaz->code()},
                                  {"vrsta_artikla", m_vrsta->currentData().toString()},
                                  {"datum_naloga", m_datumNaloga->isChecked()},
                                  {"sa_nulom", m_saNulom->isChecked()},
                                  {"sort", m_sort->currentData().toString()}};
        try {
            QCoro::Task<RobLagerReport> asking = zuvAwaited(m_api.lagerReport(m_session.bearerToken(), request));
            const RobLagerReport reply = co_await std::move(asking);
            if (!self)
                co_return;
            // The page's data is replaced only here, after the reply has arrived in full.
            m_rows = reply.rows;
            // The reply decides the layout, so headers, widths, totals and title may switch
            // between goods and assets from one report to the next.
            m_assets = reply.assets;
            // Cleared before refreshShown(), so a new list appears in the order the server sent. A
            // filter in force is kept and applied to the new rows.
            m_sortTitle.clear();
            refreshShown();
            m_selected = 0;
            m_shownContext = ctx;
            // Has to be set before the panel is folded below: while it is false, the toggle's
            // handler opens the panel again at once.
            m_everShown = true;
            // The new token is allocated before the old one is released, so its address is sure to
            // differ from the one it replaces.
            m_resultToken = std::make_shared<int>(0);
            m_message->setText(m_rows.isEmpty() ? QStringLiteral("Nema podataka za izabrane uslove.") : QString());
            m_paramsToggle->setOpen(false);
            m_focus->requestFocus();
        } catch (const std::exception& e) {
            // After a failure the earlier rows, context and token are still in place, and the
            // former list returns under the error message.
            if (!self)
                co_return;
            m_message->setText(robFailureMessage(e));
        }
        m_loading = false;
    }
    // Also reached when a check failed, since redraw() is what makes the message label visible.
    redraw();
}

// Sorts by the column with this title. An unknown title or an empty list changes nothing, not even
// the remembered direction.
void RobLagerListaPage::sortBy(const QString& title)
{
    const int column = int(robLagerHeaders(m_assets, true).indexOf(title));
    if (column < 0 || m_shown.isEmpty())
        return;
    // The direction is worked out before m_sortTitle changes. A first click on "Saldo" sorts
    // ascending, a second descending, and a click on "Naziv" after that starts ascending again.
    m_ascending = m_sortTitle == title ? !m_ascending : true;
    m_sortTitle = title;
    // A new order starts from its top with nothing chosen, and the keyboard on the table.
    refreshShown();
    m_selected = -1;
    redraw();
    QPointer<RobLagerListaPage> self(this);
    // Scrolling and focus wait for the next turn of the event loop, after redraw() has rebuilt the
    // table.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_table->verticalScrollBar()->setValue(0);
        self->m_focus->requestFocus();
    });
}

void RobLagerListaPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again each time the page is hidden and shown. The flag limits the resizing
    // to the first one, so a size the user has set since is kept.
    if (m_windowExpanded)
        return;
    m_windowExpanded = true;
    // The list wants a wide window: the size remembered for it, else 1420 x 860 (at least 1400 x 720).
    QTimer::singleShot(0, this, [this] {
        // The state name must equal the one given to the back button in the constructor, or the
        // size remembered there would not be found here.
        TableWindowPreferences::expandReportWindow(this, QStringLiteral("_RobLagerListaPageState"), zuvReportDesktopSession(m_session),
                                                   QSizeF(1400, 720), QSizeF(1420, 860));
    });
}

bool RobLagerListaPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        // The header is painted inside the viewport, so a click belongs to it when its height is
        // less than the header's. Lower clicks go on to the table's own handling.
        if (mouse->button() == Qt::LeftButton && at.y() >= 0 && at.y() < m_table->headerHeight()) {
            // The counter is included only when it is shown, so that index c means the same column
            // here as in the grid.
            const QStringList titles = robLagerHeaders(m_assets, m_brojac->isChecked());
            for (int c = 0; c < titles.size() && c < m_table->gridColumnCount(); ++c) {
                // Only the left and right edges are used, so the rectangle of row 0 serves for the
                // header above it.
                const QRect cell = m_table->cellRect(0, c);
                if (at.x() >= cell.left() && at.x() <= cell.right()) {
                    sortBy(titles[c]);
                    // Returning true ends the event here, so the table does not handle the release
                    // as well.
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Rebuilds m_shown from m_rows, which it never changes, so clearing the sort or the filter brings
// back the server's order or the full list. m_selected is an index into m_shown and may no longer
// fit; callers must set it and then call redraw().
void RobLagerListaPage::refreshShown()
{
    // An empty sort title is not among the headers, so the index is -1 and the rows stay as
    // received.
    const int column = int(robLagerHeaders(m_assets, true).indexOf(m_sortTitle));
    const QList<RobLagerRow> ordered = column < 0 ? m_rows : robLagerSorted(m_rows, m_assets, column, m_ascending);
    m_shown.clear();
    for (const RobLagerRow& r : ordered)
        if (m_filter.isEmpty() || robLagerRowMatches(r, m_filter))
            m_shown << r;
}

// Moves the selection to a matching row without hiding the others. A miss leaves the selection
// where it was and shows a message.
void RobLagerListaPage::findInTable(const QString& typed, bool fromCurrent)
{
    const QString text = typed.trimmed();
    if (text.isEmpty() || m_shown.isEmpty())
        return;
    // The search runs over m_shown, so with a filter on it finds only rows that pass the filter.
    const int found = robFindRow(int(m_shown.size()), m_selected, fromCurrent, [&](int i) { return robLagerRowMatches(m_shown[i], text); });
    // Remembered even when nothing is found, so that the dialog opens with the same text for
    // correction.
    m_lastSearch = text;
    if (found < 0) {
        m_message->setText(robSearchMissText(text, fromCurrent));
        redraw();
        return;
    }
    m_message->clear();
    m_selected = found;
    redraw();
    m_focus->requestFocus();
}

// Opens the search dialog and carries out the chosen action: "filter" and "clear" change which
// rows are shown, and any other action only looks for a row.
QCoro::Task<void> RobLagerListaPage::openTableSearch()
{
    QPointer<RobLagerListaPage> self(this);
    const QString start = m_lastSearch.isEmpty() ? m_filter : m_lastSearch;
    QCoro::Task<std::optional<RobTableSearchChoice>> asking = robOpenTableSearch(
        this, {QStringLiteral("Pretraga Lager liste"), QStringLiteral("Šifra, naziv ili jedinica mere"), QStringLiteral("Traži od trenutne pozicije"),
               QStringLiteral("robLagerSearchDialog"), QStringLiteral("robLagerSearchText")},
        start);
    const std::optional<RobTableSearchChoice> choice = co_await std::move(asking);
    // No choice means the dialog was left without an action, so the filter and the selection stay
    // as they are.
    if (!self || !choice)
        co_return;
    const QString& what = choice->action;
    const QString& text = choice->text;
    if (what == u"clear" || what == u"filter") {
        // A filter of blanks alone is trimmed to nothing and so has the same effect as clearing
        // it.
        m_filter = what == u"filter" ? text.trimmed() : QString();
        if (what == u"filter")
            m_lastSearch = m_filter;
        // The filter changes which row an index stands for, so the old selection is dropped.
        m_selected = -1;
        m_message->clear();
        refreshShown();
        redraw();
        m_focus->requestFocus();
    } else {
        findInTable(text, what == u"current");
    }
}

// Sets the widgets from the page's state and rebuilds the table from m_shown. It keeps no state of
// its own, so repeating it does no harm; the selection survives the rebuild because it is passed
// back in.
void RobLagerListaPage::redraw()
{
    // While the list is read the button spins in place of its play sign; its label follows the state.
    ZuvButtonBusy::set(m_show, false);
    m_show->setText(m_everShown ? QStringLiteral("Osveži izveštaj") : QStringLiteral("Prikaži izveštaj"));
    m_show->setIcon(zuvIcon(ZuvIcon::Play));
    m_show->setEnabled(true);
    ZuvButtonBusy::set(m_show, m_loading);
    // Only the first load counts as starting. A report is sent only when at least one warehouse is
    // known, so later reads leave the page up and use the circle in the table's place.
    const bool starting = m_loading && m_magacini.isEmpty();
    m_startBusy->setRunning(starting);
    m_presentation->setVisible(!starting);
    m_tableBusy->setRunning(m_loading && !starting);
    m_table->setVisible(!m_loading);
    m_title->setText(m_assets ? QStringLiteral("Lista osnovnih sredstava") : QStringLiteral("Lager lista"));
    m_barTitle->setText(m_title->text());
    m_search->setEnabled(!m_loading && !m_rows.isEmpty());
    // A filter that holds is said in the tooltip and shown by the icon in the highlight colour.
    m_search->setToolTip(m_filter.isEmpty() ? QStringLiteral("Pretraga ili filter u tabeli") : QStringLiteral("Aktivan filter: ") + m_filter);
    m_search->setIcon(m_filter.isEmpty() ? zuvIcon(ZuvIcon::Search) : zuvIcon(ZuvIcon::Search, palette().color(QPalette::Highlight)));
    m_message->setVisible(!m_message->text().isEmpty());
    m_context->setText(displayContext());
    m_optionsToggle->setText(QStringLiteral("Opcije"));
    m_optionsToggle->setIcon(zuvIcon(m_options->isVisible() ? ZuvIcon::ExpandLess : ZuvIcon::ExpandMore));
    const Layout layout = layoutOf(m_assets);
    const bool counter = m_brojac->isChecked();
    const QStringList titles = robLagerHeaders(m_assets, counter);
    const QList<double> widths = robLagerWidths(m_assets, counter);
    ZuvTableConfig config;
    for (int c = 0; c < titles.size(); ++c) {
        ZuvTableColumn col;
        // The key is the column's index as text. The rows below store their cells under the same
        // keys, so the two must be formed alike.
        col.key = QString::number(c);
        col.title = titles[c];
        // The sort column says its direction; every other column offers both.
        col.headerMark = m_sortTitle != titles[c] ? ZuvIcon::ImportExport : m_ascending ? ZuvIcon::ArrowUp : ZuvIcon::ArrowDown;
        col.width = widths[c];
        // The counter lies after the text columns, so it is aligned as a number too.
        if (c >= layout.texts) {
            // Numeric too, so that the header and the totals row stand right like the rows.
            col.align = Qt::AlignRight | Qt::AlignVCenter;
            col.numeric = true;
        }
        config.columns << col;
    }
    config.rowActions = {};
    config.wholeRows = true;
    // Titles in semi-bold over rows 48 high, totals in a band as high as a row.
    config.headerHeight = 56;
    config.headerWeight = QFont::DemiBold;
    config.rowHeight = 48;
    config.footerHeight = 48;
    QList<ZuvTableRow> rows;
    for (const RobLagerRow& r : std::as_const(m_shown)) {
        const QVariantList values = robLagerValues(r, m_assets, counter);
        ZuvTableRow row;
        for (int c = 0; c < values.size(); ++c)
            row.insert(QString::number(c), valueText(values[c], m_assets, c));
        rows << row;
    }
    ZuvTableParams params;
    params.editable = false;
    // The columns are wider than a laptop's view: the arrows move the list sideways to "Saldo".
    params.arrowsScroll = true;
    params.focusNode = m_focus;
    // Each redraw builds the table anew, so the selection is handed over here and recorded again
    // by the callback below, which only stores it and starts no further redraw.
    params.selectedIndex = m_selected;
    params.onSelectionChanged = [this](int index) { m_selected = index; };
    // A held key moves the selection once, and Arrow Up with no row selected takes the last row;
    // a page is what the list shows, as the table itself counts it.
    config.scanKeyHandler = [this](QKeyEvent* event) {
        const bool page = event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp;
        // The first press of a page key is left to the table, while its repeats from holding the
        // key go through the rule below.
        if (page && !event->isAutoRepeat())
            return false;
        RobTableKeyRule rule;
        rule.upFromNoneToLast = true;
        return robTableKey(event, int(m_shown.size()), m_selected, rule, [this](int row) { m_table->selectShownRow(row); });
    };
    params.onActivate = [this](int index) {
        // The row index comes from the table and is checked against m_shown before use. openCard
        // is a replaceable function and may be empty, in which case activating a row does nothing.
        if (index < 0 || index >= m_shown.size() || !openCard)
            return;
        RobKarticaPreset preset;
        preset.sifraRobe = m_shown[index].sifra;
        preset.nazivRobe = m_shown[index].naziv;
        preset.jm = m_shown[index].jm;
        // The code is empty when all warehouses are chosen.
        preset.magacin = m_magacin->code();
        // A date that does not parse is passed on as an empty optional.
        preset.datumOd = zuvParseDateOnly(m_od->text().trimmed());
        preset.datumDo = zuvParseDateOnly(m_do->text().trimmed());
        preset.partnerUlaz = m_partnerUlaz->code();
        preset.partnerIzlaz = m_partnerIzlaz->code();
        preset.datumNaloga = m_datumNaloga->isChecked();
        preset.autoShow = true;
        openCard(preset);
    };
    if (!m_shown.isEmpty()) {
        params.showFooter = true;
        QStringList footer;
        // The totals cover the rows in view, so a filter narrows them, while the PDF and the
        // spreadsheet work from all loaded rows.
        const QVariantList totals = robLagerTotals(m_shown, m_assets, counter);
        for (int c = 0; c < totals.size(); ++c)
            footer << (totals[c].isValid() ? valueText(totals[c], m_assets, c) : QString());
        params.footerTexts = footer;
    }
    m_count->setText(QStringLiteral("Broj stavki: ") + QString::number(m_shown.size()));
    m_table->build(std::move(rows), std::move(config), std::move(params));
    // Tied to m_rows and not to m_shown: a filter that hides every row leaves the outputs
    // available, since they contain the whole list.
    m_outputs->setAvailable(!m_loading && !m_rows.isEmpty());
    if (m_presentation)
        m_presentation->setInputs(presentationInputs());
}

namespace {

// The constant exists for its initialiser, which runs during static initialisation and ties the
// key "rob.lager" to this page. Navigation can then open the page by its key without including its
// header.
const bool kRegistered = [] {
    ZuvNavigationRegistry::setBuilder(QStringLiteral("rob.lager"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new RobLagerListaPage(robSessionOf(s), parent);
    });
    return true;
}();

} // namespace

} // namespace zuv
