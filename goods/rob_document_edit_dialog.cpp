/*
 * Shows the editor for the header of one goods document, new or existing, and hands back the
 * confirmed values as a list of JSON fields. The constructor builds the form from the input
 * header. For an existing document it then reads the kind's rules from the server, while for a new
 * one the operator picks a warehouse, then a document kind, and each choice triggers its own read.
 * Field values live in the widgets, reached by key, and redraw() derives captions, visibility and
 * enabled state from the rules, the busy flag and the message. Saving runs the checks, collects
 * the body, awaits the caller's save and then emits finished; on a conflict the stored header is
 * read again and merged into the form. Server calls are coroutines, so code that resumes after a
 * wait tests a QPointer to the dialog before it touches members.
 */
#include "goods/rob_document_edit_dialog.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/desktop/zuv_native_preview.h"
#include "goods/rob_advances_dialog.h"
#include "goods/rob_document_header.h"
#include "goods/rob_panel.h"
#include "goods/rob_document_inline_table.h"
#include "code_lists/common/zuv_row_picker.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_table_decimal.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_elided_combo_box.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QJsonArray>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// Compared with the count of code points in checks(). The message shown there spells the number
// out, so the two have to change together.
constexpr int kMemoLimit = 510;

// Decides the widget of an extra field: these keys become check boxes held in m_marks and are sent
// as "1" or "0", while the other extras become text lines held in m_lines.
bool isMarkKey(const QString& key)
{
    return key == u"fak_yn" || key == u"niv_no" || key.startsWith(u"lkp_");
}

// Keys that get a calendar button. "mestopr" is free text that may end in a date, so it is picked
// like a date but validateExtra() does not parse it as one. "datum" is not in the list, and
// callers test for it separately.
bool isDateKey(const QString& key)
{
    return key == u"datval" || key == u"datprij" || key == u"mestopr";
}

// The firm's own code lists 1 to 3 of the header (tables s_s1 to s_s3).
bool isUserCodeKey(const QString& key)
{
    // The keys are compared whole because "sif_posl" shares the prefix but has no such table; a
    // prefix test would send it to extraCode().
    return key == u"sif_1" || key == u"sif_2" || key == u"sif_3";
}

// A header value for editing: ISO dates as dd.mm.yyyy, anything else as its text.
QString displayValue(const QVariant& v)
{
    const QString t = robVariantText(v);
    // An optional time part after "T" or a space is dropped: "2024-03-05T00:00:00" becomes
    // "05.03.2024". Text already written as dd.mm.yyyy does not match and comes back unchanged, so
    // converting a value twice does no harm.
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ].*)?$"));
    const QRegularExpressionMatch m = iso.match(t);
    return m.hasMatch() ? m.captured(3) + u'.' + m.captured(2) + u'.' + m.captured(1) : t;
}

// Writes the form that parseDate() reads back. In Qt's format strings the month is the upper-case
// MM.
QString dateText(const QDate& d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// Reads day, month and year separated by dots; leading zeros are optional, so "5.3.2024" and
// "05.03.2024" give the same date. Empty or malformed text gives nullopt, never an invalid QDate.
std::optional<QDate> RobDocumentEditDialog::parseDate(const QString& text)
{
    // Exactly three parts are required: "05.03.2024." splits into four, the last one empty, and is
    // refused. chooseDate() removes such a closing dot before it calls this.
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    bool d = false, m = false, y = false;
    const int day = parts[0].toInt(&d), month = parts[1].toInt(&m), year = parts[2].toInt(&y);
    if (!d || !m || !y)
        return std::nullopt;
    // Numbers alone are not enough: "31.02.2024" yields three integers but no calendar day, and is
    // refused here.
    const QDate date(year, month, day);
    if (!date.isValid() || date.day() != day || date.month() != month || date.year() != year)
        return std::nullopt;
    return date;
}

// The API client is built from m_input.session because the parameter has been moved from by then.
// Members are initialised in the order of their declaration, so m_input must stay declared before
// m_api.
RobDocumentEditDialog::RobDocumentEditDialog(RobDocumentEditorInput input, QWidget* parent)
    : QWidget(parent)
    , m_input(std::move(input))
    , m_api(m_input.session.displayWorkServerUrl())
{
    setObjectName(QStringLiteral("RobDocumentEditDialog"));
    // The meta map starts as the header: an existing document's kind rules come with it.
    m_meta = QJsonObject::fromVariantMap(m_input.header);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    auto* heading = new QLabel(title(), this);
    heading->setObjectName(QStringLiteral("robHeaderTitle"));
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.15);
    heading->setFont(headingFont);
    column->addWidget(heading);
    m_progress = robBusyBar(this);
    column->addWidget(m_progress);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("robHeaderMessage"));
    m_messageLabel->setWordWrap(true);
    QPalette p = m_messageLabel->palette();
    p.setColor(QPalette::WindowText, QColor(0xb3, 0x26, 0x1e));
    m_messageLabel->setPalette(p);
    column->addWidget(m_messageLabel);

    auto* area = new QScrollArea(this);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_form = new QWidget(area);
    // addLine() and buildExtras() cast the form's layout back to QGridLayout without a test, so
    // the form must keep this layout type.
    auto* grid = new QGridLayout(m_form);
    // The columns are caption, field, picker button and name of the chosen code. The last one
    // takes the spare width, so long names get the room that is left.
    grid->setColumnStretch(3, 1);
    area->setWidget(m_form);
    column->addWidget(area, 1);

    const auto& doc = m_input.document;
    // The key of an existing document is shown as plain text. The two choice lists are created in
    // the other branch, which is why redraw() and loadMeta() test their pointers before use.
    if (doc) {
        auto* line = new QLabel(QStringLiteral("Nalog: ") + m_input.vnal + QStringLiteral(" / ") + m_input.nalog + QStringLiteral("    Magacin: ")
                                    + doc->sifoj + QStringLiteral("    Dokument: ") + doc->vrsta + QStringLiteral(" / ") + doc->broj,
                                m_form);
        QFont bold = line->font();
        bold.setBold(true);
        line->setFont(bold);
        grid->addWidget(line, grid->rowCount(), 0, 1, 4);
    } else {
        // A long warehouse name is cut with an ellipsis at the field's end, in the open list too,
        // instead of widening the editor.
        auto* magList = new ZuvElidedComboBox(m_form);
        magList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        magList->setMinimumContentsLength(12);
        magList->setListAtFieldWidth(true);
        m_magList = magList;
        m_magList->setObjectName(QStringLiteral("robHeaderMagacin"));
        m_magList->installEventFilter(this);
        // activated is emitted for the user's own choice, not for changes made by code. Refilling
        // the list or resetting its index therefore does not start a load, and eventFilter() has
        // to call selectMag() itself after it sets the index.
        connect(m_magList, &QComboBox::activated, this, [this](int index) { selectMag(m_magList->itemData(index).toString()); });
        // rowCount() grows with every row added, so it is read once and the second list is placed
        // relative to it.
        const int r = grid->rowCount();
        grid->addWidget(new QLabel(QStringLiteral("Magacin"), m_form), r, 0);
        grid->addWidget(m_magList, r, 1, 1, 3);
        m_docList = new QComboBox(m_form);
        m_docList->setObjectName(QStringLiteral("robHeaderDokument"));
        m_docList->installEventFilter(this);
        connect(m_docList, &QComboBox::activated, this, [this](int index) { selectDoc(m_docList->itemData(index).toString()); });
        grid->addWidget(new QLabel(QStringLiteral("Dokument"), m_form), r + 1, 0);
        grid->addWidget(m_docList, r + 1, 1, 1, 3);
        addLine(QStringLiteral("broj"), QStringLiteral("Broj"), 5);
    }
    // Hidden holders of the key: the lists write into them.
    for (const char* key : {"sifoj", "vrsta"}) {
        // With the holders, field() finds the key parts in both modes, so checks(), body() and the
        // server calls need not know whether a list or an existing document supplied them. They
        // belong to the dialog and not to the grid, so they take no row.
        auto* holder = new QLineEdit(this);
        holder->hide();
        m_lines.insert(QLatin1StringView(key), holder);
    }
    if (doc) {
        m_lines[QStringLiteral("sifoj")]->setText(doc->sifoj);
        m_lines[QStringLiteral("vrsta")]->setText(doc->vrsta);
        auto* number = new QLineEdit(doc->broj, this);
        number->hide();
        m_lines.insert(QStringLiteral("broj"), number);
    }
    addLine(QStringLiteral("sifpp"), QStringLiteral("Pos.Par/Magacin — partner"));
    addLine(QStringLiteral("datum"), QStringLiteral("Datum"));
    addLine(QStringLiteral("brdok"), QStringLiteral("Broj dokumenta / vezni dokument"));
    buildExtras();
    m_memo = new QPlainTextEdit(robDocumentMemo(m_input.header), m_form);
    m_memo->setObjectName(QStringLiteral("robHeaderMemo"));
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->installEventFilter(this);
    m_memo->setFixedHeight(m_memo->fontMetrics().lineSpacing() * 5 + 12);
    const int mr = grid->rowCount();
    grid->addWidget(new QLabel(QStringLiteral("Dodatni opis"), m_form), mr, 0, Qt::AlignTop);
    grid->addWidget(m_memo, mr, 1, 1, 3);
    // An empty row below the memo takes the spare height, which keeps the fields together at the
    // top.
    grid->setRowStretch(mr + 1, 1);

    auto* buttons = new QHBoxLayout();
    m_cancel = new QPushButton(doc ? QStringLiteral("Otkaži") : QStringLiteral("Odustani"), this);
    m_cancel->setObjectName(QStringLiteral("rob-header-cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &RobDocumentEditDialog::cancel);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    m_confirm = new QPushButton(doc ? QStringLiteral("&Potvrdi") : QStringLiteral("Snimi"), this);
    m_confirm->setObjectName(QStringLiteral("rob-header-confirm"));
    connect(m_confirm, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    // Start values: the document's, or the order's date for a new one.
    if (doc) {
        field(QStringLiteral("sifpp"))->setText(doc->sifpp);
        field(QStringLiteral("brdok"))->setText(doc->brdok);
    }
    // An existing document without a date falls back to the order's date, as a new one does.
    // Either may arrive in ISO form, so it goes through displayValue().
    const QString date = doc && !doc->datum.isEmpty() ? doc->datum : m_input.orderDate;
    field(QStringLiteral("datum"))->setText(displayValue(date));
    // setName() ties a name to the text that stands in the field at that moment, so the codes have
    // to be filled in before this line; otherwise redraw() would find a different text and leave
    // the name blank.
    setName(QStringLiteral("sifpp"), robVariantText(m_input.header.value(QStringLiteral("partner_naziv"))));
    for (const char* key : {"prevoz", "sif_1", "sif_2", "sif_3"}) {
        if (m_lines.contains(QLatin1StringView(key)))
            setName(QLatin1StringView(key), robVariantText(m_input.header.value(QLatin1StringView(key) + QStringLiteral("_naziv"))));
    }
    // The baseline for takeStoredHeader(): a field that still equals this snapshot counts as
    // untouched. It is taken after the start values are in, or those would look like the
    // operator's own typing.
    m_opened = shownValues();
    redraw();
    QPointer<RobDocumentEditDialog> self(this);
    // Loading starts from the event loop, after the constructor has returned, so the caller can
    // finish placing the dialog before focus is set and server calls begin.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (!self->editing()) {
            self->loadMagOptions();
            self->m_magList->setFocus();
            return;
        }
        // The pointer is passed as a parameter and not captured. A coroutine copies its parameters
        // into its own frame, whereas captures live in the lambda object, a temporary that is gone
        // once the first wait suspends. The other inline coroutines in this class follow the same
        // rule.
        [](QPointer<RobDocumentEditDialog> self) -> QCoro::Task<void> {
            co_await self->loadMeta(true);
            // A list the operator opened meanwhile (F2 before the fields were read) keeps the keyboard.
            if (self && self->m_lookupsOpen == 0)
                self->field(self->partnerMode().isEmpty() ? QStringLiteral("datum") : QStringLiteral("sifpp"))->setFocus();
        }(self);
    });
}

// Gives null for a key without a text line: check boxes, and extras that the header did not
// contain. Callers that ask for an optional key have to test the result.
QLineEdit* RobDocumentEditDialog::field(const QString& key) const
{
    return m_lines.value(key);
}

// Prefers the document's own kind text and falls back to the kind code when that is blank. With
// kind "Račun" and number "12" the heading reads "Izmena podataka dokumenta Račun 12".
QString RobDocumentEditDialog::title() const
{
    if (!m_input.document)
        return QStringLiteral("Novi dokument");
    const RobDokument& d = *m_input.document;
    const QString kind = d.dokument.trimmed().isEmpty() ? d.vrsta.trimmed() : d.dokument.trimmed();
    return QStringLiteral("Izmena podataka dokumenta ") + kind + u' ' + d.broj.trimmed();
}

// The kind's rule for the partner field, from the last rules read: empty means the kind has no
// partner and the field is hidden, "M" means the code is a warehouse, and any other value means a
// business partner.
QString RobDocumentEditDialog::partnerMode() const
{
    return robText(m_meta.value(u"partner_mode"));
}

// Appends one row to the form and registers the line and its caption under the key. The key alone
// decides the extras: whether the row gets a picker button and a label for the code's name. The
// button's object name is built from the key too, and redraw() finds the buttons by that prefix.
QLineEdit* RobDocumentEditDialog::addLine(const QString& key, const QString& label, int maxLength)
{
    auto* grid = static_cast<QGridLayout*>(m_form->layout());
    const int r = grid->rowCount();
    auto* caption = new QLabel(label, m_form);
    auto* line = new QLineEdit(m_form);
    line->setObjectName(QStringLiteral("robHeader_") + key);
    if (maxLength > 0)
        line->setMaxLength(maxLength);
    line->installEventFilter(this);
    grid->addWidget(caption, r, 0);
    // The prefix test also takes in "sif_posl", which thus gets the narrow field and a name label,
    // but no picker button, because isUserCodeKey() leaves it out.
    const bool code = key == u"sifpp" || key == u"prevoz" || key.startsWith(u"sif_");
    if (code)
        line->setFixedWidth(190);
    grid->addWidget(line, r, 1);
    // Keep this in step with pick(): a key that has a button here needs a branch there, or the
    // click does nothing.
    const bool picker = key == u"sifpp" || key == u"datum" || key == u"brdok" || key == u"prevoz" || isDateKey(key) || isUserCodeKey(key);
    if (picker) {
        auto* button = new QToolButton(m_form);
        button->setObjectName(QStringLiteral("robHeaderPick_") + key);
        const bool calendar = isDateKey(key) || key == u"datum";
        button->setIcon(zuvIcon(calendar ? ZuvIcon::Calendar : ZuvIcon::List));
        button->setToolTip(calendar             ? QStringLiteral("Kalendar (F2)")
                           : key == u"prevoz" ? QStringLiteral("Šifarnik partnera (F2)")
                                              : QStringLiteral("Izbor (F2)"));
        // A click on the button must not take the keyboard from the field being edited; it also
        // keeps the buttons out of the Tab order.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, key] { pick(key); });
        grid->addWidget(button, r, 2);
    }
    if (code) {
        auto* name = new ZuvElidedLabel(QString(), m_form);
        m_nameLabels.insert(key, name);
        grid->addWidget(name, r, 3);
        connect(line, &QLineEdit::textChanged, this, [this] { redraw(); });
    }
    m_lines.insert(key, line);
    m_labels.insert(key, caption);
    return line;
}

// Builds the fields that differ between documents. The candidates are a fixed list plus those from
// robDocumentOtherFields(), and a candidate gets a widget if the header contains its key, even
// with an empty value. The header thus decides which extras exist.
void RobDocumentEditDialog::buildExtras()
{
    const QVariantMap& h = m_input.header;
    QList<QPair<QString, QString>> labels{{QStringLiteral("datval"), QStringLiteral("Datum valute")},
                                          {QStringLiteral("datprij"), QStringLiteral("Datum izdavanja")},
                                          {QStringLiteral("mestopr"), QStringLiteral("Datum prometa (mesto i datum)")}};
    if (h.value(QStringLiteral("has_partner_branches")).toBool())
        labels.append({QStringLiteral("sif_posl"), QStringLiteral("Poslovnica")});
    labels.append({QStringLiteral("fak_yn"), QStringLiteral("Dokument je fakturisan")});
    labels.append(robDocumentOtherFields(h, m_input.fieldLabels));
    auto* grid = static_cast<QGridLayout*>(m_form->layout());
    for (const auto& [key, label] : labels) {
        if (!h.contains(key))
            continue;
        // Keeps the fields in the order in which they are shown. checks(), body() and focusOrder()
        // walk this list, so a field that is missing from it is neither checked nor sent as a
        // header value.
        m_extraLabels.append({key, label});
        if (isMarkKey(key)) {
            auto* box = new QCheckBox(label, m_form);
            box->setObjectName(QStringLiteral("robHeader_") + key);
            box->setChecked(robCheckboxTrue(h.value(key)));
            box->installEventFilter(this);
            grid->addWidget(box, grid->rowCount(), 1, 1, 3);
            m_marks.insert(key, box);
            continue;
        }
        QLineEdit* line = addLine(key, label);
        line->setText(displayValue(h.value(key)));
        // addLine() has just created the last row, hence rowCount() - 1. Column 3 is free there
        // because "nkp_2" is not a code field and has no name label.
        if (key == u"nkp_2") {
            m_advancesButton = new QPushButton(zuvIcon(ZuvIcon::Receipt), QStringLiteral("Avansi"), m_form);
            m_advancesButton->setObjectName(QStringLiteral("rob-document-advances"));
            connect(m_advancesButton, &QPushButton::clicked, this, [this] { editAdvances(); });
            grid->addWidget(m_advancesButton, grid->rowCount() - 1, 3, Qt::AlignLeft);
        }
    }
}

// Fields the operator may see but not type into; body() leaves them out of the header values. The
// two advance totals become read-only once rows stand behind them: rows saved with the document,
// or a list confirmed in this session, even an empty one.
bool RobDocumentEditDialog::readOnlyExtra(const QString& key) const
{
    if (key == u"erac" || key == u"eserv")
        return true;
    if (key == u"nkp_2" || key == u"nkp_3") {
        const QVariant saved = m_input.header.value(QStringLiteral("advance_rows"));
        return m_advances.has_value() || (saved.typeId() == QMetaType::QVariantList && !saved.toList().isEmpty());
    }
    return false;
}

// Brings the widgets in line with the state; call it after a change to the rules, the message, a
// name or the busy flag. It sets captions, visibility and enabled state but no field's text, so
// the textChanged connections can call it without a loop.
void RobDocumentEditDialog::redraw()
{
    m_progress->setRunning(m_busy);
    m_messageLabel->setText(m_message);
    m_messageLabel->setVisible(!m_message.isEmpty());
    m_cancel->setEnabled(!m_busy);
    m_confirm->setEnabled(!m_busy);
    const QString mode = partnerMode();
    if (QLabel* caption = m_labels.value(QStringLiteral("sifpp")))
        caption->setText(mode == u"M" ? QStringLiteral("Pos.Par/Magacin — magacin") : QStringLiteral("Pos.Par/Magacin — partner"));
    for (const char* key : {"sifpp"}) {
        // A hidden field keeps its text. body() sends an empty partner in that case, and
        // focusOrder() skips the line because it is not visible.
        const bool shown = !mode.isEmpty();
        m_lines[QLatin1StringView(key)]->setVisible(shown);
        m_labels[QLatin1StringView(key)]->setVisible(shown);
        m_nameLabels[QLatin1StringView(key)]->setVisible(shown);
        if (auto* b = m_form->findChild<QToolButton*>(QStringLiteral("robHeaderPick_sifpp"))) {
            b->setVisible(shown);
            b->setToolTip(mode == u"M" ? QStringLiteral("Šifarnik magacina (F2)") : QStringLiteral("Šifarnik partnera (F2)"));
        }
    }
    // "R" means the field holds a work order and "D" a linked document; with other values it is a
    // plain number. The picker button is hidden when the mode is empty.
    const QString brdokMode = robText(m_meta.value(u"brdok_mode"));
    m_labels[QStringLiteral("brdok")]->setText(brdokMode == u"R"   ? QStringLiteral("Broj radnog naloga")
                                               : brdokMode == u"D" ? QStringLiteral("Vezni dokument")
                                                                   : QStringLiteral("Broj dokumenta / vezni dokument"));
    if (auto* b = m_form->findChild<QToolButton*>(QStringLiteral("robHeaderPick_brdok"))) {
        b->setVisible(!brdokMode.isEmpty());
        b->setToolTip(brdokMode == u"R" ? QStringLiteral("Šifarnik radnih naloga (F2)") : QStringLiteral("Izbor veznog dokumenta (F2)"));
    }
    // A name is shown only while the field still holds the text it was set for. If "0012" was
    // resolved to a name, typing "00123" blanks the label, and going back to "0012" shows the name
    // again without a server call.
    for (auto it = m_nameLabels.begin(); it != m_nameLabels.end(); ++it) {
        const auto name = m_names.value(it.key());
        it.value()->setText(m_lines.value(it.key())->text() == name.second ? name.first : QString());
    }
    for (const auto& [key, label] : m_extraLabels) {
        if (QLineEdit* line = m_lines.value(key)) {
            line->setEnabled(!readOnlyExtra(key));
            line->setFocusPolicy(readOnlyExtra(key) ? Qt::NoFocus : Qt::StrongFocus);
        }
    }
    // A pick made while the server answers would be overwritten by that answer.
    for (QToolButton* b : m_form->findChildren<QToolButton*>())
        if (b->objectName().startsWith(QStringLiteral("robHeaderPick_")))
            b->setEnabled(!m_busy);
    if (m_advancesButton)
        m_advancesButton->setEnabled(!m_busy);
    if (m_magList) {
        m_magList->setEnabled(!m_busy);
        // The kinds on offer come with the rules of a warehouse, so this list stays disabled until
        // one is chosen.
        m_docList->setEnabled(!m_busy && !field(QStringLiteral("sifoj"))->text().trimmed().isEmpty());
    }
}

// Shows a text above the form, where it stays until another replaces it; an empty text hides the
// label.
void RobDocumentEditDialog::setMessage(const QString& text)
{
    m_message = text;
    redraw();
}

// Stores the name together with the field's present text, which redraw() compares later. Call it
// after setText(), not before. A key without a text line stores nothing.
void RobDocumentEditDialog::setName(const QString& key, const QString& name)
{
    if (QLineEdit* line = m_lines.value(key))
        m_names.insert(key, {name, line->text()});
    redraw();
}

// Returns what is on the screen, so the result is empty once the code has been edited away from
// the one that was named.
QString RobDocumentEditDialog::shownName(const QString& key) const
{
    const ZuvElidedLabel* label = m_nameLabels.value(key);
    return label ? label->text() : QString();
}

// ---- loading ----

QCoro::Task<void> RobDocumentEditDialog::loadMagOptions()
{
    QPointer<RobDocumentEditDialog> self(this);
    try {
        QList<RobLookupRow> rows = co_await lookup(QStringLiteral("MAG"), QString());
        if (!self)
            co_return;
        m_magOptions = rows;
        m_magList->clear();
        // The text shown is trimmed, but the item data keeps the code exactly as the server sent
        // it, and that form goes into the key field and back to the server.
        for (const RobLookupRow& r : m_magOptions)
            m_magList->addItem(r.sifra.trimmed() + QStringLiteral(" — ") + r.naziv, r.sifra);
        // A combo box selects its first item by itself when items are added to an empty one.
        // Without the reset a warehouse would look chosen although selectMag() never ran.
        m_magList->setCurrentIndex(-1);
    } catch (const std::exception& e) {
        if (self)
            setMessage(robErrorText(e));
    }
}

// Reads the rules for the chosen warehouse, and with withKind also for the chosen document kind.
// Without a warehouse it returns at once. After a failure the previous rules stay in place and the
// error is shown; the busy state ends in both cases.
QCoro::Task<void> RobDocumentEditDialog::loadMeta(bool withKind)
{
    const QString mag = field(QStringLiteral("sifoj"))->text();
    if (mag.trimmed().isEmpty())
        co_return;
    QPointer<RobDocumentEditDialog> self(this);
    m_busy = true;
    redraw();
    try {
        const QString kind = withKind ? field(QStringLiteral("vrsta"))->text() : QString();
        auto naloziMetaReply = robAwait(m_api.naloziMeta(m_input.session.firmId(), m_input.session.displayPosGod(),
                                                                    m_input.session.bearerToken(), mag, kind));
        const QJsonObject reply = co_await naloziMetaReply;
        if (!self)
            co_return;
        m_meta = reply;
        setName(QStringLiteral("sifoj"), robText(reply.value(u"magacin_naziv")));
        // The proposed number goes only into an empty field, so a number typed while the server
        // was answering is kept.
        if (!editing() && withKind && field(QStringLiteral("broj"))->text().isEmpty())
            field(QStringLiteral("broj"))->setText(robText(reply.value(u"next_broj")));
        // Only the reply for a warehouse refills the kinds. Doing it for the reply to a chosen
        // kind as well would drop the choice just made.
        if (m_docList && !withKind) {
            m_docList->clear();
            const QJsonArray allowed = reply.value(u"allowed_docs").toArray();
            for (const QJsonValue& v : allowed) {
                const QJsonObject kind = v.toObject();
                m_docList->addItem(robText(kind.value(u"vrsta")) + QStringLiteral(" — ") + robText(kind.value(u"naziv")),
                                   robText(kind.value(u"vrsta")));
            }
            m_docList->setCurrentIndex(-1);
        }
    } catch (const std::exception& e) {
        // The message is set directly because redraw() follows below, after the busy flag has been
        // cleared.
        if (self)
            m_message = robErrorText(e);
    }
    if (self) {
        m_busy = false;
        redraw();
    }
}

// The strings are taken by value since callers pass temporaries that would not outlive the wait.
// No member is read after the wait, so the test that the dialog still exists is left to the
// callers.
QCoro::Task<QList<RobLookupRow>> RobDocumentEditDialog::lookup(QString kind, QString query)
{
    const AppSession& s = m_input.session;
    // The group of the document kind narrows partner searches alone; the other kinds are asked for
    // without one.
    const QString group = kind == u"PP" ? robText(m_meta.value(u"partner_group")) : QString();
    auto lookupReply = robAwait(m_api.lookup(s.firmId(), s.displayPosGod(), s.bearerToken(), kind, query, group));
    co_return co_await lookupReply;
}

// A new warehouse makes the kind, the number and the rules obsolete, so they are cleared before
// the new rules are read. Until a kind is picked the partner mode can therefore be empty and the
// partner field hidden.
void RobDocumentEditDialog::selectMag(const QString& code)
{
    if (editing() || code.isEmpty())
        return;
    field(QStringLiteral("sifoj"))->setText(code);
    field(QStringLiteral("vrsta"))->clear();
    field(QStringLiteral("broj"))->clear();
    m_meta = {};
    QPointer<RobDocumentEditDialog> self(this);
    [](QPointer<RobDocumentEditDialog> self) -> QCoro::Task<void> {
        co_await self->loadMeta(false);
        if (self)
            self->m_docList->setFocus();
    }(self);
}

// The number is cleared first because loadMeta() proposes the next one only for an empty field; a
// number left from the previous kind would block the proposal.
void RobDocumentEditDialog::selectDoc(const QString& kind)
{
    if (editing() || kind.isEmpty())
        return;
    field(QStringLiteral("vrsta"))->setText(kind);
    field(QStringLiteral("broj"))->clear();
    QPointer<RobDocumentEditDialog> self(this);
    [](QPointer<RobDocumentEditDialog> self) -> QCoro::Task<void> {
        co_await self->loadMeta(true);
        if (self)
            self->field(QStringLiteral("broj"))->setFocus();
    }(self);
}

// ---- checks ----

QCoro::Task<bool> RobDocumentEditDialog::exactExists(QString kind, QString key)
{
    // Looks the typed code up on the server and, when it is found, replaces the text with the code
    // as stored there. An empty field passes, so a caller that needs a value has to test for that
    // itself. Server errors are thrown on to the caller.
    QLineEdit* line = field(key);
    const QString typed = line->text().trimmed();
    if (typed.isEmpty())
        co_return true;
    QPointer<RobDocumentEditDialog> self(this);
    const QList<RobLookupRow> rows = co_await lookup(kind, typed);
    if (!self)
        co_return false;
    // Names the table whose rules decide a match. For partners it depends on the same group that
    // lookup() sends, so the rows and the table belong together. A kind without a table falls
    // through to a plain comparison with the trimmed text.
    const QString table = kind == u"MAG" ? QStringLiteral("s_mag")
                          : kind == u"PP" ? (robText(m_meta.value(u"partner_group")).isEmpty() ? QStringLiteral("s_pp") : QStringLiteral("s_sub"))
                          : kind == u"RN" ? QStringLiteral("s_rn")
                                          : QString();
    std::optional<RobLookupRow> hit;
    if (!table.isEmpty()) {
        hit = robResolveLookup(m_input.session, table, rows, typed);
    } else {
        for (const RobLookupRow& r : rows) {
            if (!hit && r.sifra == typed)
                hit = r;
        }
    }
    if (!hit)
        co_return false;
    // The field takes the stored form of the code before the name is set, because the name is tied
    // to the text then in the field. A work order gets no name.
    line->setText(hit->sifra);
    if (kind != u"RN")
        setName(key, hit->naziv);
    co_return true;
}

// Every choice list of the header shows the server's rows of its kind, the rows the checks resolve
// against, in the shared row picker; the field takes the chosen row's code.
QCoro::Task<std::optional<QString>> RobDocumentEditDialog::chooseLookup(QString kind, QString text)
{
    QPointer<RobDocumentEditDialog> owner(this);
    // Counts open lists, so that the first load of the rules does not pull the keyboard away from
    // one. The guard lowers the count on every way out, and goes through a QPointer because the
    // dialog may be gone by then.
    ++m_lookupsOpen;
    const auto closed = qScopeGuard([owner] {
        if (owner)
            --owner->m_lookupsOpen;
    });
    const QString title = kind == u"MAG" ? QStringLiteral("Magacini")
                          : kind == u"PP" ? QStringLiteral("Poslovni partneri")
                          : kind == u"RN" ? QStringLiteral("Radni nalozi")
                                          : QStringLiteral("Dokumenti");
    QList<RobLookupRow> rows;
    try {
        // The typed text narrows what the server sends; one that matches nothing shows the whole list.
        const QString query = text.trimmed();
        QCoro::Task<QList<RobLookupRow>> narrowed = lookup(kind, query);
        rows = co_await narrowed;
        if (owner && rows.isEmpty() && !query.isEmpty()) {
            QCoro::Task<QList<RobLookupRow>> whole = lookup(kind, QString());
            rows = co_await whole;
        }
    } catch (const std::exception& e) {
        if (owner)
            setMessage(robErrorText(e));
        co_return std::nullopt;
    }
    if (!owner)
        co_return std::nullopt;
    ZuvSifarnikRowsOptions options;
    options.title = title;
    options.session = zuvDesktopSession(m_input.session);
    // The Serbian title is part of the identifier, for example "rob.lookup.Magacini", so rewording
    // a title also changes the identifier.
    options.geometryId = QStringLiteral("rob.lookup.") + title;
    for (const RobLookupRow& r : rows)
        options.rows.append(QVariantMap{{QStringLiteral("sifra"), r.sifra}, {QStringLiteral("naziv"), r.naziv}});
    options.initialCode = text;
    QCoro::Task<std::optional<QVariantMap>> picking = ZuvSifarnikRowsDialog::pick(this, options);
    const std::optional<QVariantMap> chosen = co_await picking;
    if (!chosen)
        co_return std::nullopt;
    co_return ZuvSifarnik::rowCode(*chosen);
}

// Lets the cursor leave the number field of a new document only when the number is filled in and
// not yet taken for this kind and warehouse. A failed server call throws and is reported by
// validateField().
QCoro::Task<bool> RobDocumentEditDialog::acceptBroj()
{
    if (editing() || field(QStringLiteral("broj"))->text().isEmpty())
        co_return false;
    QPointer<RobDocumentEditDialog> self(this);
    const AppSession& s = m_input.session;
    auto dokumentExistsReply = robAwait(m_api.dokumentExists(s.firmId(), s.displayPosGod(), s.bearerToken(), field(QStringLiteral("vrsta"))->text(),
                                                               field(QStringLiteral("sifoj"))->text(), field(QStringLiteral("broj"))->text()));
    const bool exists = co_await dokumentExistsReply;
    if (!self)
        co_return false;
    if (exists) {
        setMessage(QStringLiteral("Dokument sa tim brojem već postoji."));
        co_return false;
    }
    co_return true;
}

// Answers whether the partner field may be left. A known code passes at once; an empty or unknown
// one, or forceMenu, opens the list, and closing the list without a choice gives false. On a
// choice it moves the focus itself, so callers test whether the field still has the focus before
// they move on; otherwise the cursor would skip a field.
QCoro::Task<bool> RobDocumentEditDialog::acceptPartner(bool forceMenu)
{
    const QString mode = partnerMode();
    if (mode.isEmpty())
        co_return true;
    const QString kind = mode == u"M" ? QStringLiteral("MAG") : QStringLiteral("PP");
    QLineEdit* line = field(QStringLiteral("sifpp"));
    QPointer<RobDocumentEditDialog> self(this);
    bool found = false;
    if (!forceMenu && !line->text().trimmed().isEmpty())
        found = co_await exactExists(kind, QStringLiteral("sifpp"));
    if (!self)
        co_return false;
    if (found)
        co_return true;
    const QString typed = line->text();
    const std::optional<QString> chosen = co_await chooseLookup(kind, typed);
    if (!self)
        co_return false;
    // The list had the keyboard, so the field gets it back first; after a cancelled choice the
    // operator continues here.
    line->setFocus();
    if (!chosen)
        co_return false;
    line->setText(*chosen);
    if (line->text().trimmed().isEmpty())
        co_return true;
    // The keyboard goes on to the next field at once: what is typed while the choice is checked
    // belongs there, and the check rewrites only this field.
    moveFocus(line, 1);
    // The chosen code goes through the same check as a typed one, which writes its stored form and
    // its name. If it fails, the focus is brought back from the next field.
    const bool known = co_await exactExists(kind, QStringLiteral("sifpp"));
    if (self && !known) {
        setMessage(QStringLiteral("Šifra ne postoji u šifarniku."));
        line->setFocus();
    }
    co_return known;
}

// The date must be valid and not later than the order's date; the same day passes. For an order of
// 10.03.2024, 10.03.2024 is accepted and 11.03.2024 refused. When the order's date cannot be read,
// only the validity counts.
bool RobDocumentEditDialog::acceptDatum()
{
    const std::optional<QDate> date = parseDate(field(QStringLiteral("datum"))->text());
    const std::optional<QDate> order = parseDate(displayValue(m_input.orderDate));
    if (!date) {
        setMessage(QStringLiteral("Datum nije ispravan (dd.mm.yyyy)."));
        return false;
    }
    if (order && *date > *order) {
        setMessage(QStringLiteral("Datum dokumenta mora biti isti ili stariji od datuma naloga ") + m_input.orderDate + u'.');
        return false;
    }
    return true;
}

// With forceMenu it just offers the list and puts the choice into the field. Otherwise a work
// order number has to exist, an unknown one opens the list, and an empty one passes. A linked
// document is not looked up here.
QCoro::Task<bool> RobDocumentEditDialog::acceptBrdok(bool forceMenu)
{
    const QString mode = robText(m_meta.value(u"brdok_mode"));
    QLineEdit* line = field(QStringLiteral("brdok"));
    QPointer<RobDocumentEditDialog> self(this);
    if (forceMenu) {
        if (mode == u"R" || mode == u"D") {
            const QString kind = mode == u"R" ? QStringLiteral("RN") : QStringLiteral("DOC");
            const QString typed = line->text();
            const std::optional<QString> chosen = co_await chooseLookup(kind, typed);
            if (self && chosen)
                line->setText(*chosen);
        }
        // False keeps the cursor in the field after a pick, so the operator sees the choice and
        // confirms it with Enter.
        co_return false;
    }
    if (mode == u"R" && !line->text().trimmed().isEmpty()) {
        const bool found = co_await exactExists(QStringLiteral("RN"), QStringLiteral("brdok"));
        if (!self)
            co_return false;
        if (!found) {
            const QString typed = line->text();
            const std::optional<QString> chosen = co_await chooseLookup(QStringLiteral("RN"), typed);
            if (!self || !chosen)
                co_return false;
            line->setText(*chosen);
            const bool known = co_await exactExists(QStringLiteral("RN"), QStringLiteral("brdok"));
            if (!self)
                co_return false;
            if (!known) {
                setMessage(QStringLiteral("Radni nalog ne postoji."));
                co_return false;
            }
        }
    }
    // This is the last of the fixed fields, so leaving it runs the checks of the whole form, and
    // an earlier mistake shows before the operator goes on to the extras.
    const bool passed = co_await checks();
    co_return passed;
}

// A document without a carrier field, or with an empty one, passes. Errors are caught and shown
// here, which lets checks() await it outside its own try block.
QCoro::Task<bool> RobDocumentEditDialog::validateCarrier()
{
    QLineEdit* line = field(QStringLiteral("prevoz"));
    if (!line || line->text().trimmed().isEmpty())
        co_return true;
    QPointer<RobDocumentEditDialog> self(this);
    try {
        const AppSession& s = m_input.session;
        // Asks the server directly and not through lookup(), which would add the partner group of
        // the document kind. Carriers are resolved against the whole partner table, whatever that
        // group is.
        auto lookupReply = robAwait(m_api.lookup(s.firmId(), s.displayPosGod(), s.bearerToken(), QStringLiteral("PP"), line->text()));
        const QList<RobLookupRow> rows = co_await lookupReply;
        if (!self)
            co_return false;
        if (const std::optional<RobLookupRow> hit = robResolveLookup(s, QStringLiteral("s_pp"), rows, line->text())) {
            line->setText(hit->sifra);
            setName(QStringLiteral("prevoz"), hit->naziv);
            co_return true;
        }
        setMessage(QStringLiteral("Prevoznik ne postoji u šifarniku partnera. Izaberite ga sa F2."));
    } catch (const std::exception& e) {
        if (self)
            setMessage(robErrorText(e));
    }
    co_return false;
}

// Checks the form of an extra field's text without the server. Blank text passes, two keys must be
// dates, the amounts must be decimal numbers, and other keys accept any text.
bool RobDocumentEditDialog::validateExtra(const QString& key, const QString& text) const
{
    if (text.trimmed().isEmpty())
        return true;
    if (key == u"datval" || key == u"datprij")
        return parseDate(text).has_value();
    if (key.startsWith(u"nkp_") || key == u"dev_iznos" || key == u"avans" || key == u"avans_pdv") {
        // A comma counts as the decimal point: "12,5", "-3" and ".5" pass, while "1.234,56" turns
        // into "1.234.56" and fails, so thousands separators are refused. The replacement is made
        // on a copy; body() sends the text as typed.
        static const QRegularExpression decimal(QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$"));
        return decimal.match(QString(text).replace(u',', u'.')).hasMatch();
    }
    return true;
}

// Picks the check for a field the operator is leaving with Enter or an arrow key; false keeps the
// cursor there. Exceptions end here as a message. One that escaped would skip the line in
// eventFilter() that clears m_validating, and Enter would stop working.
QCoro::Task<bool> RobDocumentEditDialog::validateField(QString key)
{
    QPointer<RobDocumentEditDialog> self(this);
    try {
        if (key == u"broj")
            co_return co_await acceptBroj();
        if (key == u"sifpp")
            co_return co_await acceptPartner(false);
        if (key == u"datum")
            co_return acceptDatum();
        if (key == u"brdok")
            co_return co_await acceptBrdok(false);
        if (key == u"prevoz")
            co_return co_await validateCarrier();
        if (isUserCodeKey(key)) {
            QCoro::Task<bool> checking = extraCode(key, false);
            co_return co_await checking;
        }
        if (QLineEdit* line = field(key))
            co_return validateExtra(key, line->text());
    } catch (const std::exception& e) {
        if (self)
            setMessage(robErrorText(e));
    }
    co_return false;
}

// Checks the whole form, used by save() and on leaving the document number field. The local tests
// come first and the server is asked only after they pass. The first failure ends the run with a
// message or a list, so the operator deals with one problem at a time.
QCoro::Task<bool> RobDocumentEditDialog::checks()
{
    QPointer<RobDocumentEditDialog> self(this);
    const auto text = [this](const char* key) { return field(QLatin1StringView(key))->text(); };
    if (!editing() && (text("sifoj").trimmed().isEmpty() || text("vrsta").trimmed().isEmpty() || text("broj").trimmed().isEmpty())) {
        setMessage(QStringLiteral("Magacin, dokument i broj su obavezni."));
        co_return false;
    }
    const std::optional<QDate> date = parseDate(text("datum"));
    const std::optional<QDate> order = parseDate(displayValue(m_input.orderDate));
    if (!date || (order && *date > *order)) {
        setMessage(QStringLiteral("Datum dokumenta nije ispravan ili je noviji od datuma naloga."));
        co_return false;
    }
    // Failures are gathered here and shown after the block, because a message may be set only once
    // it is known that the dialog still exists.
    std::optional<QString> failure;
    try {
        if (!editing()) {
            const bool warehouse = co_await exactExists(QStringLiteral("MAG"), QStringLiteral("sifoj"));
            if (!warehouse)
                failure = QStringLiteral("Magacin ne postoji.");
        }
        const QString mode = self ? partnerMode() : QString();
        // The partner of an existing document is looked up only when it was changed, so a document
        // whose old partner code no longer resolves can still have its other fields edited. self
        // is tested first because text() reads the dialog's fields.
        if (self && !failure && !mode.isEmpty() && !(editing() && text("sifpp") == m_input.document->sifpp)) {
            const QString kind = mode == u"M" ? QStringLiteral("MAG") : QStringLiteral("PP");
            const bool partner = co_await exactExists(kind, QStringLiteral("sifpp"));
            if (!partner)
                failure = QStringLiteral("Šifra partnera ne postoji.");
        }
    } catch (const std::exception& e) {
        failure = robErrorText(e);
    }
    if (!self)
        co_return false;
    if (failure) {
        setMessage(*failure);
        co_return false;
    }
    const bool carrier = co_await validateCarrier();
    if (!self || !carrier)
        co_return false;
    // The loop keeps its place in m_extraLabels across waits. That works because the list is not
    // changed after buildExtras() and the loop is left as soon as the dialog is gone.
    for (const QPair<QString, QString>& extra : m_extraLabels) {
        QLineEdit* line = field(extra.first);
        if (line && isUserCodeKey(extra.first) && !readOnlyExtra(extra.first)) {
            // An unknown code opens its list; closing it ends the save, the list said enough.
            QCoro::Task<bool> checking = extraCode(extra.first, false);
            const bool known = co_await checking;
            if (!self || !known)
                co_return false;
            continue;
        }
        // Check boxes have no text line, so field() gives null for them and they are skipped.
        if (line && !validateExtra(extra.first, line->text())) {
            setMessage(QStringLiteral("Neispravan podatak: ") + extra.second);
            co_return false;
        }
    }
    // Characters as the user sees them: a character outside the basic plane counts once.
    if (m_memo->toPlainText().toUcs4().size() > kMemoLimit) {
        setMessage(QStringLiteral("Dodatni opis može imati najviše 510 znakova."));
        co_return false;
    }
    co_return true;
}

// Collects the values to send, without checking them; save() calls it after checks() has passed.
JsonFields RobDocumentEditDialog::body() const
{
    JsonFields b;
    // The rows go along only if the advances were confirmed in this session, so an ordinary header
    // edit sends none. An emptied list is still sent, as an empty array.
    if (m_advances) {
        QJsonArray rows;
        for (const QVariantMap& r : *m_advances)
            rows.append(QJsonObject::fromVariantMap(r));
        b.append({QStringLiteral("advance_rows"), rows});
        if (editing()) {
            // The key is present even when the header carried no revision, with an explicit null
            // as its value.
            const QVariant revision = m_input.header.value(QStringLiteral("advance_revision"));
            b.append({QStringLiteral("advance_revision"), revision.isValid() ? QJsonValue::fromVariant(revision) : QJsonValue()});
        }
    }
    // The revision the header was read at: the server refuses the save once another session changed it.
    if (const QVariant revision = m_input.header.value(QStringLiteral("revision")); editing() && revision.isValid() && !revision.isNull())
        b.append({QStringLiteral("revision"), QJsonValue::fromVariant(revision)});
    b.append({QStringLiteral("memo_text"), m_memo->toPlainText()});
    if (!m_extraLabels.isEmpty()) {
        QJsonObject values;
        for (const auto& [key, label] : m_extraLabels) {
            // Read-only values are not the operator's input. The advance totals follow from the
            // rows and are left out here.
            if (readOnlyExtra(key))
                continue;
            if (QCheckBox* box = m_marks.value(key))
                values.insert(key, box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
            else if (QLineEdit* line = field(key))
                values.insert(key, line->text());
        }
        b.append({QStringLiteral("header_values"), values});
    }
    const auto text = [this](const char* key) { return field(QLatin1StringView(key))->text(); };
    b.append({QStringLiteral("mode"), editing() ? QStringLiteral("edit") : QStringLiteral("add")});
    b.append({QStringLiteral("vnal"), m_input.vnal});
    b.append({QStringLiteral("nalog"), m_input.nalog});
    b.append({QStringLiteral("vrsta"), text("vrsta")});
    b.append({QStringLiteral("sifoj"), text("sifoj")});
    b.append({QStringLiteral("broj"), text("broj")});
    // The hidden field may still hold a code typed for another kind, so the value is blanked
    // whenever the present kind has no partner.
    b.append({QStringLiteral("sifpp"), partnerMode().isEmpty() ? QString() : text("sifpp")});
    b.append({QStringLiteral("datum"), text("datum").trimmed()});
    b.append({QStringLiteral("brdok"), text("brdok")});
    // The key under which the document is stored, taken from the input and not from the fields.
    if (editing()) {
        b.append({QStringLiteral("old_vrsta"), m_input.document->vrsta});
        b.append({QStringLiteral("old_sifoj"), m_input.document->sifoj});
        b.append({QStringLiteral("old_broj"), m_input.document->broj});
    }
    return b;
}

// Runs the checks, fixes the values and hands them to the caller's onSave. The dialog finishes
// only when that succeeds; after an error it stays open with the typed values. Without an onSave
// the values are simply returned through the result.
QCoro::Task<void> RobDocumentEditDialog::save()
{
    if (m_busy)
        co_return;
    QPointer<RobDocumentEditDialog> self(this);
    const bool passed = co_await checks();
    if (!self || !passed)
        co_return;
    // Collected once, before the wait: the result reported at the end is exactly what was sent,
    // even if a field changes in the meantime.
    const JsonFields b = body();
    if (m_input.onSave) {
        m_busy = true;
        redraw();
        // C++ does not allow co_await inside a catch block, so the conflict is copied out and the
        // header is read again after the block.
        std::optional<RobConflictError> stale;
        try {
            co_await m_input.onSave(b);
        } catch (const RobConflictError& e) {
            stale = e;
        } catch (const std::exception& e) {
            if (self) {
                // Cleared before setMessage(), because that redraws and would otherwise leave the
                // buttons disabled.
                m_busy = false;
                setMessage(robErrorText(e));
            }
            co_return;
        }
        if (stale) {
            // Another session changed the document since it was read: its header comes again and
            // the operator's typed values stay, so that a second save lands over what it holds now.
            QString failed;
            // A new document has no stored header to read, so there only the refusal is shown.
            if (self && editing()) {
                auto reading = readStoredAgain();
                failed = co_await reading;
            }
            if (self) {
                m_busy = false;
                setMessage(failed.isEmpty() ? robErrorText(*stale)
                                            : robErrorText(*stale) + QStringLiteral(" Ponovno učitavanje nije uspelo: ") + failed);
            }
            co_return;
        }
        if (!self)
            co_return;
        m_busy = false;
    }
    // The result must be in place before the signal: the handler in showRobDocumentEditor()
    // fetches it while finished is being emitted.
    m_result = b;
    emit finished(true);
}

// A snapshot of the form as plain text, hidden key fields included, with check boxes as "1" or
// "0". Two snapshots can be compared key by key, which is how untouched fields are found.
QMap<QString, QString> RobDocumentEditDialog::shownValues() const
{
    QMap<QString, QString> shown;
    for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it)
        shown.insert(it.key(), it.value()->text());
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it)
        shown.insert(it.key(), it.value()->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    shown.insert(QStringLiteral("memo_text"), m_memo->toPlainText());
    return shown;
}

// Fetches the stored document after a refused save and merges it into the form. Returns an empty
// text on success and the error text on failure, so the caller can show it next to the reason for
// the refusal.
QCoro::Task<QString> RobDocumentEditDialog::readStoredAgain()
{
    QPointer<RobDocumentEditDialog> self(this);
    // Both references point into the dialog and are used only to start the request. They must not
    // be read after the wait, when the dialog may be gone.
    const RobDokument& doc = *m_input.document;
    const AppSession& session = m_input.session;
    try {
        auto reading = robAwait(m_api.dokumentDetalj(session.firmId(), session.displayPosGod(), session.bearerToken(), doc.vrsta, doc.sifoj,
                                                     doc.broj));
        const RobDocumentDetail fresh = co_await reading;
        if (self)
            takeStoredHeader(fresh.header);
    } catch (const std::exception& e) {
        // Shown beside the refusal: the next save is refused again until a read succeeds.
        co_return robErrorText(e);
    }
    co_return QString();
}

// Merges a newly read header into the open form, taking stored values only where the operator
// changed nothing. If the form opened with document number "12" and the server now holds "15", an
// untouched field shows "15", while a field in which the operator typed "13" keeps "13".
void RobDocumentEditDialog::takeStoredHeader(const QVariantMap& header)
{
    const RobDokument stored = RobDokument::fromJson(QJsonObject::fromVariantMap(header));
    const QMap<QString, QString> shown = shownValues();
    // Compares against the snapshot taken before the loops, so values written by the merge itself
    // do not affect the decision for later fields.
    const auto untouched = [&](const QString& key) { return m_opened.contains(key) && shown.value(key) == m_opened.value(key); };
    // These three are taken from the parsed document; the other fields are read from the header
    // under their own key.
    const QMap<QString, QString> plain{{QStringLiteral("sifpp"), stored.sifpp},
                                       {QStringLiteral("brdok"), stored.brdok},
                                       {QStringLiteral("datum"), displayValue(stored.datum)}};
    for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it) {
        const QString& key = it.key();
        // The key parts stay as they are, since they say which document is being edited. Read-only
        // fields are skipped too.
        if (key == u"sifoj" || key == u"vrsta" || key == u"broj" || !untouched(key) || readOnlyExtra(key))
            continue;
        const QString text = plain.contains(key) ? plain.value(key) : displayValue(header.value(key));
        // The text goes in before the name, because setName() ties the name to the text it finds.
        it.value()->setText(text);
        const QString name = key == u"sifpp" ? QStringLiteral("partner_naziv") : key + QStringLiteral("_naziv");
        if (m_names.contains(key) && header.contains(name))
            setName(key, robVariantText(header.value(name)));
    }
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it) {
        if (untouched(it.key()))
            it.value()->setChecked(robCheckboxTrue(header.value(it.key())));
    }
    if (untouched(QStringLiteral("memo_text")))
        m_memo->setPlainText(robDocumentMemo(header));
    // The advance totals follow the stored rows unless the operator edited the advances here.
    if (!m_advances) {
        for (const char* key : {"nkp_2", "nkp_3"}) {
            if (QLineEdit* line = field(QLatin1StringView(key)))
                line->setText(displayValue(header.value(QLatin1StringView(key))));
        }
    }
    // body() takes the revisions from this header, so the next save is sent with the revision just
    // read and no longer with the one that was refused. readOnlyExtra() looks at its advance rows
    // as well, hence the redraw below.
    m_input.header = header;
    m_input.document = stored;
    m_opened = shownValues();
    redraw();
}

// Does nothing while a request is running, so the editor cannot be closed in the middle of a save
// whose outcome is still unknown.
void RobDocumentEditDialog::cancel()
{
    if (!m_busy)
        emit finished(false);
}

// ---- pickers and keys ----

QCoro::Task<void> RobDocumentEditDialog::chooseDate(QString key)
{
    QLineEdit* line = field(key);
    const std::optional<QDate> order = parseDate(displayValue(m_input.orderDate));
    ZuvDatePickerDialog::Options options;
    options.firstDate = QDate(1990, 1, 1);
    // The document date cannot be picked later than the order's date, the same limit that
    // acceptDatum() applies to typed text. Other dates have a wide fixed range.
    options.lastDate = key == u"datum" && order ? *order : QDate(2100, 1, 1);
    QString datePart = line->text();
    // Finds a date at the very end of the text, with or without a closing dot. In "Beograd,
    // 05.03.2024." it captures "05.03.2024.", and the dot is cut off below because parseDate()
    // would refuse it.
    static const QRegularExpression tail(QStringLiteral("\\d{1,2}\\.\\d{1,2}\\.\\d{4}\\.?\\s*$"));
    const QRegularExpressionMatch m = key == u"mestopr" ? tail.match(line->text()) : QRegularExpressionMatch();
    if (key == u"mestopr") {
        datePart = m.hasMatch() ? m.captured(0).trimmed() : QString();
        if (datePart.endsWith(u'.'))
            datePart.chop(1);
    }
    std::optional<QDate> initial = parseDate(datePart);
    // The calendar opens on the first date that can be read: the field's own, then the document
    // date, then the order's date for "datum" itself or today for the others. A start beyond the
    // allowed range is pulled back to its last day.
    if (!initial)
        initial = parseDate(field(QStringLiteral("datum"))->text());
    if (!initial)
        initial = key == u"datum" && order ? order : std::optional<QDate>(QDate::currentDate());
    if (*initial > options.lastDate)
        initial = options.lastDate;
    options.initialDate = initial;
    QPointer<RobDocumentEditDialog> self(this);
    const std::optional<QDate> picked = co_await showZuvDatePicker(this, options);
    if (!self)
        co_return;
    if (picked) {
        if (key != u"mestopr") {
            line->setText(dateText(*picked));
        } else if (m.hasMatch()) {
            // Only the date is exchanged and the place before it stays: "Beograd, 05.03.2024."
            // with 7 March picked becomes "Beograd, 07.03.2024".
            line->setText(line->text().left(m.capturedStart(0)) + dateText(*picked));
        } else {
            // Text without a date gets one appended. Trailing spaces and one comma are removed
            // first, so "Beograd" and "Beograd, " both end up as "Beograd, 07.03.2024"; an empty
            // field gets the date alone.
            QString rest = line->text();
            while (!rest.isEmpty() && rest.back().isSpace())
                rest.chop(1);
            if (rest.endsWith(u','))
                rest.chop(1);
            line->setText(rest.isEmpty() ? dateText(*picked) : rest + QStringLiteral(", ") + dateText(*picked));
        }
    }
    line->setFocus();
}

// Opens the advances with the rows confirmed earlier in this session, or else with those saved in
// the header. Closing without confirming changes nothing. Confirmed rows stay in m_advances until
// body() sends them.
QCoro::Task<void> RobDocumentEditDialog::editAdvances()
{
    QList<QVariantMap> rows;
    if (m_advances) {
        rows = *m_advances;
    } else {
        const QVariantList saved = m_input.header.value(QStringLiteral("advance_rows")).toList();
        for (const QVariant& v : saved)
            rows.append(v.toMap());
    }
    QPointer<RobDocumentEditDialog> self(this);
    const std::optional<QList<QVariantMap>> confirmed = co_await showRobAdvancesDialog(this, m_input.session, m_api, rows);
    if (!self || !confirmed)
        co_return;
    m_advances = confirmed;
    ZuvNumber all, tax;
    // The first total sums the bases, the taxes and the untaxed part; the second sums the taxes
    // alone. A row with osn_o 100, pdv_o 20, osn_p 50, pdv_p 5 and bezpor 10 gives 185.00 and
    // 25.00. Rounding to two decimals follows the summing, so it does not add up row by row.
    for (const QVariantMap& r : *confirmed) {
        for (const char* key : {"osn_o", "pdv_o", "osn_p", "pdv_p", "bezpor"})
            all = all + RobAdvancesDialog::number(r.value(QLatin1StringView(key)));
        for (const char* key : {"pdv_o", "pdv_p"})
            tax = tax + RobAdvancesDialog::number(r.value(QLatin1StringView(key)));
    }
    if (QLineEdit* total = field(QStringLiteral("nkp_2")))
        total->setText(all.round(2).fixed(2));
    if (QLineEdit* vat = field(QStringLiteral("nkp_3")))
        vat->setText(tax.round(2).fixed(2));
    // The totals now follow from confirmed rows, and the redraw makes both fields read-only.
    redraw();
}

// Opens the list or calendar that belongs to a field, for its button and for F2 alike. Keys
// without one are ignored, and so is a call made while the server is answering.
void RobDocumentEditDialog::pick(const QString& key)
{
    if (m_busy)
        return;
    QPointer<RobDocumentEditDialog> self(this);
    if (key == u"datum" || isDateKey(key)) {
        chooseDate(key);
    } else if (key == u"sifpp") {
        [](QPointer<RobDocumentEditDialog> self) -> QCoro::Task<void> {
            try {
                const bool accepted = co_await self->acceptPartner(true);
                // A chosen partner has sent the keyboard on already.
                if (accepted && self && self->field(QStringLiteral("sifpp"))->hasFocus())
                    self->moveFocus(self->field(QStringLiteral("sifpp")), 1);
            } catch (const std::exception& e) {
                if (self)
                    self->setMessage(robErrorText(e));
            }
        }(self);
    } else if (key == u"brdok") {
        // The result is not needed: with forceMenu it is false in every case, and errors from
        // reading the list are shown by chooseLookup().
        acceptBrdok(true);
    } else if (isUserCodeKey(key)) {
        [](QPointer<RobDocumentEditDialog> self, QString key) -> QCoro::Task<void> {
            QCoro::Task<bool> picking = self->extraCode(key, true);
            co_await picking;
            if (self && self->field(key))
                self->field(key)->setFocus();
        }(self, key);
    } else if (key == u"prevoz") {
        [](QPointer<RobDocumentEditDialog> self) -> QCoro::Task<void> {
            ZuvSifarnikPickerOptions options;
            options.initialCode = self->field(QStringLiteral("prevoz"))->text();
            const auto chosen = co_await openSifarnikPicker(self, QStringLiteral("partneri"), self->m_input.session,
                                                            QStringLiteral("Prevoznik — poslovni partneri"), options);
            if (!self)
                co_return;
            if (chosen) {
                self->field(QStringLiteral("prevoz"))->setText(ZuvSifarnik::rowCode(*chosen));
                // The picked code is checked like a typed one, which also fetches the name to show
                // beside it.
                co_await self->validateCarrier();
            }
            if (self)
                self->field(QStringLiteral("prevoz"))->setFocus();
        }(self);
    }
}

// Checks one of the firm's own code fields against its table, or lets the operator choose. With
// pick the list opens at once; without it, only for a code that is not found. Empty text passes
// and clears the name. Closing the list gives false and leaves the field as it was.
QCoro::Task<bool> RobDocumentEditDialog::extraCode(QString key, bool pick)
{
    QPointer<RobDocumentEditDialog> self(this);
    // The digit of the key selects the table: "sif_2" gives "s_s2". Other keys would produce a
    // wrong table name, so callers test isUserCodeKey() first.
    const QString table = QStringLiteral("s_s") + key.mid(4);
    try {
        const SifarnikRepository repository(m_input.session);
        QFuture<void> preparing = repository.prepareLookup(table);
        // rowInRam() below answers without waiting, so the table has to be prepared before it is
        // asked.
        co_await preparing;
        if (!self || !field(key))
            co_return false;
        const QString text = field(key)->text();
        if (!pick && text.trimmed().isEmpty()) {
            setName(key, QString());
            co_return true;
        }
        const SifarnikRow row = repository.rowInRam(table, text);
        QVariantMap found = row ? row.toMap() : QVariantMap();
        if (pick || !row) {
            QString title = key;
            for (const auto& [extra, label] : m_extraLabels)
                if (extra == key)
                    title = label.trimmed();
            ZuvSifarnikPickerOptions options;
            options.initialCode = text;
            QCoro::Task<std::optional<QVariantMap>> picking = openSifarnikPicker(this, key, m_input.session, title, options);
            const std::optional<QVariantMap> chosen = co_await picking;
            if (!self || !chosen || !field(key))
                co_return false;
            found = *chosen;
            // The column name may come in lower or upper case, so the second spelling serves as
            // the fallback. The code is written before the name is set, as setName() requires.
            field(key)->setText(robVariantText(found.value(QStringLiteral("sifra"), found.value(QStringLiteral("SIFRA")))));
        }
        setName(key, robVariantText(found.value(QStringLiteral("naziv"), found.value(QStringLiteral("NAZIV")))));
        co_return true;
    } catch (const std::exception& e) {
        if (self)
            setMessage(robErrorText(e));
    }
    co_return false;
}

// Lists the widgets that Enter and the arrow keys step through, in the order they appear on the
// form. It is worked out anew for each move because the partner field comes and goes with the kind
// and the totals can become read-only. The memo is always last, so the list is never empty.
QList<QWidget*> RobDocumentEditDialog::focusOrder() const
{
    QList<QWidget*> order;
    for (const char* key : {"broj", "sifpp", "datum", "brdok"}) {
        QLineEdit* line = field(QLatin1StringView(key));
        if (line && line->isVisible() && line->isEnabled())
            order.append(line);
    }
    for (const auto& [key, label] : m_extraLabels) {
        QWidget* w = m_marks.contains(key) ? static_cast<QWidget*>(m_marks.value(key)) : field(key);
        if (w && w->isEnabled() && w->focusPolicy() != Qt::NoFocus)
            order.append(w);
    }
    order.append(m_memo);
    return order;
}

// Steps through focusOrder(). A step past either end leaves the focus where it is, and a widget
// that is not in the list, such as one just hidden, sends the focus to the first field.
void RobDocumentEditDialog::moveFocus(QWidget* from, int step)
{
    const QList<QWidget*> order = focusOrder();
    const int at = int(order.indexOf(from));
    const int next = at < 0 ? 0 : at + step;
    if (next >= 0 && next < order.size())
        order[next]->setFocus();
}

// Handles the keys of the lists, text lines, check boxes and memo before those widgets see them.
// Returning true consumes the key; keys without a meaning here go on to the widget.
bool RobDocumentEditDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    const int key = e->key();
    // Cancel and save come first so that they work from any watched widget, the memo included.
    // Alt+P is handled here for new documents too, whose button text carries no mnemonic.
    if (key == Qt::Key_Escape || (key == Qt::Key_P && (e->modifiers() & Qt::AltModifier))) {
        keyPressEvent(e);
        return true;
    }
    auto* combo = qobject_cast<QComboBox*>(watched);
    if (combo && key != Qt::Key_F2 && !e->text().trimmed().isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // The first option whose code starts with the typed letter is chosen, as if picked.
        const QString letter = e->text().trimmed().left(1).toUpper();
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemData(i).toString().trimmed().toUpper().startsWith(letter)) {
                // Setting the index from code does not emit activated, so the selection step is
                // called directly below.
                combo->setCurrentIndex(i);
                if (combo == m_magList)
                    selectMag(combo->itemData(i).toString());
                else
                    selectDoc(combo->itemData(i).toString());
                return true;
            }
        }
        // No code starts with that letter, so the combo box gets the key and applies its own
        // handling.
        return false;
    }
    auto* line = qobject_cast<QLineEdit*>(watched);
    if (!line)
        return QWidget::eventFilter(watched, event);
    const QString fieldKey = m_lines.key(line);
    if (key == Qt::Key_F2) {
        pick(fieldKey);
        return true;
    }
    const bool forward = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down;
    if ((forward || key == Qt::Key_Up) && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // The key is swallowed while a check or request is running. A held or repeated Enter would
        // otherwise start a second check and could move the focus twice.
        if (m_busy || m_validating)
            return true;
        m_validating = true;
        QPointer<RobDocumentEditDialog> self(this);
        QPointer<QLineEdit> from(line);
        [](QPointer<RobDocumentEditDialog> self, QPointer<QLineEdit> from, QString fieldKey, int step) -> QCoro::Task<void> {
            const bool valid = co_await self->validateField(fieldKey);
            if (!self)
                co_return;
            // Cleared whatever the check said, or the operator could not leave the field after
            // correcting it.
            self->m_validating = false;
            // A field whose check sent the keyboard on (a partner chosen from its list) is left alone.
            if (valid && from && from->hasFocus())
                self->moveFocus(from, step);
        }(self, from, fieldKey, key == Qt::Key_Up ? -1 : 1);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Reached from eventFilter() for the watched widgets, and by Qt's normal passing of unhandled keys
// when the focus is elsewhere, for example on a button.
void RobDocumentEditDialog::keyPressEvent(QKeyEvent* event)
{
    // Neither key does anything while the editor waits for the server.
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    if (event->key() == Qt::Key_P && (event->modifiers() & Qt::AltModifier)) {
        if (!m_busy)
            save();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Opens the editor as a dialog and waits until it closes. Returns the confirmed fields, or nullopt
// when the operator cancelled or the dialog went away without a save.
QCoro::Task<std::optional<JsonFields>> showRobDocumentEditor(QWidget* context, RobDocumentEditorInput input)
{
    // Shared between this coroutine and the handler in the dialog, since the two have separate
    // lifetimes and either may end first.
    auto result = std::make_shared<std::optional<JsonFields>>();
    ZuvResizableDialogConfig config;
    config.session = zuvDesktopSession(input.session);
    config.geometryId = QStringLiteral("rob.document.editor");
    const QSize screen = context && context->screen() ? context->screen()->availableSize() : QSize(1280, 900);
    // The height is 68 percent of the screen, but at least 420: a screen height of 900 gives 612,
    // while 600 would give 408 and is raised to 420.
    config.initialSize = QSizeF(620, qMax(420.0, screen.height() * 0.68));
    // The caller's input may be gone once this suspends: the dialog keeps its own copy.
    const RobDocumentEditorInput copy = input;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [=](ZuvDialogSurface* s) {
            QPointer<ZuvDialogSurface> guard(s);
            return new ZuvResizableDialog(s, config, [=](QWidget* parent) {
                auto* dialog = new RobDocumentEditDialog(copy, parent);
                QPointer<RobDocumentEditDialog> editor(dialog);
                QObject::connect(dialog, &RobDocumentEditDialog::finished, dialog, [guard, editor, result](bool saved) {
                    // The result is stored before finish() is called, because finishing is what
                    // lets the waiting coroutine go on and read it.
                    if (saved && editor)
                        *result = editor->result();
                    if (guard)
                        guard->finish(saved);
                });
                return dialog;
            });
        },
        ZuvDialogOptions{false});
    co_await zuvDialogResult(surface);
    co_return *result;
}

} // namespace zuv
