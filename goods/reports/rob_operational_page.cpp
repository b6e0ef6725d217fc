/*
 * Runs one report page for a given report code: it builds a parameter panel, sends the parameters
 * to the server as JSON and shows the JSON reply as a table with totals and outputs. The
 * constructor makes the widgets for the code's family and then load() fetches the start lists;
 * showReport() later stores a successful reply in m_result with the parameters that produced it.
 * Methods that change state set members such as m_busy, m_result, m_rowIndex or m_sectionIndex and
 * then call redraw(), which carries them over to the widgets. Requests are coroutines, so after
 * each co_await they test a QPointer to the page before touching any member. A document opened
 * from a search is shown by a second page of the same class, which receives its data ready and
 * sends no request of its own.
 */
#include "goods/reports/rob_operational_page.h"

#include "app/server/http_client.h"
#include "goods/reports/rob_analysis_outputs.h"
#include "goods/reports/rob_report_format.h"
#include "goods/reports/rob_report_output_actions.h"
#include "goods/reports/rob_report_widgets.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "code_lists/common/zuv_work_order_caption.h"
#include "app/local_db/sifarnik_repository.h"
#include "platform/zuv_awaited.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>

#include <qcoro/qcorosignal.h>

#include <tuple>

namespace zuv {

namespace {

// The box of a searched document's contents: 1100 × 650, less where the window is smaller.
class RobDocumentBox : public QFrame
{
public:
    explicit RobDocumentBox(QWidget* parent)
        : QFrame(parent)
    {
        setObjectName(QStringLiteral("robOperationalDocument"));
        setProperty("zuvDialogCard", true);
        setFrameShape(QFrame::StyledPanel);
        // A plain child widget paints no background of its own, so without this the page
        // underneath would show through the box.
        setAutoFillBackground(true);
    }
    QSize sizeHint() const override { return {1100, 650}; }
    // QWidget would take this from the layout that openDocument() installs, that is, from the
    // minimum of the page inside. The override lets the box shrink to 320 × 240 whatever that page
    // asks for.
    QSize minimumSizeHint() const override { return {320, 240}; }
    // Its height is its own, not what the wrapping rows of the page inside would ask for.
    bool hasHeightForWidth() const override { return false; }
};


// The start lists answer quickly or not at all; a book of a busy year takes its time.
constexpr int kInitMs = 30'000;
// Used by post(), so it covers both the reports and the contents of a single document; load()
// passes the shorter limit.
constexpr int kReportMs = 150'000;

// Quantities show three places, every other figure two.
bool quantityKey(const QString& key)
{
    // The whole key must match, with its case: "stock" gets three places, while a key such as
    // "stock_value" would get two. A new quantity column from the server has to be added here to
    // show three.
    static const QStringList keys{"quantity", "product_qty", "material_qty", "expected", "actual", "more", "less",
                                  "required", "stock",    "missing",     "ul",         "iz",     "stanje"};
    return keys.contains(key);
}

// Both searches share one title. The result also names the PDF file and the other outputs when the
// page has no title of its own from a detail.
QString pageTitle(const QString& report)
{
    if (report == u"KEP")
        return QStringLiteral("KEP knjiga");
    if (report == u"ZLIST")
        return QStringLiteral("Zaključni list");
    if (report == u"SKART")
        return QStringLiteral("Sintetička kartica");
    if (report == u"ROB_SEARCH" || report == u"FIN_SEARCH")
        return QStringLiteral("Pretraga dokumenata");
    static const QMap<QString, QString> production{
        {"PRO1", "Pregled utroška materijala prema radnom nalogu"},
        {"PRO2", "Pregled dokumenata prema radnom nalogu"},
        {"PRO3", "Pregled utroška materijala sa normativima prema proizvedenim GP"},
        {"PRO4", "Pregled normativa prema proizvedenim GP"},
        {"PRO5", "Pregled potrebnog materijala za GP"},
        {"PRO6", QString::fromUtf8("Kalkulacija cene koštanja gotovog proizvoda")},
        {"SERIES", "Pregled po serijama"},
        {"PRO7", "Pregled radnih naloga prema materijalu"},
    };
    // A code missing from the map is its own title, so an unknown "PRO9" would be headed "PRO9"
    // rather than left blank.
    return production.value(report, report);
}

// The server's area and path of a code's start lists and requests.
QString areaPath(const QString& report)
{
    // Callers append to this path: load() adds "/init", openDocument() adds "/sadrzaj" and
    // showReport() adds nothing. For ZLIST the start lists therefore come from "/fin/glavna/init"
    // and the report from "/fin/glavna" itself. Codes not tested here, KEP and the production ones
    // among them, fall through to the last line.
    if (report == u"ZLIST" || report == u"SKART")
        return QStringLiteral("/fin/glavna");
    if (report == u"ROB_SEARCH")
        return QStringLiteral("/rob/pretraga");
    if (report == u"FIN_SEARCH")
        return QStringLiteral("/fin/pretraga");
    return QStringLiteral("/rob/operativni");
}

// Takes the server's own explanation when "detail" is a non-empty string. An array, an object, an
// empty text or a missing value gives the fallback, so the user sees some text in every case.
QString detailOr(const QJsonObject& reply, const QString& fallback)
{
    const QJsonValue detail = reply.value(QStringLiteral("detail"));
    if (detail.isString() && !detail.toString().isEmpty())
        return detail.toString();
    return fallback;
}

} // namespace

// Turns a reply into a JSON object or throws an AppError with a text for the user. It does not
// judge the status: a 500 whose body is a JSON object is returned as usual, and the caller must
// test the status itself and look for "detail". An empty body counts as a parse error, whatever
// the status.
QJsonObject robOperationalReply(int status, const QByteArray& body)
{
    QJsonParseError error{};
    // The trip through QString replaces malformed UTF-8 bytes with the replacement character. The
    // parser rejects invalid UTF-8, so without this one bad byte in a name would lose the whole
    // reply.
    const QJsonDocument doc = QJsonDocument::fromJson(QString::fromUtf8(body).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        // The status chooses between two texts. An HTML page sent with 200 is reported as a reply
        // that is not proper JSON, the same page sent with 502 as a server error to retry or
        // report.
        const QString s = QString::number(status);
        throw AppError(status < 400 ? QStringLiteral("Server nije vratio ispravan JSON odgovor (HTTP ") + s + QStringLiteral(").")
                                    : QStringLiteral("Server je vratio HTTP ") + s +
                                          QStringLiteral(". Greška na serveru; pokušajte ponovo ili prijavite problem."));
    }
    // An array at the top level is valid JSON and passes the parser, but the callers read named
    // values, so it is refused here.
    if (!doc.isObject())
        throw AppError(QStringLiteral("Neispravan odgovor servera (HTTP ") + QString::number(status) + QStringLiteral(")."));
    return doc.object();
}

// Gives code outside this file the same rule for three decimal places that the table cells use,
// since quantityKey() has internal linkage.
bool robOperationalQuantityKey(const QString& key)
{
    return quantityKey(key);
}

// Any code starting with "PRO" counts, not just the ones in the title map. The answer decides
// through family() whether the warehouse buttons and the price drop-down are created at all, which
// is why other methods test those pointers.
bool robProductionReport(const QString& report)
{
    return report.startsWith(QStringLiteral("PRO")) || report == u"SERIES";
}

// Returns one width per key, in the order of the keys; redraw() reads them back by position, so
// neither side may skip a column.
QList<int> robOperationalColumnWidths(const QString& report, const QStringList& keys)
{
    QList<int> widths;
    const qsizetype naziv = keys.indexOf(QStringLiteral("naziv"));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString& key = keys[i];
        // In PRO3 the name column grows by 28 for each column after it. With the keys sifra,
        // naziv, a, b, c the name is at index 1 and three columns follow, so it gets 300 + 3 × 28
        // = 384, the code before it 140 and the last three 112 each. Without a name column each
        // one gets 112, because the test for a negative index comes first.
        if (report == u"PRO3")
            widths << (naziv < 0 || i > naziv ? 112 : i < naziv ? 140 : 300 + 28 * int(keys.size() - 1 - naziv));
        else if (report == u"ZLIST")
            widths << (key == u"naziv" ? 260 : key == u"konto" || key == u"brojac" ? 80 : 105);
        else
            widths << (key == u"opis" || key == u"naziv" || key == u"opis2" ? 300 : 140);
    }
    return widths;
}

QString robMaterialGroupLine(const QJsonObject& group)
{
    QString line = QStringLiteral("Radni nalog: ")
        + zuvWorkOrderCaption(group.value(QStringLiteral("work_order")).toString(),
                              group.value(QStringLiteral("work_order_name")).toString());
    // A missing "shared" reads as false, so the note about shared use appears just for groups the
    // server marks.
    if (group.value(QStringLiteral("shared")).toBool())
        line += QStringLiteral(" — zajednički stvarni utrošak naloga");
    return line;
}

// Formats one value by its column. The tests run from the special keys to the general rule, and
// the first match returns: a work order, a date or "brojac" is handled before the column's
// "numeric" flag is looked at, so a counter sent as a number gets no decimal places. Null and
// missing values give an empty cell, not a zero.
QString robOperationalCell(const QString& report, const QJsonObject& column, const QJsonValue& value, const QJsonObject& workOrderNames)
{
    if (value.isNull() || value.isUndefined())
        return QString();
    const QString key = column.value(QStringLiteral("key")).toString();
    const QString text = value.isString() ? value.toString() : value.toVariant().toString();
    // The names come as one object keyed by work-order code. A code without a name there passes an
    // empty name to the caption.
    if (key == u"work_order")
        return zuvWorkOrderCaption(text, workOrderNames.value(text).toString());
    if (key == u"datum" || key == u"datval")
        return zuvDateOnly(text);
    // The ledger's "dat" holds either a day or, in seven characters, a month: "2024-03" is cut
    // after the dash and turned round into "03/2024". Text of any other length goes through the
    // date formatter.
    if ((report == u"ZLIST" || report == u"SKART") && key == u"dat")
        return text.size() == 7 ? text.mid(5) + u'/' + text.left(4) : zuvDateOnly(text);
    if (key == u"brojac")
        return text;
    return commercialValue(value.toVariant(), column.value(QStringLiteral("numeric")).toBool(), quantityKey(key) ? 3 : 2);
}

// The empty detail passed on here makes detailPage() answer false, so this is the way to an
// ordinary page with parameters and start lists.
RobOperationalPage::RobOperationalPage(AppSession session, QString report, QWidget* parent)
    : RobOperationalPage(std::move(session), std::move(report), {}, parent)
{
}

// Builds all widgets first and then either shows a ready detail or asks for the start lists. m_api
// reads m_session and not the parameter, which has been moved from by then; this needs m_session
// to be declared ahead of m_api in the class. The build steps have an order too: the panel must
// exist before it is put in its scrolling area, and addResultArea() makes the section chooser that
// is then added to the action row.
RobOperationalPage::RobOperationalPage(AppSession session, QString report, RobOperationalDetail detail, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_api(m_session.displayWorkServerUrl())
    , m_report(std::move(report))
    , m_detail(std::move(detail))
{
    setObjectName(QStringLiteral("robOperationalPage"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(title(), this));
    // "Parametri" opens and closes the panel; a shown result closes it. The row wraps on a narrow page.
    ZuvFlowLayout* actions = ZuvFlowLayout::inNewBox(this, 8);
    m_paramsButton = new QPushButton(QStringLiteral("Parametri"), this);
    m_paramsButton->setObjectName(QStringLiteral("robOperationalParameters"));
    // The click just flips the flag; redraw() shows or hides the panel area from it. showReport()
    // clears the same flag after a successful report.
    connect(m_paramsButton, &QPushButton::clicked, this, [this] {
        m_showParameters = !m_showParameters;
        redraw();
    });
    actions->addWidget(m_paramsButton);
    column->addWidget(actions->parentWidget());
    buildPanel();
    addActions(actions);
    m_panelArea = zuvScrollingContent(m_panel, this);
    // Its lines follow the width: the goods search's form is sized by it, and the frame's height follows.
    m_panel->installEventFilter(this);
    m_panelArea->setObjectName(QStringLiteral("robOperationalPanelArea"));
    column->addWidget(m_panelArea);
    addResultArea(column);
    // The section chooser ends the action row.
    actions->addWidget(m_sectionChooser);
    // Returning here keeps a detail page from calling load(), so it needs no server once its data
    // is in hand.
    if (detailPage()) {
        showDetailAsItCame();
        return;
    }
    redraw();
    // A QCoro task starts running at once, so load() works inside the constructor up to its first
    // co_await, including a redraw(). The widgets that redraw() touches must all exist by this
    // point.
    load();
}

// The flags stand in the order in which the callers unpack them: kep, ledger, search, financial,
// production. Changing the order here or in the struct would shift the meaning in each structured
// binding without a compile error. "search" means the goods search alone; FIN_SEARCH is
// "financial". At most one flag is true for a code.
RobOperationalPage::Family RobOperationalPage::family() const
{
    return {m_report == u"KEP", m_report == u"ZLIST" || m_report == u"SKART", m_report == u"ROB_SEARCH", m_report == u"FIN_SEARCH",
            robProductionReport(m_report)};
}

// Every code sends every input; the panel shows those of its family.
void RobOperationalPage::addInput(QLayout* panel, const QString& key, const QString& label, const QString& start, int width, bool shown)
{
    // Both branches must set both pointers. The edit is what parameters() reads, the box is what
    // is shown, hidden and placed in a layout together with its label.
    QLineEdit* edit = nullptr;
    QWidget* box = nullptr;
    if (key == u"work_order" || key.startsWith(u"article")) {
        // A code of the work orders or the articles: F2 and the search button open the list, Enter
        // checks the typed code and opens the list for one the table lacks.
        ZuvCodeListFieldOptions options;
        options.repository = SifarnikRepository(m_session);
        options.table = key == u"work_order" ? QStringLiteral("s_rn") : QStringLiteral("s_roba");
        // The callback keeps its own copy of the key, because the reference parameter ends with
        // this call while the field lives as long as the page.
        ZuvCodeListField* field = ZuvSifarnik::field(label, [this, key] { pick(key); }, options, this);
        field->setFixedWidth(width);
        field->setText(start);
        // Kept by key as well, so that redraw() can disable the field during a wait and pick() can
        // write the chosen code through it.
        m_codeFields.insert(key, field);
        edit = field->edit();
        box = field;
    } else {
        if (key.startsWith(u"datum")) {
            // Typed digits overwrite the day, the month and the year; the dots stay.
            auto* date = new ZuvEditInput(this);
            date->setDateField(true);
            date->setText(start);
            edit = date;
        } else {
            edit = new QLineEdit(start, this);
        }
        // Enter in a parameter asks for the report, as "Prikaži" does.
        connect(edit, &QLineEdit::returnPressed, this, [this] { askForReport(); });
        box = robLabelled(label, edit, width, this);
    }
    edit->setObjectName(key);
    // The key is at once the object name, the lookup name and the JSON name that parameters()
    // sends. Renaming one changes the request, not just the widget.
    m_inputs.insert(key, edit);
    m_inputBoxes.insert(key, box);
    box->setVisible(shown);
    panel->addWidget(box);
}

// Makes a labelled drop-down whose first entry stands for no choice and carries empty text, so an
// untouched box sends an empty string. It starts out visible for KEP alone; callers that need
// another rule set it right after the call. They reach the box with its label through
// parentWidget(), which is also what must be hidden, or the label would stay behind.
QComboBox* RobOperationalPage::addChoice(QLayout* panel, const QString& label)
{
    const auto [kep, ledger, search, financial, production] = family();
    auto* box = new QComboBox(this);
    box->setAccessibleName(label);
    box->addItem(QStringLiteral("Nije izabrano"), QString());
    askOnEnter(box);
    QWidget* labelled = robLabelled(label, box, search ? 200 : 300, this);
    labelled->setVisible(kep);
    panel->addWidget(labelled);
    return box;
}

namespace {

// A line of the panel: its controls 10 apart, wrapping into further lines 12 apart, each centred.
ZuvFlowLayout* panelLine()
{
    // Created without a parent: the line gets its owner when the caller adds or inserts it into
    // the panel's column.
    auto* line = new ZuvFlowLayout(nullptr, 10);
    line->setVerticalSpacing(12);
    line->setLineAlignment(Qt::AlignHCenter);
    return line;
}

} // namespace

// The parameters' panel: one flow of the family's controls in the order they read, wrapping into
// as many lines as the width needs; the goods search has a form of its own.
void RobOperationalPage::buildPanel()
{
    // Creates every control first and arranges them afterwards, since panelOrder() follows
    // pointers to the drop-downs, selectors and check boxes without testing them. addInputs() and
    // addChoices() must therefore both have run before it is called.
    const auto [kep, ledger, search, financial, production] = family();
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("robOperationalPanel"));
    auto* panelColumn = new QVBoxLayout(m_panel);
    panelColumn->setContentsMargins(12, 12, 12, 12);
    panelColumn->setSpacing(12);
    ZuvFlowLayout* panel = panelLine();
    addInputs(panel);
    addChoices(panel);
    addInput(panel, QStringLiteral("first_page"), QStringLiteral("Numeracija od strane"), QStringLiteral("1"), 180, kep);
    addInput(panel, QStringLiteral("first_row"), QStringLiteral("Numeracija od rednog broja"), QStringLiteral("1"), 180, kep);
    panelColumn->addLayout(panel);
    // Each option is a box of its own, 280 wide, flowing with the other controls.
    const auto check = [&](const QString& label, bool shown) {
        // Each option is created for every report code and merely hidden where it does not apply,
        // so parameters() can read them without asking for the family.
        auto* box = new QCheckBox(label, this);
        box->setFixedWidth(280);
        askOnEnter(box);
        box->setVisible(shown);
        panel->addWidget(box);
        return box;
    };
    // The order date of KEP and of the ledger; the goods search sends it too, offering none, and
    // has its own order-date option (unticked at the start) for the way it lists the documents.
    m_byOrder = check(ledger ? QStringLiteral("Pregled po datumu naloga") : QStringLiteral("Pregled prema datumu naloga"), kep || ledger);
    // Ticked at the start for everything but the ledger. Hidden boxes are sent too, so a
    // production report carries "by_order" as true although its panel does not show the option.
    m_byOrder->setChecked(!ledger);
    // Starts hidden; redraw() shows it in the goods search when the further filters are open.
    m_byOrderDate = check(QStringLiteral("Pregled prema datumu naloga"), false);
    m_byOrderDate->setObjectName(QStringLiteral("robSearchByOrderDate"));
    m_monthly = check(QStringLiteral("Zbir na mesečnom nivou"), m_report == u"SKART");
    m_returnsDebit = check(QStringLiteral("Povraćaj kupca kao zaduženje"), kep);
    m_blankRows = check(QStringLiteral("Prazni redovi do kraja strane"), kep);
    m_byProduct = check(QStringLiteral("Pregled po gotovim proizvodima"), m_report == u"PRO1");
    m_byDocuments = check(QStringLiteral("Pregled po dokumentima"), m_report == u"PRO1");
    m_drafts = check(QStringLiteral("Sa neozvaničenim dokumentima"), production);
    if (search) {
        arrangeSearchForm(panel, panelColumn);
    } else {
        // The family's controls first, in their order; the others stay hidden after them.
        const QList<QWidget*> order = panelOrder();
        QList<QWidget*> rest;
        // Empties the flow completely so it can be refilled in reading order. Deleting a layout
        // item frees just the wrapper; the widget inside lives on as a child of its parent.
        // Widgets that are not in the family's order are noted before the item goes.
        while (QLayoutItem* item = panel->takeAt(0)) {
            if (item->widget() && !order.contains(item->widget()))
                rest << item->widget();
            delete item;
        }
        for (QWidget* w : order + rest)
            panel->addWidget(w);
    }
    // Done last, when the controls have their final boxes. Hidden controls are in the list as
    // well, so filters opened later already have their place in the Tab order.
    chainFocus(panelOrder());
}

// The reading order of one family's controls, used for the layout of the flow and for the Tab
// order. Controls that can be hidden at the moment are included. A code outside the five families
// gets the two dates and nothing more.
QList<QWidget*> RobOperationalPage::panelOrder() const
{
    const auto [kep, ledger, search, financial, production] = family();
    // The key must be one that addInput() was called with; an unknown one yields a null pointer,
    // which the callers do not expect in the list.
    const auto box = [this](const char* key) { return m_inputBoxes.value(QLatin1StringView(key)); };
    QList<QWidget*> order{box("datum_od"), box("datum_do")};
    if (search) {
        // For the goods search this order serves the Tab key alone, because arrangeSearchForm()
        // places the controls itself. The two lists must be changed together, or Tab would jump
        // about on the form.
        order << box("number_from") << box("number_to") << m_kind->parentWidget() << m_warehouseCodes->parentWidget()
              << m_partner->parentWidget() << m_filters << box("brdok") << m_orderKind->parentWidget() << m_byOrderDate
              << box("advance_account");
    } else if (ledger) {
        // The two ledger reports share most filters and differ at three points: ZLIST has the
        // upper account, the account level and the organisational whole, SKART has the monthly
        // option and, at the end, the document number and description.
        order << box("konto_od");
        if (m_report == u"ZLIST")
            order << box("konto_do") << box("level");
        else
            order << m_monthly;
        order << m_warehouseCodes->parentWidget();
        if (m_report == u"ZLIST")
            order << m_center->parentWidget();
        order << m_byOrder << m_filters << m_orderKind->parentWidget();
        for (const char* key : {"obj", "sif1", "sif2", "sif3", "brdok2"})
            order << box(key);
        if (m_report == u"SKART")
            order << box("brdok") << box("description");
    } else if (financial) {
        order << box("brdok") << box("description") << box("amount_from") << box("amount_to") << m_filters
              << m_accountCodes->parentWidget() << m_partner->parentWidget() << m_orderKind->parentWidget();
    } else if (kep) {
        order << m_warehouse1->parentWidget() << m_warehouse2->parentWidget() << m_account1->parentWidget()
              << m_account2->parentWidget() << box("first_page") << box("first_row") << m_byOrder << m_returnsDebit << m_blankRows;
    } else if (production) {
        // The two buttons exist for production codes alone, so they may be listed only in this
        // branch.
        order << m_rawButton << m_productButton << box("article_from") << box("article_to") << box("work_order") << m_byProduct
              << m_byDocuments << box("quantity") << m_priceMode->parentWidget() << box("other_costs") << box("series") << m_drafts;
    }
    return order;
}

// Tab passes through the controls as the panel shows them, whatever order they were made in.
void RobOperationalPage::chainFocus(const QList<QWidget*>& boxes)
{
    // A box's field may have been made before the box: the window's chain tells their order.
    QHash<const QWidget*, qsizetype> place;
    // Maps each box to its wanted position, so that a control found in the window's focus chain
    // can be sorted by the box it sits in.
    for (qsizetype i = 0; i < boxes.size(); ++i)
        place.insert(boxes[i], i);
    QList<QList<QWidget*>> byBox(boxes.size());
    QWidget* start = window();
    QWidget* w = start;
    // The focus chain is a ring, so the walk ends when it is back at the window. For each control
    // that takes Tab focus the inner loop climbs its parents until it meets a listed box; a
    // control under none of them is left out. With the boxes A, B and a chain of b1, a1, a2 the
    // groups become [a1, a2] and [b1], and the final order is a1, a2, b1. The order inside one box
    // is kept.
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            for (const QWidget* up = w; up && up != m_panel; up = up->parentWidget())
                if (const auto found = place.constFind(up); found != place.cend()) {
                    byBox[*found] << w;
                    break;
                }
        w = w->nextInFocusChain();
    } while (w && w != start);
    QList<QWidget*> focusable;
    for (const QList<QWidget*>& inBox : std::as_const(byBox))
        focusable += inBox;
    // setTabOrder() links a pair, so the whole row is made by linking each control to the one
    // before it. Fewer than two controls leave the chain as it was.
    for (qsizetype i = 1; i < focusable.size(); ++i)
        QWidget::setTabOrder(focusable[i - 1], focusable[i]);
}

void RobOperationalPage::addInputs(QLayout* panel)
{
    const auto [kep, ledger, search, financial, production] = family();
    // The suggested period comes from the session's year, and both dates are written in the form
    // the date fields are typed in. showReport() turns them into ISO dates.
    const auto [from, to] = robDefaultPeriod(m_session.displayPosGod());
    addInput(panel, QStringLiteral("datum_od"), QStringLiteral("Datum od"), from.toString(QStringLiteral("dd.MM.yyyy")), 180, true);
    addInput(panel, QStringLiteral("datum_do"), QStringLiteral("Datum do"), to.toString(QStringLiteral("dd.MM.yyyy")), 180, true);
    addInput(panel, QStringLiteral("konto_od"), m_report == u"SKART" ? QStringLiteral("Konto / prefiks") : QStringLiteral("Konto od / prefiks"),
             QString(), 180, ledger);
    addInput(panel, QStringLiteral("konto_do"), QStringLiteral("Konto do"), QString(), 180, m_report == u"ZLIST");
    addInput(panel, QStringLiteral("level"), QStringLiteral("Nivo konta"), QStringLiteral("3"), 110, m_report == u"ZLIST");
    // One key serves three uses with different labels. It is visible at once in the financial
    // search; in the goods search and in SKART it waits for redraw() to show it with the further
    // filters.
    addInput(panel, QStringLiteral("brdok"),
             financial                 ? QStringLiteral("Broj dokumenta / %")
             : m_report == u"SKART"    ? QStringLiteral("Broj dokumenta (deo)")
                                       : QStringLiteral("Vezni dokument"),
             QString(), financial ? 220 : 180, financial);
    addInput(panel, QStringLiteral("description"), financial ? QStringLiteral("Opis knjiženja (deo teksta)") : QStringLiteral("Opis knjiženja (deo)"), QString(),
             300, financial);
    addInput(panel, QStringLiteral("amount_from"), QStringLiteral("Iznos od"), QString(), 150, financial);
    addInput(panel, QStringLiteral("amount_to"), QStringLiteral("Iznos do"), QString(), 150, financial);
    if (production) {
        // The warehouse sets first, then the article and work-order fields, as the panel reads.
        const auto setButton = [&](bool products, bool shown) {
            // Created without a text: redraw() writes the caption, because it contains the number
            // of warehouses chosen at the moment.
            auto* button = new QPushButton(this);
            button->setObjectName(products ? QStringLiteral("robProductWarehouses") : QStringLiteral("robRawWarehouses"));
            connect(button, &QPushButton::clicked, this, [this, products] { selectWarehouses(products); });
            button->setVisible(shown);
            panel->addWidget(button);
            return button;
        };
        // The raw-material button is hidden for PRO4 alone, the finished-product button for PRO5,
        // PRO6 and PRO7. Hidden or not, both sets are sent with the request.
        m_rawButton = setButton(false, m_report != u"PRO4");
        m_productButton = setButton(true, QStringList{"PRO1", "PRO2", "PRO3", "PRO4", "SERIES"}.contains(m_report));
    }
    // "article_from" serves as a single article in PRO5 and PRO7, where "article_to" stays hidden,
    // so its label names the product or the material rather than the start of a range.
    const QString articleLabel = m_report == u"PRO5" ? QStringLiteral("Gotov proizvod") : m_report == u"PRO7" ? QStringLiteral("Materijal")
                                                                                                             : QStringLiteral("Artikal od");
    addInput(panel, QStringLiteral("article_from"), articleLabel, QString(), 180, QStringList{"PRO4", "PRO5", "PRO6", "PRO7", "SERIES"}.contains(m_report));
    addInput(panel, QStringLiteral("article_to"), QStringLiteral("Artikal do"), QString(), 180, m_report == u"PRO4" || m_report == u"PRO6");
    addInput(panel, QStringLiteral("work_order"), QStringLiteral("Radni nalog / obrazac"), QString(), 180,
             QStringList{"PRO1", "PRO2", "PRO3", "PRO4", "SERIES"}.contains(m_report));
    addInput(panel, QStringLiteral("quantity"), QStringLiteral("Količina GP"), QStringLiteral("1"), 180, m_report == u"PRO5");
    if (production) {
        // Made for production codes and visible in PRO6. Elsewhere parameters() finds no drop-down
        // and sends "U", which is also the entry a new drop-down starts on, being the first one
        // added.
        m_priceMode = new QComboBox(this);
        m_priceMode->setAccessibleName(QStringLiteral("Cena materijala"));
        askOnEnter(m_priceMode);
        // The letter is stored as the entry's data and is what the server receives; the wording
        // after the dash can change without touching the request.
        for (const auto& [letter, label] : {std::pair{"U", "Zadnja ulazna"}, {"B", "Zadnja nabavna"}, {"I", "Zadnja izlazna"},
                                            {"D", "Prosečna"}, {"P", "Planska"}, {"C", "Cenovnik"}})
            m_priceMode->addItem(QString::fromLatin1(letter) + QStringLiteral(" — ") + QString::fromUtf8(label), QString::fromLatin1(letter));
        QWidget* labelled = robLabelled(QStringLiteral("Cena materijala"), m_priceMode, 260, this);
        labelled->setVisible(m_report == u"PRO6");
        panel->addWidget(labelled);
    }
    addInput(panel, QStringLiteral("other_costs"), QStringLiteral("Ostali troškovi"), QStringLiteral("0"), 180, m_report == u"PRO6");
    addInput(panel, QStringLiteral("series"), QStringLiteral("Serija / obrazac"), QString(), 180, m_report == u"SERIES");
    // The rest of the inputs go with every request; the ledger's and the goods search's further
    // filters show behind their toggle.
    for (const auto& [key, label, start] : {std::tuple{"group", "", ""}, {"obj", "Objekat / %", ""}, {"sif1", "Šifra 1 / %", ""},
                                            {"sif2", "Šifra 2 / %", ""}, {"sif3", "Šifra 3 / %", ""}, {"brdok2", "Broj dokumenta 2 / %", ""},
                                            {"advance_account", "Konto avansa (prazno: bez uplata)", "4300"}})
        addInput(panel, QString::fromLatin1(key), QString::fromUtf8(label), QString::fromLatin1(start), 180, false);
    // Offered in the goods search alone. parameters() rewrites plain numbers from these two fields
    // before sending them.
    addInput(panel, QStringLiteral("number_from"), QStringLiteral("Broj dokumenta od"), QString(), 150, search);
    addInput(panel, QStringLiteral("number_to"), QStringLiteral("Broj dokumenta do"), QString(), 150, search);
}

void RobOperationalPage::addChoices(QLayout* panel)
{
    const auto [kep, ledger, search, financial, production] = family();
    // KEP chooses from drop-downs; the searches and the ledger pick codes from the code lists.
    m_warehouse1 = addChoice(panel, QStringLiteral("Magacin trgovačke robe"));
    // addChoice() and addSelector() do not know each report's needs, so the visibility is settled
    // here, box by box. Those hidden in every family at this point, such as the account selector
    // and the kind of order, are shown later by redraw() when the filters are opened.
    m_warehouse1->parentWidget()->setVisible(kep);
    // The pointer to member tells the selector which page field holds its code, for reading the
    // current choice and for storing a new one. The field, not the widget, is what parameters()
    // reads.
    m_warehouseCodes = addSelector(search ? QStringLiteral("Magacin") : QStringLiteral("Organizaciona jedinica"),
                                   &RobOperationalPage::m_warehouseCode, search ? 200 : 300);
    panel->addWidget(m_warehouseCodes->parentWidget());
    m_warehouseCodes->parentWidget()->setVisible(search);
    // The ledger's organisational whole, offered when the ledger books by organisational unit.
    m_center = addChoice(panel, QStringLiteral("Organizaciona celina"));
    // Stays hidden until load() has learned from the server whether the ledger books by
    // organisational unit; redraw() then shows it for ZLIST.
    m_center->parentWidget()->setVisible(false);
    m_partner = addSelector(QStringLiteral("Partner"), &RobOperationalPage::m_partnerCode, search ? 200 : 300);
    panel->addWidget(m_partner->parentWidget());
    m_partner->parentWidget()->setVisible(search);
    m_kind = addChoice(panel, QStringLiteral("Vrsta dokumenta"));
    m_kind->parentWidget()->setVisible(search);
    m_warehouse2 = addChoice(panel, QStringLiteral("Magacin gotovih proizvoda"));
    m_warehouse2->parentWidget()->setVisible(kep);
    m_account1 = addChoice(panel, QStringLiteral("Konto robe"));
    m_account1->parentWidget()->setVisible(kep);
    m_accountCodes = addSelector(QStringLiteral("Konto"), &RobOperationalPage::m_accountCode, 300);
    panel->addWidget(m_accountCodes->parentWidget());
    m_accountCodes->parentWidget()->setVisible(false);
    m_orderKind = addChoice(panel, QStringLiteral("Vrsta naloga"));
    m_orderKind->parentWidget()->setVisible(false);
    m_account2 = addChoice(panel, QStringLiteral("Konto gotovih proizvoda"));
    // Choosing a warehouse brings its own account along; an account chosen afterwards wins.
    const auto follow = [this](QComboBox* warehouse, QComboBox* account) {
        // The activated signal comes from a choice made by the user, not from code, so filling the
        // lists in load() does not set an account. If the server's map gives "1320" for the chosen
        // warehouse, that account is looked up by its data and selected; a warehouse without a
        // listed account puts the box back on its first entry.
        connect(warehouse, &QComboBox::activated, this, [this, warehouse, account] {
            const QString konto = m_defaultAccounts.value(warehouse->currentData().toString()).toVariant().toString();
            const int at = account->findData(konto);
            account->setCurrentIndex(at >= 0 ? at : 0);
        });
    };
    follow(m_warehouse1, m_account1);
    follow(m_warehouse2, m_account2);
    // The advance account is offered for an invoice kind with a partner chosen.
    connect(m_kind, &QComboBox::activated, this, [this] { redraw(); });
    if (financial || ledger || search) {
        // The further filters wait behind a toggle.
        m_filters = new QPushButton(this);
        m_filters->setObjectName(QStringLiteral("robOperationalFilters"));
        m_filters->setFlat(true);
        connect(m_filters, &QPushButton::clicked, this, [this] {
            m_showFilters = !m_showFilters;
            redraw();
        });
        panel->addWidget(m_filters);
    }
}

// The goods search's own form: the dates and the number range on one line, the kind, the
// warehouse and the partner on the next, "Ostalo" under them and its filters below, each sized to
// the panel.
void RobOperationalPage::arrangeSearchForm(QLayout* panel, QVBoxLayout* panelColumn)
{
    // Three new lines take the controls the goods search uses out of the common flow. The boxes
    // are also remembered in m_searchWide and m_searchNarrow, from which sizeSearchForm() sets
    // their widths whenever the panel is resized.
    ZuvFlowLayout* dates = panelLine();
    ZuvFlowLayout* choices = panelLine();
    ZuvFlowLayout* further = panelLine();
    // A widget belongs in one layout at a time, so it leaves the old flow before it enters the new
    // line. Returning it lets the caller record it in the same expression.
    const auto move = [panel](QWidget* box, ZuvFlowLayout* line) {
        panel->removeWidget(box);
        line->addWidget(box);
        return box;
    };
    const auto input = [this](const char* key) { return m_inputBoxes.value(QLatin1StringView(key)); };
    for (const char* key : {"datum_od", "datum_do", "number_from", "number_to"})
        m_searchWide << move(input(key), dates);
    for (QWidget* choice : {m_kind->parentWidget(), m_warehouseCodes->parentWidget(), m_partner->parentWidget()})
        m_searchNarrow << move(choice, choices);
    // The cast gives the list a single element type; a check box and plain widgets could not be
    // deduced together.
    for (QWidget* filter : {input("brdok"), m_orderKind->parentWidget(), static_cast<QWidget*>(m_byOrderDate), input("advance_account")})
        m_searchNarrow << move(filter, further);
    panel->removeWidget(m_filters);
    // The old flow stood at position 0 and is pushed down by these inserts to position 4. It still
    // holds the controls the goods search does not show, which keep their values for the request.
    panelColumn->insertLayout(0, dates);
    panelColumn->insertLayout(1, choices);
    panelColumn->insertWidget(2, m_filters, 0, Qt::AlignLeft);
    panelColumn->insertLayout(3, further);
}

void RobOperationalPage::addActions(QLayout* actions)
{
    const auto [kep, ledger, search, financial, production] = family();
    m_show = new QPushButton(QStringLiteral("Prikaži"), this);
    m_show->setObjectName(QStringLiteral("robOperationalShow"));
    connect(m_show, &QPushButton::clicked, this, [this] { showReport(); });
    actions->addWidget(m_show);
    m_open = new QPushButton(QStringLiteral("Pogledaj dokument"), this);
    m_open->setObjectName(QStringLiteral("robOperationalOpen"));
    // Only a row of a search stands for a document that can be opened. A detail page hides the
    // button, since its rows are the contents of one.
    m_open->setVisible((search || financial) && !detailPage());
    connect(m_open, &QPushButton::clicked, this, [this] { openSelected(); });
    actions->addWidget(m_open);
    // Every wait can be given up; the page then takes the next request at once.
    m_cancel = robCancelButton(QStringLiteral("robOperationalCancel"), [this] { return m_abort; }, this);
    actions->addWidget(m_cancel);
}

// Under the panel: the message, the heading, the result and its outputs; the section chooser
// made here goes to the action row.
void RobOperationalPage::addResultArea(QVBoxLayout* column)
{
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setObjectName(QStringLiteral("robOperationalProgress"));
    column->addWidget(m_progress);
    // A failure's text or the advance balance: the user may select and copy it.
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("robOperationalMessage"));
    m_message->setStyleSheet(QStringLiteral("color: #b00020"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_message);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("robOperationalHeading"));
    column->addWidget(m_heading);
    m_sectionChooser = new QComboBox(this);
    m_sectionChooser->setObjectName(QStringLiteral("robOperationalSections"));
    m_sectionChooser->setFixedWidth(340);
    m_sectionChooser->setVisible(false);
    // The signal comes when the user picks a section. redraw() sets the index from m_sectionIndex
    // in its turn, so the member is the one record of which section is shown.
    connect(m_sectionChooser, &QComboBox::activated, this, [this](int index) {
        m_sectionIndex = index;
        redraw();
    });
    m_focus = new ZuvFocusNode(QStringLiteral("rob-operational-table"), this);
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("robOperationalTable"));
    // The table and the materials area below both have stretch 1 and share the free height equally
    // when both are visible; with the materials hidden the table takes it all.
    column->addWidget(m_table, 1);
    // The product view of the material use: the materials of the selected product's work orders.
    m_materials = new QScrollArea(this);
    m_materials->setObjectName(QStringLiteral("robOperationalMaterials"));
    m_materials->setWidgetResizable(true);
    m_materials->setVisible(false);
    column->addWidget(m_materials, 1);
    m_outputs = new RobOutputFooter(m_session, [this] {
        // Each call copies the result, its parameters and the current section, and both generators
        // hold copies of that. A new report or another section chosen meanwhile does not change an
        // output already prepared. The parameters are those that produced the result, not what the
        // fields contain now.
        RobOperationalOutput output{RobFirmHeader::of(m_session), m_session.displayPosGod(), m_report, title(), m_result, m_resultParameters,
                                    currentSection()};
        return RobOutputSource{[output] { return robOperationalPdf(output); }, [output] { return robOperationalXlsx(output); }, title(),
                               title() + QStringLiteral(".pdf"), title(), title()};
    }, this);
    m_outputs->setLabels(QStringLiteral("Email"), QStringLiteral("Štampa"));
    // The searches send nothing by mail.
    m_outputs->emailButton()->parentWidget()->setVisible(!searchPage());
    column->addWidget(m_outputs);
}

// The contents stand as they came: no start lists, no parameters, no new request.
void RobOperationalPage::showDetailAsItCame()
{
    // Runs after all widgets have been made, because it hides them one by one. redraw() leaves the
    // filters alone on a detail page, so what is hidden here is not brought back by the filter
    // toggle.
    for (QWidget* box : std::as_const(m_inputBoxes))
        box->hide();
    for (QComboBox* box : {m_warehouse1, m_warehouse2, m_account1, m_account2, m_kind, m_orderKind})
        box->parentWidget()->hide();
    for (ZuvDictionarySelector* selector : {m_warehouseCodes, m_accountCodes, m_partner})
        selector->parentWidget()->hide();
    if (m_filters)
        m_filters->hide();
    for (QCheckBox* c : {m_monthly, m_byOrder, m_byOrderDate, m_returnsDebit, m_blankRows, m_byProduct, m_byDocuments, m_drafts})
        c->hide();
    // Both buttons are missing outside production, and a detail page belongs to one of the
    // searches, so the test is needed.
    for (QPushButton* b : {m_rawButton, m_productButton})
        if (b)
            b->hide();
    // The data goes where a server reply would go, so sections(), redraw() and the outputs work on
    // it without a case of their own.
    m_result = m_detail.data;
    m_resultParameters = m_detail.parameters;
    m_showParameters = false;
    m_busy = false;
    redraw();
}

QString RobOperationalPage::title() const
{
    return m_detail.title.isEmpty() ? pageTitle(m_report) : m_detail.title;
}

// The data decides, not the title: a detail whose data object is empty counts as an ordinary page
// and loads its start lists.
bool RobOperationalPage::detailPage() const
{
    return !m_detail.data.isEmpty();
}

bool RobOperationalPage::searchPage() const
{
    return m_report == u"ROB_SEARCH" || m_report == u"FIN_SEARCH";
}

// Sends to the report's area with the given ending: an empty path asks for the report, "/sadrzaj"
// for the contents of a document. Each call renews the cancel flag through startWait(), so a
// caller must hold m_busy to keep a second request from replacing the flag of one still running.
QFuture<server::HttpResponse> RobOperationalPage::post(const QString& path, const QJsonObject& body)
{
    return m_api.reportPost(areaPath(m_report) + path, QJsonDocument(body).toJson(QJsonDocument::Compact), m_session.bearerToken(),
                            kReportMs, startWait());
}

// Every wait gets a flag of its own, shared between the request and the page. The cancel button
// reads m_abort through a function when it needs it and so reaches the newest request; a flag set
// for an earlier wait cannot stop the next one.
std::shared_ptr<std::atomic_bool> RobOperationalPage::startWait()
{
    m_abort = std::make_shared<std::atomic_bool>(false);
    return m_abort;
}

QString RobOperationalPage::message() const
{
    return m_message->text();
}

// Five lines for KEP once a result is there, an empty list otherwise. redraw() gives the first and
// the last line a style of their own, so lines may be added between them but not around them.
QStringList RobOperationalPage::heading() const
{
    if (m_report != u"KEP" || m_result.isEmpty())
        return {};
    return {QStringLiteral("Obrazac KEP"),
            QStringLiteral("TRGOVAC: ") + m_session.firmName() + QStringLiteral(", (PIB:") + m_session.firmPib() + u')',
            QStringLiteral("OBJEKAT-PRODAJNO MESTO: ") + m_result.value(QStringLiteral("warehouse_caption")).toString(),
            QStringLiteral("MESTO: ") + m_session.firmMesto(),
            QStringLiteral("KNJIGA EVIDENCIJE PROMETA ZA ") + m_session.displayPosGod() + QStringLiteral("-tu GODINU")};
}

// Collects the request from the widgets as they stand, hidden ones included. Texts go in first and
// the fixed keys after them; inserting an existing key replaces its value, and the two searches
// rely on that. Dates are still as typed here and are converted by showReport().
QJsonObject RobOperationalPage::parameters() const
{
    QJsonObject p;
    for (auto it = m_inputs.cbegin(); it != m_inputs.cend(); ++it) {
        // The views by work order take no article range, the material use no group either.
        const bool articleKey = it.key() == u"article_from" || it.key() == u"article_to";
        if ((m_report == u"PRO1" && (articleKey || it.key() == u"group")) || (m_report == u"PRO3" && articleKey))
            continue;
        p.insert(it.key(), it.value()->text());
    }
    p.insert(QStringLiteral("report"), m_report);
    p.insert(QStringLiteral("raw_mags"), QJsonArray::fromStringList(m_rawMags));
    p.insert(QStringLiteral("product_mags"), QJsonArray::fromStringList(m_productMags));
    p.insert(QStringLiteral("drafts"), m_drafts->isChecked());
    p.insert(QStringLiteral("by_product"), m_byProduct->isChecked());
    p.insert(QStringLiteral("by_documents"), m_byDocuments->isChecked());
    // The drop-down exists for production codes alone; the other reports send the letter it would
    // start with.
    p.insert(QStringLiteral("price_mode"), m_priceMode ? m_priceMode->currentData().toString() : QStringLiteral("U"));
    p.insert(QStringLiteral("warehouse1"), warehouse1());
    p.insert(QStringLiteral("warehouse2"), m_warehouse2->currentData().toString());
    p.insert(QStringLiteral("account1"), account1());
    p.insert(QStringLiteral("account2"), m_account2->currentData().toString());
    p.insert(QStringLiteral("by_order"), m_byOrder->isChecked());
    p.insert(QStringLiteral("returns_debit"), m_returnsDebit->isChecked());
    p.insert(QStringLiteral("blank_rows"), m_blankRows->isChecked());
    if (m_report == u"ROB_SEARCH") {
        p.insert(QStringLiteral("partner"), m_partnerCode);
        p.insert(QStringLiteral("vnal"), m_orderKind->currentData().toString());
        p.insert(QStringLiteral("warehouse"), warehouse1());
        p.insert(QStringLiteral("vrsta"), m_kind->currentData().toString());
        p.insert(QStringLiteral("by_order_date"), m_byOrderDate->isChecked());
        // Replaces whatever the hidden description field contributed in the loop above.
        p.insert(QStringLiteral("description"), QString());
        p.insert(QStringLiteral("account"), account1());
        // A plain number compares with the stored, right-aligned document numbers.
        for (const char* key : {"number_from", "number_to"}) {
            const QString typed = m_inputs.value(QLatin1StringView(key))->text();
            // A text with % or _ is a pattern and must reach the server unchanged, since padding
            // would shift what it matches. A plain "123" is padded to two spaces and "123", five
            // characters in all; "123456" is longer than five and stays whole. An empty field
            // stays empty and does not become five spaces.
            const bool pattern = typed.contains(u'%') || typed.contains(u'_');
            p.insert(QLatin1StringView(key), typed.isEmpty() || pattern ? typed : typed.trimmed().rightJustified(5, u' '));
        }
    }
    if (m_report == u"FIN_SEARCH") {
        p.insert(QStringLiteral("partner"), m_partnerCode);
        p.insert(QStringLiteral("vnal"), m_orderKind->currentData().toString());
        p.insert(QStringLiteral("warehouse"), warehouse1());
        p.insert(QStringLiteral("vrsta"), m_kind->currentData().toString());
        // The financial search offers no order-date control.
        p.insert(QStringLiteral("sort_date"), false);
        p.insert(QStringLiteral("account"), account1());
    }
    if (m_report == u"ZLIST" || m_report == u"SKART") {
        // Sent for the ledger alone. "center" is an empty string unless one was picked, which the
        // page offers in ZLIST for a ledger kept by organisational unit.
        p.insert(QStringLiteral("monthly"), m_monthly->isChecked());
        p.insert(QStringLiteral("center"), m_center->currentData().toString());
        p.insert(QStringLiteral("vnal"), m_orderKind->currentData().toString());
    }
    return p;
}

// KEP picks its warehouse in a drop-down, the other reports through a code selector that writes
// m_warehouseCode. Both ways meet here, so parameters() can fill "warehouse1" and "warehouse"
// without knowing which widget was used.
QString RobOperationalPage::warehouse1() const
{
    return m_report == u"KEP" ? m_warehouse1->currentData().toString() : m_warehouseCode;
}

// The same split as for the warehouse. The selector is shown in the financial search, so in other
// reports outside KEP the code is still the one the page started with.
QString RobOperationalPage::account1() const
{
    return m_report == u"KEP" ? m_account1->currentData().toString() : m_accountCode;
}

// Builds the full state of one selector, for its creation and for each later update. The rows are
// the start list whose codes may be chosen.
ZuvDictionarySelectorOptions RobOperationalPage::selectorOptions(const QString& label, QString RobOperationalPage::*code,
                                                                 const QJsonArray& rows) const
{
    ZuvDictionarySelectorOptions options;
    options.session = m_session;
    // The visible label picks the table: a text starting with "Konto" means s_kp, exactly
    // "Partner" means s_pp and everything else s_mag. Rewording a label can therefore change which
    // list is opened.
    options.table = label.startsWith(u"Konto") ? QStringLiteral("s_kp") : label == u"Partner" ? QStringLiteral("s_pp") : QStringLiteral("s_mag");
    options.label = label;
    options.value = this->*code;
    options.enabled = !m_busy;
    // Only the codes of the start lists; none while they are not in.
    QSet<QString> allowed;
    for (const QJsonValue& v : rows)
        allowed.insert(v.toObject().value(QStringLiteral("sifra")).toVariant().toString());
    options.allowedCodes = allowed;
    // The method is const but the callback must change the page, hence the cast. The guarded
    // pointer becomes null when the page is destroyed, and the callback then does nothing.
    QPointer<RobOperationalPage> self(const_cast<RobOperationalPage*>(this));
    options.onChanged = [self, code](const QString& chosen) {
        if (!self)
            return;
        // A picked row brings its code as the list keeps it, right-aligned.
        self->*code = chosen.trimmed();
        self->redraw();
    };
    return options;
}

// Wraps the selector in a box of fixed width and returns the selector; callers place and hide the
// box through parentWidget(). It is made with no allowed codes, which arrive with the first
// refresh after load().
ZuvDictionarySelector* RobOperationalPage::addSelector(const QString& label, QString RobOperationalPage::*code, int width)
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* selector = new ZuvDictionarySelector(selectorOptions(label, code, {}), box);
    // More than an aid for screen readers: refreshSelectors() reads this name back as the label,
    // and the label decides the table. Setting another name later would switch the selector's
    // list.
    selector->setAccessibleName(label);
    column->addWidget(selector);
    box->setFixedWidth(width);
    return selector;
}

// Called from each redraw(), so the selectors follow m_busy, a newly chosen code and the arrival
// of the start lists. Each row of the table joins a widget, the member with its code and the list
// it may choose from; a new selector needs a row here or it stays without codes.
void RobOperationalPage::refreshSelectors()
{
    const std::tuple<ZuvDictionarySelector*, QString RobOperationalPage::*, const QJsonArray*> selectors[] = {
        {m_warehouseCodes, &RobOperationalPage::m_warehouseCode, &m_warehouses},
        {m_partner, &RobOperationalPage::m_partnerCode, &m_partners},
        {m_accountCodes, &RobOperationalPage::m_accountCode, &m_accounts}};
    for (const auto& [selector, code, rows] : selectors)
        selector->update(selectorOptions(selector->accessibleName(), code, *rows));
}

// Appends and does not clear, so the entry for no choice stays first and a second call would
// double the list. The text is shortened to 270 pixels, but the full code is stored as data, and
// lookups and requests use the data.
void RobOperationalPage::fillChoice(QComboBox* box, const QJsonArray& rows)
{
    const QFontMetrics metrics(box->font());
    for (const QJsonValue& v : rows) {
        const QJsonObject r = v.toObject();
        const QString code = r.value(QStringLiteral("sifra")).toVariant().toString();
        const QString text = code + QStringLiteral(" — ") + r.value(QStringLiteral("naziv")).toVariant().toString();
        box->addItem(metrics.elidedText(text, Qt::ElideRight, 270), code);
    }
}

// Fetches the start lists and fills the drop-downs, the selectors' lists and the default warehouse
// sets. It appends to all of them and so is meant to run once per page; the constructor is its one
// caller here.
QCoro::Task<void> RobOperationalPage::load()
{
    QPointer<RobOperationalPage> self(this);
    m_busy = true;
    redraw();
    try {
        QCoro::Task<server::HttpResponse> sending = zuvAwaited(m_api.reportGet(
            areaPath(m_report) + QStringLiteral("/init"), m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), kInitMs, startWait()));
        const server::HttpResponse reply = co_await std::move(sending);
        // The page may have been closed during the wait, and then no member may be touched, not
        // even to clear m_busy. The catch block repeats the test because the wait itself can end
        // in an exception.
        if (!self)
            co_return;
        // Parsing comes before the status test, since an error reply often carries its explanation
        // in the JSON.
        const QJsonObject data = robOperationalReply(reply.status, reply.body);
        if (reply.status > 399)
            throw AppError(detailOr(data, QStringLiteral("HTTP ") + QString::number(reply.status)));
        // Warehouses and accounts are required, the other lists are optional: a missing one reads
        // as an empty array and leaves its drop-down with the first entry. The test stands before
        // any filling, so a refused reply changes no list.
        if (!data.value(QStringLiteral("magacini")).isArray() || !data.value(QStringLiteral("konta")).isArray())
            throw AppError(QStringLiteral("Neispravan odgovor servera: nedostaju magacini ili konta."));
        const QJsonArray warehouses = data.value(QStringLiteral("magacini")).toArray();
        m_warehouses = warehouses;
        // Production starts with every raw-material and every finished-product warehouse chosen.
        for (const QJsonValue& v : warehouses) {
            // Going through a variant accepts a code sent as a number as well as one sent as text;
            // a plain toString() on the JSON value would give an empty code for the number 5.
            const QString code = v.toObject().value(QStringLiteral("sifra")).toVariant().toString();
            const QString account = v.toObject().value(QStringLiteral("konto_k")).toVariant().toString();
            // The first letter of the warehouse's account sorts it: S puts it in the raw-material
            // set, P in the finished-product set. A warehouse with any other account is in neither
            // set at the start but can be ticked in selectWarehouses().
            if (account.startsWith(u'S'))
                m_rawMags.append(code);
            else if (account.startsWith(u'P'))
                m_productMags.append(code);
        }
        fillChoice(m_warehouse1, warehouses);
        fillChoice(m_warehouse2, warehouses);
        const QJsonArray accounts = data.value(QStringLiteral("konta")).toArray();
        m_accounts = accounts;
        fillChoice(m_account1, accounts);
        fillChoice(m_account2, accounts);
        m_defaultAccounts = data.value(QStringLiteral("default_accounts")).toObject();
        m_partners = data.value(QStringLiteral("partneri")).toArray();
        fillChoice(m_kind, data.value(QStringLiteral("vrste")).toArray());
        fillChoice(m_orderKind, data.value(QStringLiteral("nalozi")).toArray());
        fillChoice(m_center, data.value(QStringLiteral("centri")).toArray());
        // Only the JSON true: a text "true" is no ledger by organisational unit.
        m_orgUnits = data.value(QStringLiteral("glk_oj")) == QJsonValue(true);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_message->setText(QStringLiteral("Exception: ") + robFailureMessage(e));
    }
    // Reached after success and after a failure, so the page can be used again either way, with
    // empty lists in the second case.
    m_busy = false;
    redraw();
}

// Checks the dates, sends the request and takes over the result. The busy test at the top lets one
// request run at a time, whether it is asked for by the button or by Enter.
QCoro::Task<void> RobOperationalPage::showReport()
{
    if (m_busy)
        co_return;
    QPointer<RobOperationalPage> self(this);
    m_message->clear();
    // Taken once, before the wait. The fields can be edited while the server works, and the stored
    // m_resultParameters must still describe the report that comes back.
    QJsonObject request = parameters();
    try {
        for (const char* key : {"datum_od", "datum_do"}) {
            const QString typed = request.value(QLatin1StringView(key)).toString();
            // "05.03.2024" is sent as "2024-03-05". The exception is just a way out of the loop to
            // the message below and does not leave this method.
            const std::optional<QDate> date = zuvParseDateOnly(typed);
            if (!date)
                throw std::invalid_argument("date");
            request.insert(QLatin1StringView(key), date->toString(Qt::ISODate));
        }
    } catch (const std::invalid_argument&) {
        const QString od = m_inputs.value(QStringLiteral("datum_od"))->text();
        // Finds out which date stopped the loop by checking the first one again: if it parses, the
        // second must be the bad one. With both wrong, the first is named.
        const QString bad = zuvParseDateOnly(od) ? m_inputs.value(QStringLiteral("datum_do"))->text() : od;
        m_message->setText(QStringLiteral("FormatException: Neispravan datum: ") + bad);
        redraw();
        co_return;
    }
    // Set after the dates have passed, so a typing error returns without ever disabling the page.
    m_busy = true;
    redraw();
    try {
        QJsonObject body{{"firm_id", m_session.firmId()}, {"pos_god", m_session.displayPosGod()}};
        for (auto it = request.begin(); it != request.end(); ++it)
            body.insert(it.key(), it.value());
        QCoro::Task<server::HttpResponse> sending = zuvAwaited(post(QString(), body));
        const server::HttpResponse reply = co_await std::move(sending);
        if (!self)
            co_return;
        const QJsonObject data = robOperationalReply(reply.status, reply.body);
        // Success needs a status below 400 and "ok" as the JSON value true. A reply with 200 but
        // without "ok" is shown as a failure, with the server's detail or, lacking one, the text
        // "HTTP 200".
        if (reply.status >= 400 || data.value(QStringLiteral("ok")) != QJsonValue(true))
            throw AppError(detailOr(data, QStringLiteral("HTTP ") + QString::number(reply.status)));
        // Nothing of the old result is touched before this point. The row and section start again
        // from zero, because an index from the old result may lie beyond the end of the new one.
        m_result = data;
        m_resultParameters = request;
        m_rowIndex = 0;
        m_sectionIndex = 0;
        m_showParameters = false;
        // A missing balance or a JSON null shows nothing, while a balance of 0 is a real figure
        // and is shown. It uses the label that otherwise carries failures.
        if (const QJsonValue balance = data.value(QStringLiteral("advance_balance")); searchPage() && !balance.isNull() && !balance.isUndefined())
            m_message->setText(QStringLiteral("Saldo konta avansa: ") + commercialValue(balance.toVariant(), true, 2));
        // Cleared before redraw(), which reads it to enable the controls and the outputs. The
        // focus goes to the table last, once it has been rebuilt with the new rows.
        m_busy = false;
        redraw();
        m_focus->requestFocus();
        co_return;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // A failure keeps the result that was shown.
        m_message->setText(QStringLiteral("Exception: ") + robFailureMessage(e));
    }
    m_busy = false;
    redraw();
}

void RobOperationalPage::openSelected()
{
    // The empty test must come before the clamp: without rows the upper bound would be −1, below
    // the lower one, which std::clamp does not allow. With three rows an index of 5 opens the last
    // one, a negative index the first.
    const QJsonArray rows = currentSection().value(QStringLiteral("rows")).toArray();
    if (!rows.isEmpty())
        openDocument(rows[std::clamp(m_rowIndex, 0, int(rows.size()) - 1)].toObject());
}

// Presents the result as one list. The top-level rows, columns and totals become section 0, and
// the server's "sections" follow in their order, so a reply with two of them gives the indexes 0
// to 2. Both redraw() and the section chooser count on this order.
QJsonArray RobOperationalPage::sections() const
{
    if (m_result.isEmpty())
        return {};
    QJsonArray out{QJsonObject{{"title", m_report == u"PRO1" ? QStringLiteral("Repromaterijal") : QStringLiteral("Glavni pregled")},
                               {"rows", m_result.value(QStringLiteral("rows"))},
                               {"columns", m_result.value(QStringLiteral("columns"))},
                               {"totals", m_result.value(QStringLiteral("totals"))}}};
    for (const QJsonValue& v : m_result.value(QStringLiteral("sections")).toArray())
        out.append(v);
    return out;
}

// An index outside the list gives an empty object, which callers read as a section without
// columns, rows or totals; that is also the case before the first report.
QJsonObject RobOperationalPage::currentSection() const
{
    const QJsonArray all = sections();
    return m_sectionIndex >= 0 && m_sectionIndex < all.size() ? all[m_sectionIndex].toObject() : QJsonObject();
}

// The main section built in sections() carries no "kind", so this view can arise only from a
// section the server has marked as "products".
bool RobOperationalPage::productView() const
{
    return m_report == u"PRO1" && currentSection().value(QStringLiteral("kind")).toString() == u"products";
}

// Finds the material groups that belong to the product in the selected row by comparing codes. If
// the selected product is P1 and group A lists P1 and P2 while group B lists P3, the result is A
// alone.
QJsonArray RobOperationalPage::selectedMaterialGroups() const
{
    const QJsonArray rows = currentSection().value(QStringLiteral("rows")).toArray();
    if (!productView() || rows.isEmpty())
        return {};
    const QString code = rows[std::clamp(m_rowIndex, 0, int(rows.size()) - 1)].toObject().value(QStringLiteral("sifra")).toVariant().toString();
    QJsonArray out;
    for (const QJsonValue& s : sections()) {
        if (s.toObject().value(QStringLiteral("kind")).toString() != u"products")
            continue;
        for (const QJsonValue& g : s.toObject().value(QStringLiteral("material_groups")).toArray())
            for (const QJsonValue& product : g.toObject().value(QStringLiteral("products")).toArray())
                if (product.toObject().value(QStringLiteral("sifra")).toVariant().toString() == code) {
                    // The group is taken whole, and the break keeps it from being added twice when
                    // it lists the same product more than once.
                    out.append(g);
                    break;
                }
    }
    return out;
}

// Opens the tick list for one of the two warehouse sets. The reference is used for the first
// ticks; the handler looks the set up again, as the local reference is gone when a box is clicked.
void RobOperationalPage::selectWarehouses(bool products)
{
    if (m_busy)
        return;
    QStringList& chosen = products ? m_productMags : m_rawMags;
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    for (const QJsonValue& v : std::as_const(m_warehouses)) {
        const QString code = v.toObject().value(QStringLiteral("sifra")).toVariant().toString();
        auto* box = new QCheckBox(code + QStringLiteral(" — ") + v.toObject().value(QStringLiteral("naziv")).toVariant().toString(), list);
        // Set before the signal is connected, so preparing the list does not run the handler and
        // reorder the set.
        box->setChecked(chosen.contains(code));
        // A tick counts at once, on the button too: the choice has no cancel.
        connect(box, &QCheckBox::toggled, this, [this, products, code](bool on) {
            QStringList& set = products ? m_productMags : m_rawMags;
            // Removing first keeps a code from standing in the set twice. A box ticked again puts
            // its code at the end, so the order of the set follows the clicks, not the list.
            set.removeAll(code);
            if (on)
                set.append(code);
            redraw();
        });
        rows->addWidget(box);
    }
    rows->addStretch(1);
    robShowTickList(this, QStringLiteral("robWarehouseChoice"),
                    products ? QStringLiteral("Magacini gotovih proizvoda") : QStringLiteral("Magacini sirovina"), list, QSize(540, 420));
}

void RobOperationalPage::askForReport()
{
    // Goes through the button rather than calling showReport(), so Enter obeys the same rule as
    // the mouse: while a request runs, or on a detail page, the button is disabled and nothing
    // happens.
    if (m_show && m_show->isEnabled())
        m_show->click();
}

// A drop-down or a check box of the parameters: Enter there asks for the report as in a typed
// parameter (Space still ticks a box, the arrows still choose).
void RobOperationalPage::askOnEnter(QWidget* control)
{
    // The set tells eventFilter() which objects want this treatment, because the same filter also
    // watches the panel for its size.
    m_asksOnEnter.insert(control);
    control->installEventFilter(this);
}

bool RobOperationalPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_asksOnEnter.contains(watched)) {
        // The cast is valid because the event type was tested first. Enter on the number pad
        // arrives as Key_Enter with its own keypad modifier, which is deliberately absent from the
        // excluded ones, so it works like Return.
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier))) {
            // Holding the key down sends repeated presses; they are swallowed without asking
            // again. Returning true keeps the control from reacting to Enter itself.
            if (!key->isAutoRepeat())
                askForReport();
            return true;
        }
    }
    if (watched == m_panel && event->type() == QEvent::Resize) {
        // The widths come first because fitPanel() measures how high the wrapped lines are, and
        // that depends on them. The event is still passed on afterwards, so the panel handles its
        // own resize.
        sizeSearchForm(m_panel->width());
        fitPanel();
    }
    return QWidget::eventFilter(watched, event);
}

void RobOperationalPage::sizeSearchForm(int width)
{
    // Four to a line and three to a line on a wide panel; two and one on a narrow one.
    const int w = std::max(0, width - 24);
    const bool wide = w >= 680;
    for (QWidget* box : std::as_const(m_searchWide))
        box->setFixedWidth(wide ? (w - 30) / 4 : (w - 10) / 2);
    for (QWidget* box : std::as_const(m_searchNarrow))
        box->setFixedWidth(wide ? (w - 20) / 3 : w);
}

// Opens the code list for a work order or an article and writes the picked code back. The key is
// taken by value because a coroutine goes on after its caller has returned, when a reference could
// point to nothing.
QCoro::Task<void> RobOperationalPage::pick(QString key)
{
    if (m_busy)
        co_return;
    QPointer<RobOperationalPage> self(this);
    QPointer<QLineEdit> edit = m_inputs.value(key);
    // Holding the page busy while the list is open blocks a report and a second list; redraw()
    // disables the code fields for that time.
    m_busy = true;
    m_message->clear();
    redraw();
    try {
        ZuvSifarnikOpenOptions options;
        options.initialCode = edit->text();
        QCoro::Task<std::optional<QVariantMap>> opening = ZuvSifarnik::open(
            this, SifarnikRepository(m_session), key == u"work_order" ? QStringLiteral("s_rn") : QStringLiteral("s_roba"), options);
        // No row means nothing was picked; the field then keeps its text.
        const std::optional<QVariantMap> row = co_await std::move(opening);
        if (!self)
            co_return;
        // Through the field, so that the code counts as checked.
        if (ZuvCodeListField* field = m_codeFields.value(key); row && field)
            field->setText(ZuvSifarnik::rowCode(*row).trimmed());
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_message->setText(QStringLiteral("Exception: ") + robFailureMessage(e));
    }
    // The field was disabled while the list was open, and a disabled widget cannot take the focus,
    // so redraw() must enable it before the focus is set.
    m_busy = false;
    redraw();
    // The keys are back in the field the list was opened from.
    if (edit && edit->isVisible())
        edit->setFocus();
}

// Rebuilds the area under the table with the materials of the selected product. Called from
// redraw() and, when just the selected row changes, from the table's own callback, which spares a
// rebuild of the whole page.
void RobOperationalPage::redrawMaterials()
{
    const bool shown = productView();
    m_materials->setVisible(shown);
    if (!shown)
        return;
    auto* body = new QWidget(m_materials);
    auto* layout = new QVBoxLayout(body);
    const QJsonArray rows = currentSection().value(QStringLiteral("rows")).toArray();
    QString caption = QStringLiteral("Repromaterijal");
    if (!rows.isEmpty()) {
        const QJsonObject product = rows[std::clamp(m_rowIndex, 0, int(rows.size()) - 1)].toObject();
        caption += QStringLiteral(" — ") + product.value(QStringLiteral("sifra")).toVariant().toString() + QStringLiteral(", ")
                   + product.value(QStringLiteral("naziv")).toVariant().toString();
    }
    auto* title = new QLabel(caption, body);
    title->setObjectName(QStringLiteral("robMaterialsCaption"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    const QJsonArray groups = selectedMaterialGroups();
    if (groups.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Nema povezanog utroška repromaterijala."), body);
        none->setAlignment(Qt::AlignCenter);
        layout->addWidget(none);
    }
    // The columns are those of the main section, not of the products section on screen, because
    // the groups contain material rows.
    const QJsonArray columns = m_result.value(QStringLiteral("columns")).toArray();
    const QJsonObject names = m_result.value(QStringLiteral("work_order_names")).toObject();
    for (const QJsonValue& v : groups) {
        const QJsonObject g = v.toObject();
        layout->addWidget(new QLabel(robMaterialGroupLine(g), body));
        const QJsonArray groupRows = g.value(QStringLiteral("rows")).toArray();
        // A group without rows still shows its work-order line, so the user can see that the order
        // is linked to the product but has no recorded use.
        if (groupRows.isEmpty()) {
            layout->addWidget(new QLabel(QStringLiteral("Nema evidentiranog utroška repromaterijala."), body));
            continue;
        }
        auto* grid = new ZuvTable(body);
        grid->setObjectName(QStringLiteral("robMaterialGroup"));
        grid->setFixedHeight(220);
        ZuvTableConfig config;
        for (const QJsonValue& c : columns) {
            ZuvTableColumn col;
            col.key = c.toObject().value(QStringLiteral("key")).toString();
            col.title = c.toObject().value(QStringLiteral("title")).toString();
            col.width = col.key == u"naziv" ? 380 : 120;
            // A figure's heading, cells and total all stand at the right.
            col.numeric = c.toObject().value(QStringLiteral("numeric")).toBool();
            if (col.numeric)
                col.align = Qt::AlignRight | Qt::AlignVCenter;
            config.columns << col;
        }
        config.wholeRows = true;
        QList<ZuvTableRow> cells;
        // Cells are stored under the column key and formatted by the same function as the main
        // table, so a quantity has three places in both.
        for (const QJsonValue& r : groupRows) {
            ZuvTableRow row;
            for (const QJsonValue& c : columns) {
                const QString key = c.toObject().value(QStringLiteral("key")).toString();
                row.insert(key, robOperationalCell(m_report, c.toObject(), r.toObject().value(key), names));
            }
            cells << row;
        }
        ZuvTableParams params;
        params.editable = false;
        params.showFooter = true;
        // One text per column in column order, because the footer is matched by position. A column
        // without a total gives an empty text.
        QStringList footer;
        for (const QJsonValue& c : columns)
            footer << robOperationalCell(m_report, c.toObject(), g.value(QStringLiteral("totals")).toObject().value(c.toObject().value(QStringLiteral("key")).toString()),
                                         names);
        params.footerTexts = footer;
        grid->build(std::move(cells), std::move(config), std::move(params));
        layout->addWidget(grid);
    }
    layout->addStretch(1);
    // Done after the layout is filled. QScrollArea deletes the widget it had before, so the old
    // labels and tables go with it and no pointer to them may be kept between calls.
    m_materials->setWidget(body);
}

// Asks for the contents of one found document and shows them in a dialog. It does nothing during
// another request, on a detail page or outside the searches. The row is passed by value, since it
// is read again after the wait.
QCoro::Task<void> RobOperationalPage::openDocument(QJsonObject row)
{
    if (m_busy || detailPage() || !searchPage())
        co_return;
    QPointer<RobOperationalPage> self(this);
    m_message->clear();
    // A payment row has no goods items to show, so it is explained in the message and no request
    // is sent.
    if (row.value(QStringLiteral("payment")) == QJsonValue(true)) {
        m_message->setText(QStringLiteral("Uplata avansa je finansijsko knjiženje, bez robnih stavki."));
        redraw();
        co_return;
    }
    // Starts from the parameters that produced the list on screen. Fields edited since then must
    // not influence which document is read.
    QJsonObject body = m_resultParameters;
    body.insert(QStringLiteral("firm_id"), m_session.firmId());
    body.insert(QStringLiteral("pos_god"), m_session.displayPosGod());
    const QStringList keys = m_report == u"FIN_SEARCH" ? QStringList{"order_type", "order_number"} : QStringList{"vrsta", "sifoj", "broj"};
    // The row's values replace search parameters of the same name: "vrsta" now means the kind of
    // this document, not the filter. A value missing from the row is undefined, and inserting that
    // removes the key, so the filter's old value is not sent in its place.
    for (const QString& key : keys)
        body.insert(key, row.value(key));
    m_busy = true;
    redraw();
    try {
        QCoro::Task<server::HttpResponse> sending = zuvAwaited(post(QStringLiteral("/sadrzaj"), body));
        const server::HttpResponse reply = co_await std::move(sending);
        if (!self)
            co_return;
        const QJsonObject data = robOperationalReply(reply.status, reply.body);
        // The status alone is tested here; unlike in showReport(), "ok" is not looked at.
        if (reply.status > 399)
            throw AppError(detailOr(data, QStringLiteral("Greška pregleda dokumenta.")));
        // The request is over, so the page is released before the dialog opens and not after it
        // closes. That is why the successful path returns on its own and skips the last two lines.
        m_busy = false;
        redraw();
        const QString caption = row.contains(QStringLiteral("document")) ? row.value(QStringLiteral("document")).toString()
                                                                          : row.value(QStringLiteral("nalog")).toVariant().toString();
        // The contents on a page of their own over this one; Esc or a click beside closes them.
        const RobOperationalDetail detail{data, m_resultParameters, QStringLiteral("Sadržaj dokumenta: ") + caption};
        QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [&](ZuvDialogSurface* parent) -> QWidget* {
            auto* box = new RobDocumentBox(parent);
            auto* layout = new QVBoxLayout(box);
            // The inner page gets the same report code, so its cells are formatted by the same
            // rules, and the non-empty detail keeps it from loading start lists or opening further
            // documents.
            auto* contents = new RobOperationalPage(m_session, m_report, detail, box);
            layout->addWidget(contents);
            return box;
        });
        QCoro::Task<QVariant> closing = zuvDialogResult(surface);
        // Waits until the dialog is closed. The page can be gone by then, so it is tested once
        // more before the table gets the focus back.
        co_await std::move(closing);
        if (self)
            m_focus->requestFocus();
        co_return;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_message->setText(QStringLiteral("Exception: ") + robFailureMessage(e));
    }
    m_busy = false;
    redraw();
}

// Brings all widgets into line with the members. It sends nothing and can be called after any
// change of state; the table is rebuilt completely each time, and the selected row survives
// because it is kept in m_rowIndex.
void RobOperationalPage::redraw()
{
    m_show->setEnabled(!m_busy && !detailPage());
    m_cancel->setVisible(m_busy);
    m_open->setEnabled(!m_busy && !m_result.value(QStringLiteral("rows")).toArray().isEmpty());
    for (QComboBox* box : {m_warehouse1, m_warehouse2, m_account1, m_account2, m_kind, m_orderKind, m_center})
        box->setEnabled(!m_busy);
    for (ZuvCodeListField* field : std::as_const(m_codeFields))
        field->setFieldEnabled(!m_busy);
    refreshSelectors();
    m_paramsButton->setEnabled(!detailPage());
    m_panelArea->setVisible(m_showParameters && !detailPage());
    m_progress->setRunning(m_busy);
    const bool ledger = m_report == u"ZLIST" || m_report == u"SKART";
    // m_orgUnits is known after load(), so these two boxes may appear a moment after the page
    // does.
    if (ledger) {
        m_warehouseCodes->parentWidget()->setVisible(m_orgUnits);
        m_center->parentWidget()->setVisible(m_orgUnits && m_report == u"ZLIST");
    }
    // Skipped on a detail page, where showDetailAsItCame() has hidden these controls for good.
    if (m_filters && !detailPage()) {
        const bool search = m_report == u"ROB_SEARCH";
        m_filters->setText(search ? (m_showFilters ? QStringLiteral("Sakrij ostalo") : QStringLiteral("Ostalo"))
                                  : (m_showFilters ? QStringLiteral("Sakrij dodatne filtere") : QStringLiteral("Dodatni filteri")));
        m_filters->setIcon(zuvIcon(m_showFilters ? ZuvIcon::ExpandLess : ZuvIcon::ExpandMore));
        if (m_report == u"FIN_SEARCH") {
            for (QWidget* choice : {static_cast<QWidget*>(m_accountCodes), static_cast<QWidget*>(m_partner), static_cast<QWidget*>(m_orderKind)})
                choice->parentWidget()->setVisible(m_showFilters);
        } else {
            QStringList keys{"obj", "sif1", "sif2", "sif3", "brdok2"};
            if (m_report == u"SKART")
                keys << "brdok" << "description";
            // The goods search replaces the ledger's keys instead of adding to them; its other two
            // filters are handled separately below.
            if (search)
                keys = {"brdok"};
            m_orderKind->parentWidget()->setVisible(m_showFilters);
            for (const QString& key : keys)
                m_inputBoxes.value(key)->setVisible(m_showFilters);
            if (search) {
                m_byOrderDate->setVisible(m_showFilters);
                // Three conditions together: the filters are open, the kind is "F" and a partner
                // is chosen. Changing the kind or the partner calls redraw(), so the field comes
                // and goes with them. Hidden or not, its text is part of the request.
                m_inputs.value(QStringLiteral("advance_account"))
                    ->parentWidget()
                    ->setVisible(m_showFilters && m_kind->currentData().toString() == u"F" && !m_partnerCode.isEmpty());
            }
        }
    }
    m_message->setVisible(!m_message->text().isEmpty());
    // The form's name to the right and the book's line in the middle, both bold, a gap after the
    // first and before the last.
    const QStringList lines = heading();
    QString html;
    if (!lines.isEmpty()) {
        // The label shows rich text, so names are escaped; a firm called "A & B <C>" would
        // otherwise be read as markup. Of the five KEP lines the first goes right, the second gets
        // the gap, the third and fourth are plain and the last is centred.
        html = QStringLiteral("<div align=\"right\"><b>") + lines.first().toHtmlEscaped() + QStringLiteral("</b></div>");
        for (qsizetype i = 1; i + 1 < lines.size(); ++i)
            html += (i == 1 ? QStringLiteral("<div style=\"margin-top:12px\">") : QStringLiteral("<div>")) + lines[i].toHtmlEscaped()
                    + QStringLiteral("</div>");
        html += QStringLiteral("<div align=\"center\" style=\"margin-top:12px\"><b>") + lines.last().toHtmlEscaped() + QStringLiteral("</b></div>");
    }
    m_heading->setTextFormat(Qt::RichText);
    m_heading->setText(html);
    m_heading->setVisible(!html.isEmpty());
    // The caption shows how many warehouses are ticked, so it is renewed here after each tick and
    // after load() has filled the sets.
    if (m_rawButton)
        m_rawButton->setText(QStringLiteral("Magacini sirovina (") + QString::number(m_rawMags.size()) + u')');
    if (m_productButton)
        m_productButton->setText(QStringLiteral("Magacini GP (") + QString::number(m_productMags.size()) + u')');
    for (QPushButton* b : {m_rawButton, m_productButton})
        if (b)
            b->setEnabled(!m_busy);
    const QJsonArray allSections = sections();
    m_sectionChooser->setVisible(allSections.size() >= 2);
    {
        // Refilling the box changes its current index several times; the blocker keeps these
        // changes from its listeners until the chosen section is set again. The inner braces end
        // the blocking right after that.
        const QSignalBlocker quiet(m_sectionChooser);
        m_sectionChooser->clear();
        for (const QJsonValue& v : allSections)
            m_sectionChooser->addItem(v.toObject().value(QStringLiteral("title")).toString());
        m_sectionChooser->setCurrentIndex(m_sectionIndex);
    }
    const QJsonObject section = currentSection();
    const QJsonObject names = m_result.value(QStringLiteral("work_order_names")).toObject();
    const QJsonArray columns = section.value(QStringLiteral("columns")).toArray();
    QStringList keys;
    for (const QJsonValue& v : columns)
        keys << v.toObject().value(QStringLiteral("key")).toString();
    const QList<int> widths = robOperationalColumnWidths(m_report, keys);
    ZuvTableConfig config;
    for (const QJsonValue& v : columns) {
        const QJsonObject c = v.toObject();
        ZuvTableColumn col;
        col.key = c.value(QStringLiteral("key")).toString();
        col.title = c.value(QStringLiteral("title")).toString();
        // The column is not yet appended, so the present size of the list is its own index. The
        // 140 would serve for a position without a width.
        col.width = widths.value(config.columns.size(), 140);
        col.numeric = c.value(QStringLiteral("numeric")).toBool();
        if (col.numeric)
            col.align = Qt::AlignRight | Qt::AlignVCenter;
        config.columns << col;
    }
    config.rowActions = {};
    config.wholeRows = true;
    // Letters typed over the rows find a name where the section has one, else its first column.
    config.searchKey = keys.contains(QStringLiteral("naziv")) ? QStringLiteral("naziv") : keys.value(0);
    QList<ZuvTableRow> rows;
    for (const QJsonValue& v : section.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject r = v.toObject();
        ZuvTableRow row;
        for (const QJsonValue& c : columns) {
            const QJsonObject col = c.toObject();
            const QString key = col.value(QStringLiteral("key")).toString();
            QString text = robOperationalCell(m_report, col, r.value(key), names);
            // A second description is put on a line of its own in the same cell, so it needs no
            // column.
            if (key == u"opis" && !r.value(QStringLiteral("opis2")).toString().isEmpty())
                text += u'\n' + r.value(QStringLiteral("opis2")).toString();
            row.insert(key, text);
        }
        rows << row;
    }
    ZuvTableParams params;
    params.editable = false;
    params.focusNode = m_focus;
    params.selectedIndex = m_rowIndex;
    // The index is stored before the materials are rebuilt, because they read m_rowIndex. redraw()
    // is not called, as it would rebuild the very table that is reporting the change; a notice
    // that repeats the same row does nothing more.
    params.onSelectionChanged = [this](int index) {
        const bool moved = index != m_rowIndex;
        m_rowIndex = index;
        // The materials follow the selected product.
        if (moved && productView())
            redrawMaterials();
    };
    if (searchPage() && !detailPage())
        params.onActivate = [this](int index) {
            // openSelected() reads the member, so the activated row has to be stored first.
            m_rowIndex = index;
            openSelected();
        };
    const QJsonObject totals = section.value(QStringLiteral("totals")).toObject();
    // The total line stays when nothing was found: it reads as the empty result's totals.
    params.showFooter = true;
    // The first column carries the word for the total instead of a figure, so a total the server
    // sends for that column is not shown. The others are formatted like their cells.
    QStringList footer;
    for (const QJsonValue& c : columns) {
        const QJsonObject col = c.toObject();
        const QString key = col.value(QStringLiteral("key")).toString();
        footer << (footer.isEmpty() ? QStringLiteral("UKUPNO") : robOperationalCell(m_report, col, totals.value(key), names));
    }
    params.footerTexts = footer;
    m_table->build(std::move(rows), std::move(config), std::move(params));
    redrawMaterials();
    // Outputs need a finished result. After a failed request the earlier result is still there and
    // can be printed or exported again.
    m_outputs->setAvailable(!m_busy && !m_result.isEmpty());
    // Comes last, since the filters shown or hidden above change the height the panel needs.
    fitPanel();
}

// The panel's limit is a share of the page's height, so it has to be worked out again when the
// page changes size, even if the panel's width stays the same.
void RobOperationalPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitPanel();
}

void RobOperationalPage::fitPanel()
{
    if (!m_panelArea)
        return;
    // The panel gets the height its lines need but at most 45 percent of the page, so the result
    // keeps the larger part. On a page 1000 high the limit is 450: lines needing 300 get 300,
    // lines needing 600 get 450 and the rest is reached by scrolling.
    const int cap = int(height() * 0.45);
    // Before the first layout the viewport may have no width yet; the page's own width then stands
    // in for it.
    const int inner = m_panelArea->viewport()->width() > 0 ? m_panelArea->viewport()->width() : width();
    QLayout* lines = m_panel->layout();
    // The flows wrap, so their height depends on the width and the plain size hint would not tell
    // it.
    const int wanted = lines->hasHeightForWidth() ? lines->totalHeightForWidth(inner) : lines->totalSizeHint().height();
    m_panelArea->setFixedHeight(std::max(0, std::min(wanted, cap)));
}

namespace {

// The value is of no interest; initialising it runs the lambda once when the program starts, which
// enters the pages in the navigation registry under their names. Each builder makes a new page
// owned by the given parent. A new report code needs an entry here to be reached by navigation.
const bool kRegistered = [] {
    ZuvNavigationRegistry::setBuilder(QStringLiteral("rob.kepu"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new RobOperationalPage(robSessionOf(s), QStringLiteral("KEP"), parent);
    });
    ZuvNavigationRegistry::setBuilder(QStringLiteral("fin.zlist"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new RobOperationalPage(robSessionOf(s), QStringLiteral("ZLIST"), parent);
    });
    ZuvNavigationRegistry::setBuilder(QStringLiteral("rob.search_documents"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new RobOperationalPage(robSessionOf(s), QStringLiteral("ROB_SEARCH"), parent);
    });
    for (const auto& [key, code] : {std::pair{"1", "PRO1"}, {"2", "PRO2"}, {"3", "PRO3"}, {"4", "PRO4"}, {"5", "PRO5"}, {"6", "PRO6"},
                                    {"series", "SERIES"}, {"7", "PRO7"}}) {
        // Copied into a string that the builder keeps by value, because the loop's variables are
        // gone when the page is opened. The pair "1", "PRO1" becomes the entry "rob.production.1".
        const QString report = QString::fromLatin1(code);
        ZuvNavigationRegistry::setBuilder(QStringLiteral("rob.production.") + QString::fromLatin1(key),
                                          [report](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
                                              return new RobOperationalPage(robSessionOf(s), report, parent);
                                          });
    }
    ZuvNavigationRegistry::setBuilder(QStringLiteral("fin.pvd"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new RobOperationalPage(robSessionOf(s), QStringLiteral("FIN_SEARCH"), parent);
    });
    ZuvNavigationRegistry::setBuilder(QStringLiteral("fin.skart"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new RobOperationalPage(robSessionOf(s), QStringLiteral("SKART"), parent);
    });
    return true;
}();

} // namespace

} // namespace zuv
