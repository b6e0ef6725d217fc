/*
 * Shows the open item statements (IOS) of the partners from one calculation, first as a list to
 * mark and then, for one partner, as its items. Parameters are asked for once the page is first
 * shown; the confirmed ones go to the calculation, whose JSON reply feeds the table, the totals,
 * the PDF, the Excel file and the archive dialog. Handlers change the members for the reply, the
 * marks, the open partner, the form and the busy flag, then call rebuild(), which draws the
 * widgets from them. Dialogs and long work run as coroutines that hold a shared alive flag and
 * test it after waiting, since the page may be gone by then.
 */
#include "finance/ios/fin_ios_page.h"

#include "finance/ios/fin_generic_report_page.h"
#include "finance/ios/fin_ios_archive.h"
#include "finance/report_output/fin_partner_report_excel.h"
#include "finance/reports/fin_report_pages.h"
#include "ui/widgets/zuv_drop_down_button.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_check_cell.h"
#include "platform/app_error.h"
#include "platform/zuv_async.h"
#include "platform/zuv_awaited.h"
#include "platform/zuv_date_display.h"
#include "reports/screens/zuv_report_presentation.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_menu_size.h"

#include <QComboBox>
#include <qcoro/qcorosignal.h>
#include <QDate>
#include <QApplication>
#include <QHBoxLayout>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The height of an entry of the preview's menu of forms.
constexpr int kFormItemHeight = 48;

// The object name lets a button be found or styled by name. Auto default makes Enter press the
// focused button, which a push button outside a QDialog does not do unless told.
QPushButton* makeButton(const QString& text, QWidget* parent, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1StringView(name));
    b->setAutoDefault(true);
    return b;
}

// A fee as typed in the form: a comma or a point before the decimals; anything else is no fee.
ZuvDecimal typedAmount(const QString& text)
{
    // The text is copied because replace() changes the string it is called on. "350,50" reaches
    // iosAmount as "350.50".
    return iosAmount(QString(text).replace(u',', u'.'));
}

// The archive dialog closes by its own buttons and Esc, which wait while it works; a press beside
// it does not close it.
ZuvDialogOptions archiveOptions()
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    return options;
}

// A fee as the form shows it: a point before the decimals, at least one of them (0 is 0.0).
QString plainNumber(const ZuvDecimal& value)
{
    QString text = value.toString();
    // A whole number must leave here: the loop below would take the zero off "350" and make it 35.
    if (!text.contains(u'.'))
        return text + QStringLiteral(".0");
    // Drops trailing zeros but keeps one decimal: "12.50" becomes "12.5", "350.00" stops at
    // "350.0", and "12.05" stays as it is.
    while (text.endsWith(u'0') && !text.endsWith(QStringLiteral(".0")))
        text.chop(1);
    return text;
}

} // namespace

// Builds the widgets once; later changes go through rebuild(). m_api is made from the member
// m_session, because the parameter has been moved from by then.
FinIosPage::FinIosPage(AppSession session, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_api(m_session)
    , m_alive(std::make_shared<bool>(true))
{
    setObjectName(QStringLiteral("finIosPage"));
    setWindowTitle(QStringLiteral("Izvodi otvorenih stavki"));
    m_data.proposalText = iosDefaultProposalText();
    // The issue date is kept as text in this form, and the same text fills the date field of
    // documentOptions() and goes into the documents.
    m_data.issueDate = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    // The page's body; the report presentation around it gives the table or PDF choice, the
    // title and period line and the footer.
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("iosContent"));
    auto* column = new QVBoxLayout(content);
    auto* bar = new QHBoxLayout;
    auto* back = new QToolButton(this);
    back->setObjectName(QStringLiteral("iosBack"));
    zuvSetIconOnly(back, ZuvIcon::Back, QStringLiteral("Nazad"));
    // One button for two levels: from a partner's items it returns to the list, and from the list
    // it closes the page.
    connect(back, &QToolButton::clicked, this, [this] {
        if (m_open.isEmpty())
            zuvClosePage(this);
        else
            backToList();
    });
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_parametersButton = makeButton(QStringLiteral("Parametri"), this, "iosParametri");
    connect(m_parametersButton, &QPushButton::clicked, this, [this] { editParameters(); });
    bar->addWidget(back);
    bar->addWidget(m_title, 1);
    bar->addWidget(m_parametersButton);
    column->addLayout(bar);

    // The tool line wraps, 10 apart.
    ZuvFlowLayout* tools = ZuvFlowLayout::inNewBox(this, 10);
    tools->parentWidget()->setObjectName(QStringLiteral("iosTools"));
    m_markEmail = makeButton(QStringLiteral("Markiraj sa emailom"), this, "iosMarkEmail");
    connect(m_markEmail, &QPushButton::clicked, this, [this] { markWithEmail(); });
    m_formBox = new QComboBox(this);
    m_formBox->setObjectName(QStringLiteral("iosFormBox"));
    m_formBox->setMaximumWidth(400);
    // One line per form, cut with an ellipsis where the box ends.
    m_formBox->view()->setTextElideMode(Qt::ElideRight);
    for (const auto& [id, label] : iosFormLabels())
        m_formBox->addItem(label, id);
    m_formBox->setCurrentIndex(m_formBox->findData(m_form));
    // activated comes only from a choice by the user, so the setCurrentIndex() inside setForm()
    // does not call setForm() again.
    connect(m_formBox, &QComboBox::activated, this, [this](int i) { setForm(m_formBox->itemData(i).toString()); });
    m_options = makeButton(QStringLiteral("Podaci obrasca"), this, "iosOptions");
    connect(m_options, &QPushButton::clicked, this, [this] { documentOptions(); });
    m_previewButton = makeButton(QStringLiteral("Pregled / štampa"), this, "iosPreview");
    auto* formsMenu = new QMenu(m_previewButton);
    // The id is captured as a new variable because a structured binding cannot be captured by name
    // in every C++ standard that has them. The chosen form travels with the action, which also
    // makes it the page's current form.
    for (const auto& [id, label] : iosFormLabels())
        connect(formsMenu->addAction(label), &QAction::triggered, this, [this, id = id] { action(QStringLiteral("preview"), id); });
    // The eight forms, 48 high each, all in sight.
    formsMenu->setObjectName(QStringLiteral("iosFormsMenu"));
    // 8 * 48 + 16 gives 400. The 8 is written out rather than taken from iosFormLabels(), so a
    // form added there needs a change here to stay in sight.
    zuvSizeMenu(formsMenu, 8 * kFormItemHeight + 16, kFormItemHeight);
    connect(m_previewButton, &QPushButton::clicked, this, [this, formsMenu] {
        // With nobody marked the menu would lead nowhere, so action() is called at once, just for
        // the message it puts on the error line.
        if (targets().isEmpty()) {
            action(QStringLiteral("preview"));
            return;
        }
        formsMenu->popup(m_previewButton->mapToGlobal(QPoint(0, m_previewButton->height())));
    });
    m_emailButton = makeButton(QStringLiteral("Email / eForma"), this, "iosEmail");
    connect(m_emailButton, &QPushButton::clicked, this, [this] { action(QStringLiteral("email")); });
    // In the desktop's report frame the frame's own PDF view takes the place of "Pregled / štampa".
    auto* preview = new ZuvReportDirectOutputAction(m_previewButton, this);
    for (QWidget* w : std::initializer_list<QWidget*>{m_markEmail, m_formBox, m_options, preview, m_emailButton})
        tools->addWidget(w);
    column->addWidget(tools->parentWidget());
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("iosCaption"));
    column->addWidget(m_caption);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setObjectName(QStringLiteral("iosBusy"));
    column->addWidget(m_progress);
    m_errorLine = new QLabel(this);
    m_errorLine->setObjectName(QStringLiteral("iosError"));
    m_errorLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorLine->setWordWrap(true);
    m_errorLine->setStyleSheet(QStringLiteral("color: #b00020"));
    column->addWidget(m_errorLine);
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("iosTable"));
    // The heading of "Izbor": none, some or all listed partners marked; a press marks all or none.
    const ZuvTableCheckHeading markHeading = zuvTableCheckHeading(m_table, QStringLiteral("Izbor"), QStringLiteral("Markiraj / demarkiraj sve"));
    m_markHeading = markHeading.heading;
    m_markHeading->setObjectName(QStringLiteral("iosMarkHeading"));
    m_markAll = markHeading.box;
    m_markAll->setObjectName(QStringLiteral("iosMarkAll"));
    // clicked is not emitted by setCheckState(), so buildTable() can refresh the box from the
    // marks without changing them in turn.
    connect(m_markAll, &QCheckBox::clicked, this, [this] { toggleAllMarks(); });
    column->addWidget(m_table, 1);
    m_export = new QToolButton(this);
    m_export->setObjectName(QStringLiteral("iosExport"));
    m_export->setText(QStringLiteral("Izvezi"));
    auto* exportMenu = new QMenu(m_export);
    connect(exportMenu->addAction(QStringLiteral("Excel")), &QAction::triggered, this,
            [this] { action(QStringLiteral("export"), std::nullopt, FinReportFileFormat::Excel); });
    connect(exportMenu->addAction(QStringLiteral("PDF")), &QAction::triggered, this,
            [this] { action(QStringLiteral("export"), std::nullopt, FinReportFileFormat::Pdf); });
    zuvMakeDropDownButton(m_export, exportMenu);
    // The inputs are taken here while there is still no reply or parameters; rebuild() hands over
    // new ones after each change.
    m_presentation = new ZuvReportPresentation(presentationInputs(), content, m_export, this);
    // Where the frame's PDF view stands in for "Pregled / štampa", the tool line keeps no room for it.
    preview->setVisible(!ZuvReportResultScope::desktopOutput(preview));
    connect(m_presentation, &ZuvReportPresentation::closeRequested, this, [this] { zuvClosePage(this); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_presentation);
    // Must come last: it sets texts and states on nearly all the widgets made above.
    rebuild();
}

// Waiting coroutines own a copy of the shared pointer, so the flag outlives the page. Cleared
// here, it tells them to return without touching a member.
FinIosPage::~FinIosPage()
{
    *m_alive = false;
}

// Runs the opening step once. A page that is hidden and shown again keeps its statement and does
// not ask for parameters a second time.
void FinIosPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    // Set before the timer is started, so another show event arriving in between cannot queue a
    // second dialog.
    m_started = true;
    // After the first frame: the parameters, then the calculation.
    QTimer::singleShot(0, this, [this] { editParameters(); });
}

// Looks first at the partner's entry in partner_info, and without an address there at its row in
// the partner list. The first row with the code decides; an unknown code counts as having no
// address.
bool FinIosPage::hasEmail(const QString& code) const
{
    const QJsonObject info = m_reply.value(QStringLiteral("partner_info")).toObject().value(code).toObject();
    if (iosHasEmail(info.value(QStringLiteral("EMAIL"))))
        return true;
    for (const QJsonValue& v : m_reply.value(QStringLiteral("partners")).toArray())
        if (finJsonText(v.toObject().value(QStringLiteral("subanal"))) == code)
            return iosHasEmail(v.toObject().value(QStringLiteral("email")));
    return false;
}

// The rows of the current view in reply order: partners in the list, the open partner's items
// otherwise. An index in the table is an index in this list, so buildTable(), cellText() and
// rowKey() depend on it giving the same order.
QList<QJsonObject> FinIosPage::rows() const
{
    QList<QJsonObject> out;
    if (m_reply.isEmpty())
        return out;
    if (m_open.isEmpty()) {
        for (const QJsonValue& v : m_reply.value(QStringLiteral("partners")).toArray())
            out.append(v.toObject());
        return out;
    }
    for (const QJsonValue& v : m_reply.value(QStringLiteral("rows")).toArray())
        if (finJsonText(v.toObject().value(QStringLiteral("subanal"))) == m_open)
            out.append(v.toObject());
    return out;
}

// The codes an action works on. An open partner goes before the marks, which are kept and count
// again once the list is back. Marked codes come in the order they were marked.
QStringList FinIosPage::targets() const
{
    return m_open.isEmpty() ? m_marked : QStringList{m_open};
}

// Columns of the reply's data alone. The "Izbor" column of the list is not among them, which is
// why cellText() and buildTable() shift by one there.
QJsonArray FinIosPage::shownColumns() const
{
    return iosColumns(m_form == u"devize", false, m_open.isEmpty());
}

// The account is read from the reply and the period from the parameters. The number of marks is
// shown beside a partner's items too, since opening a partner does not clear them.
QString FinIosPage::caption() const
{
    if (m_reply.isEmpty())
        return {};
    return QStringLiteral("Konto: ") + finJsonText(m_reply.value(QStringLiteral("konto"))) + QStringLiteral("  Period: ") +
           zuvDateOnly(m_parameters.value(QStringLiteral("datum_od")).toVariant()) + QStringLiteral(" — ") +
           zuvDateOnly(m_parameters.value(QStringLiteral("datum_do")).toVariant()) + QStringLiteral("   Označeno: ") +
           QString::number(m_marked.size());
}

// Text of one cell, counted in table columns. A row at or past the end of rows() means the totals
// line, which is how the footer is filled.
QString FinIosPage::cellText(int row, int column) const
{
    const QList<QJsonObject> r = rows();
    const QJsonArray columns = shownColumns();
    const bool list = m_open.isEmpty();
    int c = column;
    if (list) {
        if (column == 0) {
            if (row >= r.size())
                return {};
            return m_marked.contains(finJsonText(r[row].value(QStringLiteral("subanal")))) ? QStringLiteral("Označen") : QStringLiteral("Nije označen");
        }
        // Steps over the mark column: table column 2 is columns[1] in the list, but columns[2] in
        // the item view, where nothing stands before the data.
        c = column - 1;
    }
    if (c < 0 || c >= columns.size())
        return {};
    const QJsonObject col = columns[c].toObject();
    const QString key = col.value(QStringLiteral("key")).toString();
    if (row >= r.size()) {
        // The totals: of the marked partners in the list, of every shown item in the item view.
        QList<QJsonObject> counted;
        for (const QJsonObject& o : r)
            if (!list || m_marked.contains(finJsonText(o.value(QStringLiteral("subanal")))))
                counted.append(o);
        // The first data column carries the label of the totals line, so a sum for that column
        // would not be seen.
        if (c == 0)
            return QStringLiteral("UKUPNO");
        if (!col.value(QStringLiteral("numeric")).toBool())
            return {};
        // The totals are worked out anew for each numeric footer cell, so they follow the marks as
        // soon as the table is rebuilt. With no partner marked they are the totals of an empty
        // list.
        return finGenericCell(col, iosTotals(counted).toJson().value(key));
    }
    // The name cell joins the partner's name with its POSTA from partner_info, so it does not go
    // through the general cell formatting.
    if (key == u"naziv") {
        const QJsonObject info = m_reply.value(QStringLiteral("partner_info")).toObject().value(finJsonText(r[row].value(QStringLiteral("subanal")))).toObject();
        return iosPartnerCaption(r[row].value(QStringLiteral("naziv")), info.value(QStringLiteral("POSTA")));
    }
    return finGenericCell(col, r[row].value(key));
}

// Brings the widgets in line with the members. Whoever changes the reply, marks, open partner,
// form, error or busy flag has to call it afterwards, or the page goes on showing the old state.
void FinIosPage::rebuild()
{
    m_title->setText(m_open.isEmpty() ? QStringLiteral("Izvodi otvorenih stavki (IOS)") : QStringLiteral("IOS — ") + m_open);
    buildTable();
    m_caption->setText(caption());
    m_caption->setVisible(!m_reply.isEmpty());
    m_progress->setRunning(m_busy);
    m_errorLine->setText(m_error);
    m_errorLine->setVisible(!m_error.isEmpty());
    const bool idle = !m_busy;
    m_parametersButton->setEnabled(idle);
    m_markEmail->setVisible(m_open.isEmpty());
    m_markEmail->setEnabled(idle);
    m_formBox->setEnabled(idle);
    m_options->setEnabled(idle);
    // Preview, email and export need a reply as well as an idle page, while the parameters stay
    // open to the user without one, since they are the way to get it.
    m_previewButton->setEnabled(idle && hasReply());
    m_emailButton->setEnabled(idle && hasReply());
    m_export->setEnabled(idle && hasReply());
    if (m_presentation)
        m_presentation->setInputs(presentationInputs());
}

// Makes the table's columns, rows, footer and key handlers from scratch. It also runs for a single
// changed mark, so it has to keep the selection and scroll position itself where the content is
// still the same.
void FinIosPage::buildTable()
{
    const bool list = m_open.isEmpty();
    const QList<QJsonObject> r = rows();
    const int count = m_reply.isEmpty() ? 0 : int(r.size());
    int markedRows = 0;
    for (const QJsonObject& o : r)
        markedRows += m_marked.contains(finJsonText(o.value(QStringLiteral("subanal")))) ? 1 : 0;
    // Of three partners, none marked leaves the box empty, three tick it, and one or two give the
    // partial state. An empty list counts as none marked, although zero marked would also equal
    // its zero rows.
    m_markAll->setCheckState(count == 0 || markedRows == 0 ? Qt::Unchecked : markedRows == count ? Qt::Checked : Qt::PartiallyChecked);
    m_markAll->setEnabled(!m_busy && count > 0);

    // The handlers stored in the table hold this guarded pointer and test it, so a late call after
    // the page is destroyed does nothing.
    QPointer<FinIosPage> self(this);
    ZuvTableConfig config;
    if (list) {
        ZuvTableColumn mark;
        mark.key = QStringLiteral("mark");
        mark.title = QStringLiteral("Izbor");
        mark.width = 65;
        mark.header = m_markHeading;
        // The busy flag is read whenever the cell asks, not when the column is made. The tick
        // itself comes from the "mark" value put into each row below.
        mark.cellPainter = zuvCheckBoxCell(
            m_table, [](const ZuvTableRow& row) { return row.value(QStringLiteral("mark")).toBool(); },
            [self](const ZuvTableRow&) { return self && !self->m_busy; });
        mark.onTap = [self](const ZuvTableRow& row) {
            const QString code = row.value(QStringLiteral("subanal")).toString();
            // After the grid has finished with the click: the change rebuilds it.
            QTimer::singleShot(0, self, [self, code] {
                if (self)
                    self->toggleMark(code);
            });
        };
        config.columns.append(mark);
    }
    const QJsonArray columns = shownColumns();
    // Distance between a table column and its place in shownColumns(): 1 in the list because of
    // the mark column, 0 among the items.
    const int first = list ? 1 : 0;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QJsonObject col = columns[i].toObject();
        ZuvTableColumn c;
        // Named by its place: the cells hold the texts as the page forms them.
        c.key = QStringLiteral("c%1").arg(i);
        c.title = col.value(QStringLiteral("title")).toString();
        c.width = col.value(QStringLiteral("key")).toString() == u"naziv" ? 260 : 145;
        if (col.value(QStringLiteral("numeric")).toBool())
            c.align = Qt::AlignRight | Qt::AlignVCenter;
        config.columns.append(c);
    }
    // Statements to read and mark: nothing is added, changed, inserted or deleted here.
    config.rowActions = {};
    config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    config.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    QList<ZuvTableRow> shown;
    shown.reserve(count);
    for (int row = 0; row < count; ++row) {
        const QString code = finJsonText(r[row].value(QStringLiteral("subanal")));
        // The code rides along in the row without a column of its own; the tap handler of "Izbor"
        // reads it to know which partner was pressed.
        ZuvTableRow out{{QStringLiteral("subanal"), code}};
        if (list)
            out.insert(QStringLiteral("mark"), m_marked.contains(code));
        for (qsizetype i = 0; i < columns.size(); ++i)
            out.insert(QStringLiteral("c%1").arg(i), cellText(row, int(i) + first));
        shown.append(out);
    }
    QStringList totals;
    // Row number count is one past the last, so cellText() answers with the totals. The loop runs
    // over the table's own columns, the mark column included, which gets an empty text and keeps
    // the footer aligned.
    for (int c = 0; c < config.columns.size(); ++c)
        totals << (m_reply.isEmpty() ? QString() : cellText(count, c));

    ZuvTableParams params;
    params.editable = false;
    // Another partner, form or reply is a table afresh: its first row, at the top and the left.
    const QString shape = m_open + u'\n' + m_form + u'\n' + QString::number(m_replyGeneration);
    // A changed mark alters none of the three parts, so the user keeps the selected row and the
    // scroll position while marking down a long list.
    const bool fresh = shape != m_tableShape;
    // Holds the selection inside the rows: 7 becomes 4 when five rows are left. For an empty table
    // count - 1 is -1, and std::clamp needs an upper bound that is not below the lower one, hence
    // the inner max.
    params.selectedIndex = fresh ? 0 : std::clamp(m_table->selectedIndex(), 0, std::max(count - 1, 0));
    params.showFooter = !m_reply.isEmpty();
    params.footerTexts = totals;
    // In the list Space turns the selected partner's mark and Enter opens its items; the item
    // view has neither.
    if (list) {
        params.onMark = [self](int index) {
            if (self)
                self->rowKey(index, false);
        };
        params.onActivate = [self](int index) {
            if (self)
                self->rowKey(index, true);
        };
    }
    params.onKey = [self](QKeyEvent* key) -> std::optional<bool> {
        // No value means the key was not dealt with here, which leaves the other keys to the
        // table.
        if (!self || key->key() != Qt::Key_Escape)
            return std::nullopt;
        // Esc goes back one level at a time. It may leave the items during work, but closes the
        // page just when idle; in the busy list it is taken and does nothing.
        if (!self->m_open.isEmpty())
            self->backToList();
        else if (!self->m_busy)
            zuvClosePage(self);
        return true;
    };
    m_table->build(shown, config, params);
    // Follows build(), because the first row to be selected and the scroll ranges belong to the
    // new content.
    if (fresh) {
        m_tableShape = shape;
        m_table->verticalScrollBar()->setValue(0);
        m_table->horizontalScrollBar()->setValue(0);
        if (count > 0)
            m_table->selectShownRow(0);
    }
}

ZuvReportPresentationInputs FinIosPage::presentationInputs()
{
    ZuvReportPresentationInputs inputs;
    inputs.reportSession = m_session;
    inputs.reportTitle = QStringLiteral("Izvodi otvorenih stavki");
    inputs.period = zuvReportPeriod(m_parameters.value(QStringLiteral("datum_od")).toVariant(), m_parameters.value(QStringLiteral("datum_do")).toVariant());
    // A number dressed as a pointer, to be compared and not followed. It grows with each new
    // reply, so marking or opening a partner leaves it the same.
    inputs.result = reinterpret_cast<const void*>(quintptr(m_replyGeneration));
    inputs.hasResult = hasReply();
    inputs.loading = m_busy;
    inputs.pdfInFooter = true;
    // Every partner of the statement in the list, the open partner alone in its items.
    inputs.buildPdf = [this]() -> QCoro::Task<QByteArray> {
        QStringList partners;
        // Read when the PDF is asked for, not when the inputs are set, so the view open at that
        // moment decides. The marks play no part here, unlike in action().
        if (m_open.isEmpty()) {
            for (const QJsonValue& v : m_reply.value(QStringLiteral("partners")).toArray())
                partners << finJsonText(v.toObject().value(QStringLiteral("subanal")));
        } else {
            partners << m_open;
        }
        co_return bytes(FinReportFileFormat::Pdf, partners);
    };
    return inputs;
}

// Reached from the box and from the preview menu. The form also picks the columns and is part of
// the table's shape, so a different one starts the table at its top.
void FinIosPage::setForm(const QString& form)
{
    m_form = form;
    // findData() gives -1 for an id the box does not hold; the box then shows its first entry
    // instead of going blank.
    m_formBox->setCurrentIndex(std::max(0, m_formBox->findData(form)));
    rebuild();
}

void FinIosPage::toggleMark(const QString& code)
{
    // The tap arrives through a zero timer, so work may have begun since the click. Marks stay
    // fixed while it runs.
    if (m_busy)
        return;
    if (m_marked.contains(code))
        m_marked.removeAll(code);
    else
        m_marked.append(code);
    // A new mark went to the end, so a partner unmarked and marked again moves behind the others
    // in targets().
    rebuild();
}

void FinIosPage::toggleAllMarks()
{
    if (m_busy || !m_open.isEmpty())
        return;
    const QList<QJsonObject> r = rows();
    if (r.isEmpty())
        return;
    // True just when each listed partner is marked. A partly marked list therefore gets completed
    // first, and it takes another press to clear it.
    bool all = !m_marked.isEmpty();
    for (const QJsonObject& o : r)
        all = all && m_marked.contains(finJsonText(o.value(QStringLiteral("subanal"))));
    if (all) {
        m_marked.clear();
    } else {
        // Codes already marked keep their place.
        for (const QJsonObject& o : r) {
            const QString code = finJsonText(o.value(QStringLiteral("subanal")));
            // With partners A, B, C and only C marked, the result is C, A, B.
            if (!m_marked.contains(code))
                m_marked.append(code);
        }
    }
    rebuild();
}

// Replaces the marks rather than adding to them: a partner marked by hand without an address loses
// its mark. The rule is the one load() uses for a new reply.
void FinIosPage::markWithEmail()
{
    if (m_busy)
        return;
    m_marked.clear();
    for (const QJsonObject& r : rows()) {
        const QString code = finJsonText(r.value(QStringLiteral("subanal")));
        if (hasEmail(code))
            m_marked.append(code);
    }
    rebuild();
}

// The code becomes the filter for rows() and the single target of actions until backToList()
// clears it. No request is made, as the items are already in the reply.
void FinIosPage::openPartnerItems(const QString& code)
{
    m_open = code;
    rebuild();
}

void FinIosPage::backToList()
{
    m_open.clear();
    rebuild();
}

// Asks for the parameters and, once they are confirmed, calculates. Refuses to start during other
// work or while its dialog is already up, since both the timer and the button lead here.
QCoro::Task<void> FinIosPage::editParameters()
{
    if (m_busy || m_parametersDialog)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // The first time the stored parameters are offered, and after that the ones last confirmed on
    // this page.
    const QJsonObject given = m_parameters.isEmpty() ? iosStoredParameters(m_session) : m_parameters;
    QPointer<FinIosParametersDialog> content;
    ZuvDialogSurface* surface = showZuvDialog(this, [&](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(QStringLiteral("iosParametersDialog"));
        dialog->setTitle(QStringLiteral("Izvodi otvorenih stavki — parametri"));
        auto* parameters = new FinIosParametersDialog(m_session, given);
        dialog->setContent(parameters);
        dialog->addCloseAction(QStringLiteral("Otkaži"), QVariant());
        // The P of "Potvrdi" is underlined: Alt+P confirms from any field.
        QPushButton* ok = dialog->addAction(QStringLiteral("&Potvrdi"), ZuvConfirmDialog::ActionStyle::Filled);
        ok->setObjectName(QStringLiteral("iosPotvrdi"));
        // The button starts the check in the content and does not close the dialog itself. It
        // closes on the confirmed signal, so fields that are not accepted can keep it open.
        connect(ok, &QPushButton::clicked, parameters, &FinIosParametersDialog::confirm);
        QPointer<ZuvConfirmDialog> owner(dialog);
        connect(parameters, &FinIosParametersDialog::confirmed, dialog, [owner, parameters] {
            if (owner)
                owner->closeWith(QVariant::fromValue(parameters->result()));
        });
        dialog->setKeyboardActions(true);
        content = parameters;
        return dialog;
    });
    m_parametersDialog = content;
    QCoro::Task<QVariant> answering = zuvDialogResult(surface);
    const QVariant chosen = co_await std::move(answering);
    // "Otkaži" answers with an invalid QVariant, which leaves the parameters and the shown
    // statement as they were.
    if (!*alive || !chosen.isValid())
        co_return;
    m_parameters = chosen.value<QJsonObject>();
    // Confirming the parameters replaces a responsible person typed earlier in documentOptions().
    m_data.responsiblePerson = m_parameters.value(QStringLiteral("odpovedna_osoba")).toString();
    // Stored before the calculation, so the choice is kept even if that fails.
    iosStoreParameters(m_session, m_parameters);
    QCoro::Task<void> loading = load();
    co_await std::move(loading);
}

// Fetches the statement for m_parameters. A failure leaves the former reply, marks and open
// partner in place and shows the error text above them.
QCoro::Task<void> FinIosPage::load()
{
    const std::shared_ptr<bool> alive = m_alive;
    m_busy = true;
    m_error.clear();
    rebuild();
    try {
        QCoro::Task<QJsonObject> calculating = m_api.calculate(m_parameters);
        const QJsonObject reply = co_await std::move(calculating);
        // Tested before the first member is written; the reply itself is a local of the coroutine
        // and may outlive the page.
        if (!*alive)
            co_return;
        m_reply = reply;
        // Marks the reply as new for both the table and the presentation, even when its content
        // equals the last one.
        ++m_replyGeneration;
        m_open.clear();
        m_marked.clear();
        // A new statement starts with the partners that have an email address marked. hasEmail()
        // reads m_reply, so the reply has to be stored before this loop.
        for (const QJsonValue& v : m_reply.value(QStringLiteral("partners")).toArray()) {
            const QString code = finJsonText(v.toObject().value(QStringLiteral("subanal")));
            if (hasEmail(code))
                m_marked.append(code);
        }
    } catch (const std::exception& e) {
        if (!*alive)
            co_return;
        m_error = QString::fromUtf8(e.what()).trimmed();
    }
    // Reached after success and after a caught error, so the buttons come back either way.
    m_busy = false;
    rebuild();
    m_table->setFocus();
}

// Edits the data printed on the forms. The fields work on a copy, and m_data changes only after a
// confirmed close, so "Otkaži" leaves no trace. action() also waits for it when a court is needed.
QCoro::Task<void> FinIosPage::documentOptions()
{
    const std::shared_ptr<bool> alive = m_alive;
    auto* content = new QWidget;
    // 540 wide: each label over its field, across the whole width.
    content->setFixedWidth(540);
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(2);
    auto* person = new QLineEdit(m_data.responsiblePerson, content);
    QLineEdit* date = finDateEdit(m_data.issueDate, content);
    auto* court = new QLineEdit(m_data.court, content);
    auto* days = new QLineEdit(QString::number(m_data.deadlineDays), content);
    auto* fee = new QLineEdit(plainNumber(m_data.courtFee), content);
    auto* postage = new QLineEdit(plainNumber(m_data.postage), content);
    auto* proposal = new QPlainTextEdit(m_data.proposalText, content);
    proposal->setMinimumHeight(proposal->fontMetrics().lineSpacing() * 10);
    const std::pair<const char*, QWidget*> fields[] = {{"iosOdgovornoLice", person}, {"iosDatumIzdavanja", date}, {"iosSud", court},
                                                       {"iosRok", days},             {"iosTaksa", fee},            {"iosPtt", postage},
                                                       {"iosPredlog", proposal}};
    for (const auto& [name, w] : fields)
        w->setObjectName(QLatin1StringView(name));
    // Labels in the order they appear, each made the buddy of its field below. The object names
    // are kept in a table apart, since the visible texts may change without them.
    const std::pair<const char*, QWidget*> labelled[] = {{"Odgovorno lice", person},
                                                     {"Datum izdavanja", date},
                                                     {"Nadležni sud (predlog za izvršenje)", court},
                                                     {"Rok u danima", days},
                                                     {"Sudska taksa", fee},
                                                     {"PTT troškovi", postage},
                                                     {"Tekst predloga (oznake u vitičastim zagradama se popunjavaju)", proposal}};
    for (const auto& [text, field] : labelled) {
        auto* label = new QLabel(QString::fromUtf8(text), content);
        label->setWordWrap(true);
        label->setBuddy(field);
        // Eight extra between one field and the next label, but nothing above the first.
        if (form->count() > 0)
            form->addSpacing(8);
        form->addWidget(label);
        form->addWidget(field);
    }
    ZuvDialogSurface* surface = showZuvDialog(this, [&](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(QStringLiteral("iosOptionsDialog"));
        dialog->setTitle(QStringLiteral("Podaci obrasca"));
        dialog->setContent(content);
        dialog->setScrollable(true);
        // Narrower than the content, the window scrolls it sideways rather than cutting it.
        dialog->setScrollsSideways(true);
        dialog->addCloseAction(QStringLiteral("Otkaži"), false);
        dialog->addCloseAction(QStringLiteral("Potvrdi"), true, ZuvConfirmDialog::ActionStyle::Filled)->setObjectName(QStringLiteral("iosOptionsOk"));
        dialog->setKeyboardActions(true);
        return dialog;
    });
    m_optionsDialog = surface;
    person->setFocus();
    // The fields are read before the dialog goes: the surface deletes its content as it closes.
    QPointer<QWidget> fieldsAlive(content);
    // Shared by the handler below and this coroutine, because the two may end at different times.
    const auto typed = std::make_shared<IosFormData>(m_data);
    // Connected before the answer is awaited. Qt calls slots in the order of connection, so the
    // texts are copied before the coroutine goes on to use them.
    connect(surface, &ZuvDialogSurface::finished, this, [=](const QVariant& result) {
        if (!result.toBool() || !fieldsAlive)
            return;
        typed->responsiblePerson = person->text();
        typed->issueDate = date->text();
        typed->court = court->text();
        typed->proposalText = proposal->toPlainText();
        bool okDays = false;
        const int d = days->text().trimmed().toInt(&okDays);
        // Text that is not a whole number, an empty field included, falls back to 8 days; "15"
        // gives 15.
        typed->deadlineDays = okDays ? d : 8;
        typed->courtFee = typedAmount(fee->text());
        typed->postage = typedAmount(postage->text());
    });
    QCoro::Task<QVariant> answering = zuvDialogResult(surface);
    const QVariant confirmed = co_await std::move(answering);
    if (*alive && confirmed.toBool())
        m_data = *typed;
}

// Makes the file for the given partners in the current form. The PDF is laid out by iosPdf() from
// the raw reply; the rest of the method turns the reply into rows and columns for Excel.
QByteArray FinIosPage::bytes(FinReportFileFormat format, const QStringList& partners) const
{
    if (format == FinReportFileFormat::Pdf)
        return iosPdf(m_data, m_form, partners, m_reply);
    const bool recap = m_form == u"rekap";
    const bool single = m_form == u"jedna";
    QList<QJsonObject> source;
    // The recap has one row per partner and so reads the partner list; the other forms read the
    // items.
    for (const QJsonValue& v : m_reply.value(recap ? QStringLiteral("partners") : QStringLiteral("rows")).toArray()) {
        const QJsonObject o = v.toObject();
        // The rows keep the order of the reply, whatever order the partners were marked in.
        if (partners.contains(finJsonText(o.value(QStringLiteral("subanal")))))
            source.append(o);
    }
    if (single) {
        QList<QJsonObject> one;
        // Here the order does follow the given codes, with one row of totals for each. A partner
        // without items still gets its row, with the totals of an empty list.
        for (const QString& code : partners) {
            QList<QJsonObject> mine;
            for (const QJsonObject& o : source)
                if (finJsonText(o.value(QStringLiteral("subanal"))) == code)
                    mine.append(o);
            QJsonObject row = iosTotals(mine).toJson();
            row.insert(QStringLiteral("subanal"), code);
            row.insert(QStringLiteral("brdok"), QStringLiteral("Stanje na dan ") + m_data.issueDate);
            one.append(row);
        }
        source = one;
    }
    QJsonArray written;
    // Each row is a copy, so the display texts added below do not reach source, which is still
    // needed for the totals.
    for (QJsonObject o : source) {
        if (recap)
            o.insert(QStringLiteral("partner"), finJsonText(o.value(QStringLiteral("subanal"))) + QStringLiteral("  ") + finJsonText(o.value(QStringLiteral("naziv"))));
        // The amount goes through the same cell formatting as the table, using a column
        // description made on the spot, so both show it alike.
        if (single)
            o.insert(QStringLiteral("opis"), QStringLiteral("Vaš dug prema nama iznosi: ") +
                                                 finGenericCell(QJsonObject{{"key", "saldo"}, {"numeric", true}}, o.value(QStringLiteral("saldo"))) +
                                                 QStringLiteral(" din. na dan: ") + zuvDateOnly(m_parameters.value(QStringLiteral("datum_do")).toVariant()));
        // Dates are cut down to their display form, and a key that a row lacks is not added to it.
        for (const char* key : {"datum", "datval", "datupl"})
            if (o.contains(QLatin1StringView(key)))
                o.insert(QLatin1StringView(key), zuvDateOnly(o.value(QLatin1StringView(key)).toVariant()));
        written.append(o);
    }
    QJsonArray columns;
    if (recap) {
        columns = iosDocumentColumns(QStringLiteral("rekap"));
    } else if (single) {
        columns = QJsonArray{QJsonObject{{"key", "subanal"}, {"title", "Partner"}}, QJsonObject{{"key", "opis"}, {"title", "Stanje"}}};
    } else {
        columns.append(QJsonObject{{"key", "subanal"}, {"title", "Partner"}});
        // "izvrsenje" borrows the item columns of "saldo". The partner's code goes in front, as
        // one sheet holds the items of several partners.
        for (const QJsonValue& c : iosDocumentColumns(m_form == u"izvrsenje" ? QStringLiteral("saldo") : m_form, finJsonText(m_reply.value(QStringLiteral("valuta")))))
            columns.append(c);
    }
    // The totals come from source, whose numbers have not been touched. For "jedna" these are the
    // totals of the per-partner totals.
    return finPartnerExcel(iosDocumentTitle(m_form), m_session.firmName(), columns, written, iosTotals(source).toJson());
}

// Common path of preview, export and email. The arguments are taken by value because a coroutine
// can outlast the caller's variables while it waits.
QCoro::Task<void> FinIosPage::action(QString name, std::optional<QString> chosenForm, std::optional<FinReportFileFormat> format)
{
    if (m_busy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    if (targets().isEmpty()) {
        m_error = QStringLiteral("Izaberite partnere tasterom Space ili označavanjem reda.");
        rebuild();
        co_return;
    }
    // Has to precede the court check, which depends on the form now chosen.
    if (name == u"preview" && chosenForm)
        setForm(*chosenForm);
    // This form needs a court. The user is asked once, and an empty field afterwards ends the
    // action quietly. The busy flag is not yet set, so ending here leaves nothing to undo.
    if (m_form == u"izvrsenje" && m_data.court.trimmed().isEmpty()) {
        QCoro::Task<void> asking = documentOptions();
        co_await std::move(asking);
        if (!*alive || m_data.court.trimmed().isEmpty())
            co_return;
    }
    const QStringList partners = targets();
    m_busy = true;
    m_error.clear();
    rebuild();
    try {
        if (name == u"preview") {
            // The worker thread gets copies of the data, form and reply, so it does not read
            // members that the UI thread may change or destroy meanwhile.
            const IosFormData data = m_data;
            const QString form = m_form;
            const QJsonObject reply = m_reply;
            // Laid out off the UI thread: a statement of many partners takes a while.
            QFuture<QByteArray> making = runAsync([data, form, partners, reply] { return iosPdf(data, form, partners, reply); });
            const QByteArray pdf = co_await zuvAwaited(std::move(making));
            if (!*alive)
                co_return;
            m_lastPreview = pdf;
            QCoro::Task<void> showing = ZuvPdfDialog::open(pdf, this, iosFormLabel(form) + QStringLiteral(".pdf"), iosFormLabel(form));
            co_await std::move(showing);
        } else if (name == u"export") {
            // An export without a format becomes a PDF.
            const FinReportFileFormat chosen = format.value_or(FinReportFileFormat::Pdf);
            // The file's bytes come from a callback, which uses the partners fixed above even if
            // the view changes before it is called.
            QCoro::Task<std::optional<QString>> saving = saveFinReportFile(this, [this, chosen, partners] { return bytes(chosen, partners); }, chosen,
                                                                           QStringLiteral("IOS"));
            co_await std::move(saving);
        } else if (name == u"email") {
            // Copied for the callback, so statements formed later in the archive dialog rest on
            // the data and reply from the moment it was opened.
            const IosFormData data = m_data;
            const QJsonObject reply = m_reply;
            QPointer<FinIosArchiveDialog> archive;
            // 1150 by 820 over the page, less where the window is smaller.
            const QSize room(std::min(1150, window()->width() - 32), std::min(820, window()->height() - 32));
            ZuvDialogSurface* surface = showZuvDialog(this, [&](ZuvDialogSurface* over) -> QWidget* {
                auto* dialog = new FinIosArchiveDialog(m_session, m_reply, partners, m_form, m_data.issueDate,
                                                       [data, reply](const QString& form, const QString& code, const std::function<void()>& checkpoint) {
                                                           return iosPdf(data, form, {code}, reply, checkpoint);
                                                       });
                // A dialog over the page on its surface, not a window of its own.
                dialog->setWindowFlags(Qt::Widget);
                dialog->setProperty("zuvDialogCard", true);
                dialog->setAutoFillBackground(true);
                // In a window of 1000 by 700 this is 968 by 668; from 1182 by 852 upwards the full
                // 1150 by 820 fits.
                dialog->setFixedSize(room);
                // The dialog is only a widget on the surface, so its own closing has to end the
                // surface too. Otherwise the wait below would go on and the page would stay busy.
                connect(dialog, &QDialog::finished, over, [over] { over->finish(); });
                // While it forms or sends, neither Esc nor a click beside it closes it.
                const QPointer<FinIosArchiveDialog> guarded(dialog);
                // A dialog that no longer exists does not hold the surface open.
                over->setCloseGuard([guarded]() -> QCoro::Task<bool> { co_return !guarded || !guarded->busy(); });
                archive = dialog;
                return dialog;
            }, archiveOptions());
            m_archive = archive;
            QCoro::Task<QVariant> closing = zuvDialogResult(surface);
            co_await std::move(closing);
        }
    } catch (const std::exception& e) {
        if (!*alive)
            co_return;
        m_error = QString::fromUtf8(e.what()).trimmed();
    }
    if (!*alive)
        co_return;
    // Set back after success and after a caught error alike; for the email action that is once the
    // archive dialog has closed.
    m_busy = false;
    rebuild();
    // Back from a viewer or a dialog the keys are on the list again, so that Esc leaves the page
    // (the focus a closed viewer had is gone with it).
    const QWidget* focus = QApplication::focusWidget();
    // Focus is moved only if it is nowhere, outside the page or on a disabled widget, so a field
    // the user is working in keeps it. A hidden page does not pull the window forward.
    if (isVisible() && (!focus || !isAncestorOf(focus) || !focus->isEnabled())) {
        if (!window()->isActiveWindow())
            window()->activateWindow();
        m_table->setFocus(Qt::OtherFocusReason);
    }
}

// Space and Enter in the list both end here, the flag telling them apart. An index outside the
// rows, as in an empty table, is ignored, and so is a call while a partner is open.
void FinIosPage::rowKey(int index, bool open)
{
    const QList<QJsonObject> r = rows();
    if (!m_open.isEmpty() || index < 0 || index >= r.size())
        return;
    const QString code = finJsonText(r[index].value(QStringLiteral("subanal")));
    if (open)
        openPartnerItems(code);
    else
        toggleMark(code);
}

namespace {

// The constant exists for the effect of its initialiser, which registers the page under "fin.ios"
// when the program loads. The page itself is made later, when the registry calls the builder, and
// belongs to the given parent.
const bool kRegistered = [] {
    ZuvNavigationRegistry::setBuilder(QStringLiteral("fin.ios"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new FinIosPage(finAppSessionOf(s), parent);
    });
    return true;
}();

} // namespace

} // namespace zuv
