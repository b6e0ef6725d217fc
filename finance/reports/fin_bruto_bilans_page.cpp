// The trial balance page: its stored options, the full and short view, the grand total, the
// special accounts, and Enter on an account into its recapitulation or card.

#include "finance/reports/fin_report_pages.h"
#include "finance/reports/fin_report_page_parts.h"
#include "finance/reports/fin_table_model.h"

#include "app/desktop/zuv_app_desktop_session.h"
#include "app/desktop/zuv_module_registry.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "erac/register/erac_repository.h"
#include "erac/register/erac_row.h"
#include "erac/register/erac_ubl.h"
#include "erac/register/erac_viewed_document.h"
#include "finance/finansijsko_app.h"
#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "platform/zuv_standard_paths.h"
#include "reports/screens/zuv_report_presentation.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_module_page.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_table_navigation.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_tool_tips.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <qcoro/qcorosignal.h>

namespace zuv {

using namespace fin_report_parts;

// ---- the trial balance ----

namespace {

// Each entry holds the key under which the choice is stored per firm, the request field it is sent
// as, the label and the tip. The field is null for the two options that only change the columns on
// the screen. request() spells the key and field pairs again, and the constructor places each box
// by its key, so a new option has to be added in those places too.
const OptionDef kBilansOptions[] = {
    {"posebna_konta", "posebna_konta_ukljucena", "Posebna konta", "Prikaz posebnih konta prema definisanoj listi korisnika."},
    {"skracen_prikaz", nullptr, "Skraćen prikaz", "Prikazaće se samo kolone:\nduguje / potražuje i saldo duguje /potražuje\nU protivnom sve kolone"},
    {"pregled_po_datumu_naloga", "pregled_po_datumu_naloga", "Pregled po\ndatumu naloga",
     "Obuhvati promene prema\ndatumu naloga ili prema\ndatumu dokumenta iz naloga."},
    {"na_nivou_sintetike", "na_nivou_sintetike", "Na nivou sintetike", "Prikazuju se konta na trećem nivou, a ne na nivou\nrealno unetih konta."},
    {"totali_po_klasama", "prikaz_totala_po_klasama", "Prikaz totala po klasama", ""},
    {"podtotali_po_grupama", "prikaz_podtotala_po_grupama", "Prikaz podtotala po grupama - na drugom nivou", ""},
    {"podtotali_po_sintetici", "prikaz_podtotala_po_sintetici", "Prikaz podtotala po sintetici - na trećem nivou", ""},
    {"podtotali_cetvrti_nivo", "prikaz_podtotala_na_4_tom_nivou", "Prikaz podtotala na 4-tom nivou", ""},
    {"podtotali_peti_nivo", "prikaz_podtotala_na_5_tom_nivou", "Prikaz podtotala na 5-tom nivou", ""},
    {"ignorisi_konta_na_nuli", "ignorisi_konta_na_nuli", "Ignorisati konta na nuli",
     "Ovim se iz liste ignorišu konta koja su imala promet,\nali im je trenutni saldo nula."},
    {"prikaz_brojaca_promena", nullptr, "Prikaži brojač promena", "Omogućen prikaz kolone sa\nbrojem promena - stavki"},
};

// The second group of extra options, as tall as the first, so that the two start on one top line
// when they stand side by side (a wrapping row centres shorter items on their line).
class FinOptionGroup : public QWidget
{
public:
    // The neighbour is watched, not owned: the QPointer turns null when that widget is deleted,
    // and the group then goes by its own size.
    FinOptionGroup(QWidget* tallAs, QWidget* parent) : QWidget(parent), m_tallAs(tallAs) {}
    // Raises the height but never lowers it: with 90 of its own beside a neighbour of 150 the
    // group asks for 150, beside one of 60 it stays at 90. The width is left alone, since the flow
    // layout wraps by it.
    QSize sizeHint() const override
    {
        QSize own = QWidget::sizeHint();
        if (m_tallAs)
            own.setHeight(std::max(own.height(), m_tallAs->sizeHint().height()));
        return own;
    }

private:
    QPointer<QWidget> m_tallAs;
};

// The cells keep 10 px of room at the sides and 8 above and below, their text on one line cut with
// an ellipsis; the row's ground and selection still fill the whole cell.
class PaddedCells : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints in two passes: the style draws the ground, selection and any decoration with the text
    // taken out, then the text is drawn by hand in a smaller rectangle. Padding the option's
    // rectangle instead would shrink the selection as well.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Rows are chosen whole: the view's current cell gets no box of its own, which would mark
        // the first cell as if chosen while no row is.
        opt.state &= ~QStyle::State_HasFocus;
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        // Taken before the clearing below; if the text stayed in the option, the style would draw
        // it too and it would appear twice.
        const QString text = opt.text;
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);
        // In the table's rows of 48 px this leaves 32 px for the text, and a column 74 wide leaves
        // 54 before the ellipsis sets in.
        const QRect room = option.rect.adjusted(10, 8, -10, -8);
        const QFontMetrics metrics(opt.font);
        // The view goes on with the same painter for the next cells, so the font set here has to
        // be undone.
        painter->save();
        painter->setFont(opt.font);
        const bool selected = opt.state & QStyle::State_Selected;
        // A foreground colour from the model reaches the palette's Text role through
        // initStyleOption, so the row's own colour shows here, except in a selected row, which
        // takes the highlight's text colour.
        style->drawItemText(painter, room, int(opt.displayAlignment), opt.palette, opt.state & QStyle::State_Enabled,
                            metrics.elidedText(text, Qt::ElideRight, room.width()), selected ? QPalette::HighlightedText : QPalette::Text);
        painter->restore();
    }
};

// Reads six hexadecimal digits with or without a leading "#": "#FF0000" and "ff0000" both give
// red. Anything else, empty text included, gives no colour, and the row keeps the table's own.
std::optional<QColor> rowColor(const QString& text)
{
    QString t = text.trimmed();
    if (t.startsWith(u'#'))
        t.remove(0, 1);
    bool ok = false;
    const uint rgb = t.toUInt(&ok, 16);
    // The length has to be checked beside the parse: "fff" is a valid hexadecimal number but would
    // come out as 000FFF, a blue, not white.
    if (t.size() != 6 || !ok)
        return std::nullopt;
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

} // namespace

// The order of the steps matters. The check boxes go into m_options before the layouts ask
// option() for them, and both tables and their models stand before applyView() fills them. The
// list of special accounts is read before that first applyView(), so that its count is already on
// the button. The start data are asked for last, when there are widgets to show them.
FinBrutoBilansPage::FinBrutoBilansPage(AppSession session, QWidget* parent)
    : FinLedgerPage(std::move(session), QStringLiteral("Bruto bilans"), parent)
{
    // The window is sized a moment after the first frame, when the page stands in it.
    m_windowSizingDelay = 350;
    m_tableTitleLine = {true, false};
    // Its PDF view stands beside "Izvezi" in the footer on the desktop.
    m_pdfInFooter = true;
    setObjectName(QStringLiteral("_FinBrutoBilansPageState"));
    // Matches the height given to the total's table below, so the total looks like one more row;
    // 16 of the 48 px are the padding of PaddedCells.
    m_table->verticalHeader()->setDefaultSectionSize(48);
    // The column titles in semi-bold, in a header 52 high.
    QFont headingFont = m_table->horizontalHeader()->font();
    headingFont.setWeight(QFont::DemiBold);
    m_table->horizontalHeader()->setFont(headingFont);
    m_table->horizontalHeader()->setFixedHeight(52);
    auto* parameters = new QWidget(this);
    ZuvToolTips::setTiming(parameters, {350, 8000, 245});
    auto* column = new QVBoxLayout(parameters);
    column->setContentsMargins(0, 0, 0, 0);
    // The parameters wrap as the window narrows instead of pushing it wider.
    auto* rowBox = new QWidget(parameters);
    rowBox->setObjectName(QStringLiteral("finBilansParameterRow"));
    QSizePolicy wrapping(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The row grows taller as its items wrap, so its policy has to announce that the height
    // depends on the width, or the column would not reserve room for the extra lines.
    wrapping.setHeightForWidth(true);
    rowBox->setSizePolicy(wrapping);
    auto* row = new ZuvFlowLayout(rowBox, 10);
    row->setContentsMargins(0, 0, 0, 0);
    // Both account fields share one box, so they wrap together and applyView() can hide them in
    // one step.
    m_rangeBox = new QWidget(rowBox);
    auto* range = new QHBoxLayout(m_rangeBox);
    range->setContentsMargins(0, 0, 0, 0);
    m_kontoOd = new QLineEdit(m_rangeBox);
    m_kontoOd->setObjectName(QStringLiteral("finKontoOd"));
    m_kontoOd->setPlaceholderText(QStringLiteral("Konto od"));
    m_kontoOd->setFixedWidth(170);
    m_kontoDo = new QLineEdit(m_rangeBox);
    m_kontoDo->setObjectName(QStringLiteral("finKontoDo"));
    m_kontoDo->setPlaceholderText(QStringLiteral("Konto do"));
    m_kontoDo->setFixedWidth(170);
    for (QLineEdit* e : {m_kontoOd, m_kontoDo}) {
        connect(e, &QLineEdit::returnPressed, this, [this] { run(); });
        pickOnF2(e, m_session, QStringLiteral("konta"), QStringLiteral("Kontni plan"));
    }
    range->addWidget(m_kontoOd);
    range->addWidget(m_kontoDo);
    row->addWidget(m_rangeBox);
    m_listButton = button(QStringLiteral("Lista konta"), rowBox, QStringLiteral("finPosebnaKontaList"));
    connect(m_listButton, &QPushButton::clicked, this, [this] { editPosebnaKonta(); });
    row->addWidget(m_listButton);

    m_extraToggle = foldHeader(parameters, QStringLiteral("finBilansExtraToggle"));
    connect(m_extraToggle, &QToolButton::clicked, this, [this] { setExtraOptionsOpen(!extraOptionsOpen()); });
    m_extra = new QWidget(parameters);
    m_extra->setObjectName(QStringLiteral("finBilansExtra"));
    m_extra->setSizePolicy(wrapping);
    // The two groups stand side by side, 28 apart, from 720 px; narrower, the second goes under.
    auto* groups = new ZuvFlowLayout(m_extra, 28);
    groups->setContentsMargins(0, 0, 0, 0);
    auto* first = new QWidget(m_extra);
    auto* firstColumn = new QVBoxLayout(first);
    firstColumn->setContentsMargins(0, 0, 0, 0);
    // Built with the first group as its measure, which therefore has to exist already; its size is
    // asked for later, when its options are in place.
    auto* second = new FinOptionGroup(first, m_extra);
    auto* secondColumn = new QVBoxLayout(second);
    secondColumn->setContentsMargins(0, 0, 0, 0);
    // Holds just the three boxes that go into the wrapping parameter row; the boxes of the two
    // extra groups keep their natural width.
    const QHash<QString, int> widths{{QStringLiteral("posebna_konta"), 150}, {QStringLiteral("skracen_prikaz"), 130},
                                     {QStringLiteral("pregled_po_datumu_naloga"), 180}};
    for (const OptionDef& o : kBilansOptions) {
        const QString key = QString::fromLatin1(o.key);
        // The parent given here is provisional: the layout that takes the box later moves it under
        // its own widget.
        QCheckBox* box = check(QString::fromUtf8(o.text), QString::fromUtf8(o.tip), parameters);
        box->setObjectName(QStringLiteral("fin_opt_") + key);
        // Set before the signal is connected. Otherwise restoring a stored choice would write it
        // back and call applyView() in the middle of the loop, when option() still returns null
        // for the later keys.
        box->setChecked(FinReportPreferences::getBool(m_session.firmId(), key, false));
        if (widths.contains(key))
            box->setFixedWidth(widths.value(key));
        // A click is stored for the firm and redraws the rows already loaded; no request goes out.
        // An option that is a request field therefore changes the figures only at the next run,
        // while the short view and the counter change the columns at once.
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
            (void)FinReportPreferences::setBool(m_session.firmId(), key, on);
            applyView();
        });
        m_options.append({key, box});
    }
    ZuvToolTips::setTiming(option(QStringLiteral("pregled_po_datumu_naloga")), {300, 8000, 300});
    row->addWidget(option(QStringLiteral("posebna_konta")));
    row->addWidget(periodField(true));
    row->addWidget(periodField(false));
    row->addWidget(option(QStringLiteral("skracen_prikaz")));
    row->addWidget(option(QStringLiteral("pregled_po_datumu_naloga")));
    column->addWidget(rowBox);

    firstColumn->addWidget(option(QStringLiteral("na_nivou_sintetike")));
    firstColumn->addWidget(option(QStringLiteral("totali_po_klasama")));
    auto* vnal = new QHBoxLayout;
    vnal->addWidget(new QLabel(QStringLiteral("Filter prema vrsti naloga:"), first));
    // The button is handed the address of m_vnal, the same field request() sends.
    QPushButton* vnalBox = vrstaNalogaButton(first, &m_vnal);
    vnalBox->setObjectName(QStringLiteral("finVrstaNaloga"));
    vnalBox->setFixedWidth(215);
    vnal->addWidget(vnalBox);
    vnal->addStretch(1);
    firstColumn->addLayout(vnal);
    firstColumn->addWidget(option(QStringLiteral("ignorisi_konta_na_nuli")));
    firstColumn->addWidget(option(QStringLiteral("prikaz_brojaca_promena")));
    for (const char* key : {"podtotali_po_grupama", "podtotali_po_sintetici", "podtotali_cetvrti_nivo", "podtotali_peti_nivo"})
        secondColumn->addWidget(option(QString::fromLatin1(key)));
    // Takes up the height that FinOptionGroup adds, so the four boxes stay at the top instead of
    // spreading out.
    secondColumn->addStretch(1);
    groups->addWidget(first);
    groups->addWidget(second);
    groups->setLineBreakBefore(second, 720);
    column->addWidget(m_extraToggle, 0, Qt::AlignLeft);
    column->addWidget(m_extra);
    auto* psLine = new QLabel(parameters);
    // This name is the link to loadInit(), which finds the label by it and gives it its text; if
    // the two differ, the line stays empty without any error.
    psLine->setObjectName(QStringLiteral("finNalogPs"));
    QFont small = psLine->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    psLine->setFont(small);
    column->addWidget(psLine);
    column->addWidget(m_show, 0, Qt::AlignLeft);
    // Has to follow the loop over the options, since it also hides one of them by key. The fold is
    // not stored, so a new page starts folded whatever was open before.
    setExtraOptionsOpen(false);

    auto* area = new QWidget(this);
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    areaColumn->setSpacing(0);
    areaColumn->addWidget(m_table, 1);
    m_totalModel = new FinTableModel(this);
    // The grand total is a table of its own below the main one, so it stays in sight while the
    // rows scroll. With no spacing in the column it joins the last visible row.
    m_totalView = makeTotalView(area, m_table, m_totalModel, 48);
    m_totalView->setObjectName(QStringLiteral("finBilansTotal"));
    // A view does not take ownership of its delegate, so each delegate gets its view as parent and
    // is deleted with it.
    m_table->setItemDelegate(new PaddedCells(m_table));
    m_totalView->setItemDelegate(new PaddedCells(m_totalView));
    areaColumn->addWidget(m_totalView);
    // A short window lets the parameters scroll rather than squeeze their options into each other.
    auto* pane = new ZuvParameterScrollPane(parameters, 14, 8, false, this);
    pane->setObjectName(QStringLiteral("finBilansParameters"));
    finishBuild(pane, area);
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { activateRow(index.row()); });

    loadPosebnaKonta();
    applyView();
    loadInit();
}

// Asks isHidden() and not isVisible(), because a widget inside a page not yet on the screen is
// never visible, and the fold would then read as closed whatever was set.
bool FinBrutoBilansPage::extraOptionsOpen() const
{
    return !m_extra->isHidden();
}

void FinBrutoBilansPage::setExtraOptionsOpen(bool open)
{
    m_extra->setVisible(open);
    showFold(m_extraToggle, open);
    // Shown only beside the other extra options; its stored value is sent either way.
    option(QStringLiteral("pregled_po_datumu_naloga"))->setVisible(open);
}

// Gives null for an unknown key, and also before the constructor's loop has made the box. Apart
// from headers(), the callers use the result unchecked, so a key has to be spelled as in
// kBilansOptions.
QCheckBox* FinBrutoBilansPage::option(const QString& key) const
{
    for (const auto& [k, box] : m_options)
        if (k == key)
            return box;
    return nullptr;
}

// Asks for the start data and shows the opening order. A failure only leaves a message: both ways
// run on to the end, where the loading state is taken back and the focus goes to the show button,
// so a report can still be run.
QCoro::Task<void> FinBrutoBilansPage::loadInit()
{
    // The user may close the page while a reply is awaited. The pointer then turns null, and after
    // each co_await it has to be tested before a member is touched; the other coroutines of this
    // page do the same.
    QPointer<FinBrutoBilansPage> self(this);
    setLoading(true);
    try {
        QCoro::Task<FinInitInfo> call = m_api.initInfo(m_session.firmId(), m_session.posGod, m_session.token);
        const FinInitInfo info = co_await std::move(call);
        if (!self)
            co_return;
        m_glkPsnal = info.glkPsnal;
        if (auto* ps = findChild<QLabel*>(QStringLiteral("finNalogPs"))) {
            ps->setText(QStringLiteral("Nalog početnog stanja: ") + m_glkPsnal);
            ps->setVisible(!m_glkPsnal.isEmpty());
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setMessage(errorText(e));
    }
    // Needs no test of its own: both paths above have already returned if the page is gone.
    setLoading(false);
    m_show->setFocus();
}

// Rebuilds the table from the rows in memory and the options as they stand, without a request. It
// has to run after each change of m_rows, of an option or of the special list, because the row
// count, the columns and the button's text are fixed here.
void FinBrutoBilansPage::applyView()
{
    // The account range and the special list are alternatives, so one of the two is shown. Hiding
    // the range does not clear it: request() still sends its texts, with the flag that says which
    // one is meant.
    const bool special = option(QStringLiteral("posebna_konta"))->isChecked();
    m_rangeBox->setVisible(!special);
    m_listButton->setVisible(special);
    m_listButton->setText(m_posebna.isEmpty() ? QStringLiteral("Lista konta") : QStringLiteral("Lista konta (%1)").arg(m_posebna.size()));
    const bool brief = option(QStringLiteral("skracen_prikaz"))->isChecked();
    QList<FinTableModel::Column> columns;
    for (const QString& h : headers()) {
        // Widths without the counter: the short view takes 74 + 360 + 4 x 125 = 934 px, the full
        // one 74 + 250 + 8 x 125 = 1324, which is why the name gets more room in the short one.
        // The counter adds 90.
        const bool numeric = h != u"Konto" && h != u"Naziv";
        columns.append({h, h == u"Konto" ? 74 : h == u"Naziv" ? (brief ? 360 : 250) : h == u"Brojač" ? 90 : 125, numeric});
    }
    // The font role gets the row's weight and slant; any other role passed in is answered with the
    // row's colour. Without a valid colour the empty value leaves the choice to the view.
    const auto style = [this](const FinBrutoBilansRow& r, int role) -> QVariant {
        if (role == Qt::FontRole) {
            QFont f = m_table->font();
            f.setWeight(r.bold || r.naziv == u"UKUPNO" ? QFont::DemiBold : QFont::Normal);
            f.setItalic(r.italic);
            return f;
        }
        if (const std::optional<QColor> c = rowColor(r.textColor))
            return *c;
        return {};
    };
    // The two callbacks read m_rows at the moment a cell is asked for, while the row count is
    // fixed by this call. After m_rows is replaced, this reset therefore has to come before the
    // view paints again, or a callback could ask for a row that is gone.
    m_model->reset(
        columns, int(m_rows.size()), [this](int row, int column) { return rowCells(m_rows.at(row)).value(column); },
        [this, style](int row, int role) { return style(m_rows.at(row), role); });
    sizeColumns(m_table, columns);
    // Follows the reset above because it copies the columns from the main model.
    refreshTotal();
    resultChanged();
}

// Fills the table under the main one with the total's single row, or hides it when there is no
// total. It takes over the main table's columns so that each sum stands under its own figures.
void FinBrutoBilansPage::refreshTotal()
{
    const std::optional<FinBrutoBilansRow> total = grandTotal();
    QList<FinTableModel::Column> columns = m_model->columns();
    // The callback computes the total anew and dereferences it unchecked. That holds because the
    // model has no row when there is no total, and because the changes that can remove the total
    // come through applyView(), which resets this model.
    m_totalModel->reset(
        columns, total ? 1 : 0, [this](int, int column) { return rowCells(*grandTotal()).value(column); },
        semiBoldCells(m_table));
    sizeColumns(m_totalView, columns);
    m_totalView->setVisible(total.has_value());
}

// Decides which columns there are and in what order. rowCells() has to add its texts in the same
// order, and applyView() and ledgerReport() recognize a column by its title, so a title changed
// here has to be changed there as well.
QStringList FinBrutoBilansPage::headers() const
{
    QStringList h{QStringLiteral("Konto"), QStringLiteral("Naziv")};
    if (option(QStringLiteral("skracen_prikaz")) && option(QStringLiteral("skracen_prikaz"))->isChecked())
        h << QStringLiteral("Duguje") << QStringLiteral("Potražuje");
    else
        h << QStringLiteral("Poč. dug.") << QStringLiteral("Poč. pot.") << QStringLiteral("Promet dug.") << QStringLiteral("Promet pot.")
          << QStringLiteral("Ukupno dug.") << QStringLiteral("Ukupno pot.");
    h << QStringLiteral("Saldo dug.") << QStringLiteral("Saldo pot.");
    if (option(QStringLiteral("prikaz_brojaca_promena")) && option(QStringLiteral("prikaz_brojaca_promena"))->isChecked())
        h << QStringLiteral("Brojač");
    return h;
}

// Gives the texts of one row in the order of headers(). The short view replaces the three pairs of
// opening, turnover and total by the total pair alone.
QStringList FinBrutoBilansPage::rowCells(const FinBrutoBilansRow& r) const
{
    // A row with neither code nor name is a spacer: its amounts, balances and counter are left
    // out, so it shows as an empty line and not as a line of zeros.
    const bool blank = r.naziv != u"UKUPNO" && r.konto.trimmed().isEmpty() && r.naziv.trimmed().isEmpty();
    // A pair switched off by its flag gives an empty text, whereas a zero in a pair that is shown
    // still goes through finAmount().
    const auto amount = [blank](bool shown, const ZuvDecimal& v) { return shown && !blank ? finAmount(v) : QString(); };
    // A balance that rounds to zero shows nothing.
    const auto saldo = [blank](const ZuvDecimal& v) { return blank || v.rounded(2).isZero() ? QString() : finAmount(v); };
    QStringList cells{r.konto, r.naziv};
    if (option(QStringLiteral("skracen_prikaz"))->isChecked())
        cells << amount(r.showUkupno, r.tDug) << amount(r.showUkupno, r.tPot);
    else
        cells << amount(r.showPs, r.psDug) << amount(r.showPs, r.psPot) << amount(r.showPromet, r.prDug) << amount(r.showPromet, r.prPot)
              << amount(r.showUkupno, r.tDug) << amount(r.showUkupno, r.tPot);
    cells << saldo(r.sDug) << saldo(r.sPot);
    if (option(QStringLiteral("prikaz_brojaca_promena"))->isChecked())
        cells << (blank ? QString() : QString::number(r.brojac));
    return cells;
}

// Sums the account rows of the loaded report; there is no total for an empty report or while
// special accounts are on. Debit and credit are added separately and never set against each other:
// balances of 100 debit and 40 credit give 100 and 40, not 60.
std::optional<FinBrutoBilansRow> FinBrutoBilansPage::grandTotal() const
{
    if (m_rows.isEmpty() || option(QStringLiteral("posebna_konta"))->isChecked())
        return std::nullopt;
    // Account rows only: the server's class and subtotal rows would count their accounts twice.
    FinBrutoBilansRow t;
    t.naziv = QStringLiteral("UKUPNO");
    for (const FinBrutoBilansRow& r : m_rows) {
        // With accounts of 100 and 50 and a class row of 150, the sum is 150 and not 300. Where
        // the server sends no row kind, isAccount() counts each row whose name is not "UKUPNO".
        if (!r.isAccount())
            continue;
        t.psDug = t.psDug + r.psDug;
        t.psPot = t.psPot + r.psPot;
        t.prDug = t.prDug + r.prDug;
        t.prPot = t.prPot + r.prPot;
        t.tDug = t.tDug + r.tDug;
        t.tPot = t.tPot + r.tPot;
        t.sDug = t.sDug + r.sDug;
        t.sPot = t.sPot + r.sPot;
        t.brojac += r.brojac;
    }
    // A kind other than "konto" makes isAccount() false for this row, so it does not pass for an
    // account.
    t.rowKind = QStringLiteral("ukupno");
    return t;
}

// Collects the request from the widgets as they stand at the call. The short view and the counter
// are not among the fields, since they only choose columns from figures the reply brings anyway.
server::JsonFields FinBrutoBilansPage::request() const
{
    // The list goes along even when special accounts are off; the flag posebna_konta_ukljucena
    // tells the server whether to use it.
    QJsonArray list;
    for (const finance::FinPosebnoKonto& item : m_posebna)
        list.append(item.toJson());
    // Takes the option's key, which for several options differs from the field name on the left:
    // totali_po_klasama is sent as prikaz_totala_po_klasama.
    const auto on = [this](const char* key) { return option(QLatin1StringView(key))->isChecked(); };
    return {{"izvestaj", "BRUTO_BILANS"},
            {"firm_id", m_session.firmId()},
            {"pos_god", m_session.posGod},
            {"konto_od", m_kontoOd->text()},
            {"konto_do", m_kontoDo->text()},
            {"posebna_konta_ukljucena", on("posebna_konta")},
            {"posebna_konta", list},
            {"datum_od", dateText(m_from)},
            {"datum_do", dateText(m_to)},
            {"pregled_po_datumu_naloga", on("pregled_po_datumu_naloga")},
            {"na_nivou_sintetike", on("na_nivou_sintetike")},
            {"prikaz_totala_po_klasama", on("totali_po_klasama")},
            {"prikaz_podtotala_po_grupama", on("podtotali_po_grupama")},
            {"prikaz_podtotala_po_sintetici", on("podtotali_po_sintetici")},
            {"prikaz_podtotala_na_4_tom_nivou", on("podtotali_cetvrti_nivo")},
            {"prikaz_podtotala_na_5_tom_nivou", on("podtotali_peti_nivo")},
            {"vnal", m_vnal},
            {"ignorisi_konta_na_nuli", on("ignorisi_konta_na_nuli")}};
}

// An empty text means there is no objection to running. The one case refused is the special
// accounts switched on with an empty list.
QString FinBrutoBilansPage::refusal() const
{
    if (option(QStringLiteral("posebna_konta"))->isChecked() && m_posebna.isEmpty())
        return QStringLiteral("Označena su posebna konta, ali lista konta je prazna.");
    return {};
}

// Failures are not caught here but pass to whoever awaits the task. The rows are replaced only
// after a reply has arrived, so a failed run leaves the earlier table as it was.
QCoro::Task<void> FinBrutoBilansPage::runReport()
{
    QPointer<FinBrutoBilansPage> self(this);
    QCoro::Task<FinBrutoBilansResult> call = m_api.brutoBilans(request(), m_session.token);
    FinBrutoBilansResult result = co_await std::move(call);
    if (!self)
        co_return;
    // From here to applyView() nothing is awaited, so the view gets no chance to paint the new
    // rows with the old row count.
    m_rows = std::move(result.rows);
    m_glkPsnal = result.glkPsnal;
    applyView();
    const QString warnings = result.warnings.join(u'\n');
    // The test looks at the joined text, so the first warning alone decides the second argument.
    // Without warnings the text is empty, which clears an earlier message.
    setMessage(warnings, !warnings.startsWith(QStringLiteral("Opcije")));
}

QStringList FinBrutoBilansPage::searchedTexts(int row) const
{
    return {m_rows.at(row).konto, m_rows.at(row).naziv};
}

// The row passed in is not used: openSelectedReport() goes by the selection, and a double click
// has already selected its row.
void FinBrutoBilansPage::activateRow(int)
{
    openSelectedReport();
}

// Looks for the page that fits the account in two steps, each with its own lookup: first the
// partner recapitulation, then the analytical card. The second lookup is made only if the first
// step opened nothing; if neither fits, a message names the account.
QCoro::Task<void> FinBrutoBilansPage::openSelectedReport()
{
    const std::optional<int> row = selectedRow();
    // The bound is tested beside the selection because at() may not be called past the end of
    // m_rows.
    if (!row || *row >= m_rows.size() || m_loading)
        co_return;
    // A copy and not a reference, since it is used after the awaits below, by which time m_rows
    // may have been replaced.
    const QString konto = m_rows.at(*row).konto;
    if (konto.isEmpty())
        co_return;
    QPointer<FinBrutoBilansPage> self(this);
    setLoading(true);
    setMessage(QString());
    try {
        // A partner account opens the partner recapitulation where it is built, else the
        // analytical card of an analytic account.
        bool opened = false;
        // Without a built recapitulation page this step is skipped along with its request, and a
        // partner account is then tried as an analytic one.
        if (ZuvNavigationRegistry::contains(QStringLiteral("fin.rekap")) && ZuvNavigationRegistry::report(QStringLiteral("fin.rekap")).hasPage()) {
            QCoro::Task<QList<FinCode>> partners = m_api.kontniPlan(m_session.firmId(), m_session.posGod, m_session.token, konto, true);
            const QList<FinCode> found = co_await std::move(partners);
            if (!self)
                co_return;
            // The account goes out as a search text, which may bring other accounts too, so only
            // an entry with exactly this code counts.
            if (std::any_of(found.begin(), found.end(), [&](const FinCode& c) { return c.sifra == konto; })) {
                const ZuvDesktopSession desktop = zuvReportDesktopSession(m_session);
                const ZuvReportContext context{konto, QString(), QString()};
                // The function that builds the page captures copies, so it depends neither on this
                // coroutine nor on this page still being there.
                showZuvModulePage(
                    this, [desktop, context](QWidget* parent) { return zuvContextReportPage(QStringLiteral("fin.rekap"), desktop, context, parent); },
                    QStringLiteral("fin.rekap.list"), desktop, {{}, QStringLiteral("Rekapitulacija partnera"), QStringLiteral("report:fin.rekap")});
                opened = true;
            }
        }
        if (!opened) {
            QCoro::Task<QList<FinCode>> analytic = m_api.kontniPlan(m_session.firmId(), m_session.posGod, m_session.token, konto, false, true);
            const QList<FinCode> found = co_await std::move(analytic);
            if (!self)
                co_return;
            if (std::any_of(found.begin(), found.end(), [&](const FinCode& c) { return c.sifra == konto; })) {
                const AppSession session = m_session;
                // The card opens for the dates now set on the page, which may differ from those of
                // the report shown if they were changed since.
                const QDate from = m_from, to = m_to;
                showZuvModulePage(
                    this,
                    [session, konto, from, to](QWidget* parent) -> QWidget* {
                        return new FinKarticaPage(session, false, konto, {}, from, to, true, parent);
                    },
                    QStringLiteral("fin.analitika.list"), zuvReportDesktopSession(m_session),
                    {{}, QStringLiteral("Analitička kartica"), QStringLiteral("report:fin.analitika")});
                opened = true;
            }
        }
        if (!opened)
            setMessage(QStringLiteral("Za konto '") + konto + QStringLiteral("' nije određen odgovarajući analitički izveštaj."));
    } catch (const std::exception& e) {
        // The failure may arrive after the page was closed, hence the test before the message and
        // again before the loading state is taken back.
        if (self)
            setMessage(errorText(e));
    }
    if (self)
        setLoading(false);
}

QString FinBrutoBilansPage::baseFileName() const
{
    return QStringLiteral("Bruto_bilans_") + m_session.posGod;
}

// Builds the printed and exported form from the rows in memory and the columns now shown, without
// a new request. Each row carries two parallel lists, the texts as on the screen and the exact
// amounts for the workbook, and the grand total is added last.
FinLedgerReport FinBrutoBilansPage::ledgerReport() const
{
    FinLedgerReport report;
    report.title = QStringLiteral("BRUTO BILANS");
    FinLedgerLayout layout = finLedgerLayoutOf(m_session);
    const QString period = QStringLiteral("Period: ") + dateText(m_from) + QStringLiteral(" - ") + dateText(m_to);
    layout.parameterLines = {period};
    layout.parameterSpace = 10;
    layout.sheetName = QStringLiteral("Bruto bilans");
    layout.sheetParameters = QStringLiteral("Firma: ") + m_session.displayFirmName().trimmed() + QStringLiteral(" | ") + period;
    layout.boldSheetParameters = true;
    const bool brief = option(QStringLiteral("skracen_prikaz"))->isChecked();
    // Both width lists get one entry for each header, so they stay in step with the columns added
    // below.
    for (const QString& h : headers()) {
        layout.widthFactors << (h == u"Konto" ? (brief ? 0.85 : 0.75) : h == u"Naziv" ? (brief ? 3.2 : 2.7) : h == u"Brojač" ? (brief ? 0.8 : 0.7) : 1.35);
        layout.sheetColumnWidths << (h == u"Konto" ? 12 : h == u"Naziv" ? 48 : 15);
    }
    report.ledger = layout;
    // The model's columns were made from the same headers() in applyView(), so index i means the
    // same column here, in the widths and in rowCells().
    for (const FinTableModel::Column& c : m_model->columns())
        report.columns.append({c.title, double(c.width), c.numeric});
    const auto add = [&](const FinBrutoBilansRow& r, bool total) {
        FinLedgerRow out;
        out.cells = rowCells(r);
        // The workbook's amounts are the row's own figures, not the screen's texts: a balance is
        // always a number (0.00 too), a pair is one wherever its flag shows it, blank rows alike.
        for (qsizetype i = 0; i < out.cells.size(); ++i) {
            // The column's title decides which figure belongs to the cell. A title missing from
            // the chain below gets no amount, as the code and the name do.
            const QString& h = report.columns.at(i).title;
            std::optional<ZuvDecimal> v;
            // Leaves the value unset when the flag hides the pair, so the workbook gets no number
            // where the screen shows none.
            const auto shown = [&v](bool flag, const ZuvDecimal& amount) {
                if (flag)
                    v = amount;
            };
            if (h == u"Poč. dug.")
                shown(r.showPs, r.psDug);
            else if (h == u"Poč. pot.")
                shown(r.showPs, r.psPot);
            else if (h == u"Promet dug.")
                shown(r.showPromet, r.prDug);
            else if (h == u"Promet pot.")
                shown(r.showPromet, r.prPot);
            else if (h == u"Ukupno dug." || h == u"Duguje")
                shown(r.showUkupno, r.tDug);
            else if (h == u"Ukupno pot." || h == u"Potražuje")
                shown(r.showUkupno, r.tPot);
            else if (h == u"Saldo dug.")
                v = r.sDug;
            else if (h == u"Saldo pot.")
                v = r.sPot;
            else if (h == u"Brojač" && !out.cells.at(i).isEmpty())
                v = ZuvDecimal::fromInteger(r.brojac);
            // Added even when unset, because amounts and cells are matched by position; leaving
            // one out would shift the figures after it by a column.
            out.amounts.append(v);
        }
        out.bold = r.bold || r.naziv == u"UKUPNO";
        out.italic = r.italic;
        // A row named exactly "UKUPNO" is styled as the total, the server's own included.
        out.total = total || r.naziv == u"UKUPNO";
        report.rows.append(out);
    };
    for (const FinBrutoBilansRow& r : m_rows)
        add(r, false);
    // Without a total, as with special accounts, the report ends with the server's last row.
    if (const std::optional<FinBrutoBilansRow> total = grandTotal())
        add(*total, true);
    return report;
}

// One file for each firm, whatever the business year, so the list carries over from year to year.
QString FinBrutoBilansPage::posebnaKontaFile() const
{
    return QDir(paths::appData()).filePath(QStringLiteral("ARVEN aplikacije/") + finance::finPosebnaKontaFileName(m_session.firmId()));
}

// The older place, where the name depends on the business year as well; it is only read, never
// written.
QString FinBrutoBilansPage::legacyPosebnaKontaFile() const
{
    return QDir(paths::appData()).filePath(QStringLiteral("ARVEN aplikacije/") + finance::finPosebnaKontaFileName(m_session.firmId(), m_session.posGod));
}

// Prefers the firm's file and turns to the older one only when the first does not exist. A list
// that cannot be opened or understood leaves m_posebna empty and the file untouched.
void FinBrutoBilansPage::loadPosebnaKonta()
{
    QString path = posebnaKontaFile();
    bool older = false;
    if (!QFile::exists(path)) {
        path = legacyPosebnaKontaFile();
        older = true;
        if (!QFile::exists(path))
            return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return; // a file that cannot be read is kept as it is, never written over
    const std::optional<finance::FinPosebnaKontaFile> read = finance::finReadPosebnaKonta(file.readAll());
    if (!read)
        return;
    m_posebna = read->rows;
    // Brings a list from the older place, or one the reader wants rewritten, into the firm's file,
    // so the next start finds it there. The older file is not removed.
    if (older || read->needsWriteBack)
        savePosebnaKonta(m_posebna);
}

// Replaces the whole file in one step: QSaveFile writes beside it and puts the new content in
// place only at commit(), so a failed write leaves the earlier list intact.
bool FinBrutoBilansPage::savePosebnaKonta(const finance::FinPosebnaKonta& rows)
{
    const QString path = posebnaKontaFile();
    // QSaveFile does not create folders, so on a first save the opening would fail without this.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    const QByteArray bytes = finance::finWritePosebnaKonta(rows);
    // A short write counts as a failure too. Leaving before commit() discards the unfinished file.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        setMessage(QStringLiteral("Lista posebnih konta nije sačuvana: ") + path);
        return false;
    }
    return true;
}

QCoro::Task<void> FinBrutoBilansPage::editPosebnaKonta()
{
    QPointer<FinBrutoBilansPage> self(this);
    QCoro::Task<std::optional<finance::FinPosebnaKonta>> editing = showFinPosebnaKontaDialog(this, m_posebna, m_session);
    const std::optional<finance::FinPosebnaKonta> edited = co_await std::move(editing);
    // No value means the dialog was left without a result, and nothing changes; an emptied list is
    // a value and is saved like any other.
    if (!self || !edited)
        co_return;
    m_posebna = *edited;
    savePosebnaKonta(m_posebna);
    // Brings the new count onto the button. The figures still belong to the old list until the
    // report is run again.
    applyView();
}

} // namespace zuv
