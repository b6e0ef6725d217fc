/*
 * Runs the depreciation calculation for one finance order in a dialog and writes the result into
 * that order. A preview sends the chosen parameters to the server, recomputes the rows locally
 * from the inputs in the reply, and keeps the result only if both sides agree. Apply then sends
 * back the parameters and fingerprint of that kept reply, after a confirmation. Touching a
 * parameter drops the kept reply, so what is written belongs to the rows on screen. Both actions
 * pass through run, which admits one at a time, shows failures and refreshes the controls; a
 * successful write closes the dialog with true.
 */
#include "goods/reports/rob_amortization_dialog.h"

#include "app/desktop/zuv_native_preview.h"
#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "finance/orders/fin_periodic_api.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "goods/reports/engine/rob_amortization_engine.h"
#include "goods/reports/rob_report_widgets.h"
#include "goods/robno_app.h"
#include "platform/app_error.h"
#include "platform/decimal/zuv_decimal.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QRegularExpression>
#include <QToolButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The failures of the preview and the apply, as the message line shows them; a value the decimal
// cannot read keeps the decimal's own text.
QString failureText(const std::exception& e)
{
    if (const auto* decimal = dynamic_cast<const ZuvDecimalFormatError*>(&e))
        return decimal->message();
    // An AppError with the text "Neispravan datum obračuna." is shown as "Bad state: Neispravan
    // datum obračuna.", while a decimal format error, tested before it, gets no prefix.
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        return QStringLiteral("Bad state: ") + app->message();
    return QStringLiteral("Bad state: ") + QString::fromUtf8(e.what());
}

// Turns a displayed date into the form the API takes, so "31.01.2024" becomes "2024-01-31".
// Unreadable text gives an empty string instead of an exception, which lets each caller raise its
// own message.
QString isoOf(const QString& typed)
{
    const std::optional<QDate> d = zuvParseDateOnly(zuvDateOnly(typed));
    return d ? d->toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

} // namespace

// The order's date must be readable, so unlike isoOf this throws instead of returning an empty
// string. The calendar catches that and opens without an initial date; parameters lets it travel
// up to run, which shows it.
QString robAmortizationApiDate(const QString& text)
{
    const QString iso = isoOf(text);
    if (iso.isEmpty())
        throw AppError(QStringLiteral("Neispravan datum obračuna."));
    return iso;
}

// Recomputes the rows from the server's inputs in their given order, which robAmortizationAgrees
// depends on because it compares by position. One input that is not an object aborts the whole
// calculation, so a partial list is never returned.
QList<QJsonObject> robAmortizationLocalRows(const QJsonArray& inputs, const QJsonObject& parameters)
{
    QList<QJsonObject> rows;
    for (const QJsonValue& input : inputs) {
        if (!input.isObject())
            throw AppError(QStringLiteral("Neispravan red obračuna."));
        // An input for which the engine yields no row is left out, so three inputs may give two
        // rows. The server's list has to leave out the same ones or the sizes differ.
        if (std::optional<QJsonObject> row = robAmortizationRow(input.toObject(), parameters))
            rows.append(std::move(*row));
    }
    return rows;
}

// Compares position by position, so the same rows in another order count as a disagreement. Only
// the four listed keys decide; a difference in another column, such as the name, is not noticed.
// Two empty lists agree.
bool robAmortizationAgrees(const QList<QJsonObject>& local, const QJsonArray& server)
{
    if (local.size() != server.size())
        return false;
    for (qsizetype i = 0; i < local.size(); ++i) {
        // An element that is not an object becomes an empty one, whose values are undefined and so
        // differ from those a local row holds.
        const QJsonObject other = server[i].toObject();
        // JSON values are compared with their type and exact text: the string "10.50" equals
        // neither the number 10.5 nor the string "10.5". The engine must therefore write amounts
        // and days in the same form as the server.
        for (const char* key : {"sifra", "warehouse", "amount", "days"}) {
            if (local[i].value(QLatin1StringView(key)) != other.value(QLatin1StringView(key)))
                return false;
        }
    }
    return true;
}

// Builds the controls, registers the inputs under the keys that parameters later reads, and leaves
// the dialog with an empty table. Signals fired on the way may reach invalidate, which returns
// early because no preview is held yet; otherwise redraw would touch widgets that do not exist.
RobAmortizationDialog::RobAmortizationDialog(AppSession session, QString vnal, QString nalog, QString date, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_vnal(std::move(vnal))
    , m_nalog(std::move(nalog))
    , m_date(std::move(date))
    , m_api(std::make_unique<FinPeriodicApi>(m_session, QStringLiteral("/rob/amortization")))
{
    setObjectName(QStringLiteral("robAmortizationDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(QStringLiteral("Nalog ") + m_vnal + u'/' + m_nalog + QStringLiteral(" • Datum ") + zuvD2c(m_date), this));

    // The parameters run left to right and wrap as the dialog narrows.
    ZuvFlowLayout* controls = ZuvFlowLayout::inNewBox(this, 10);
    controls->setVerticalSpacing(8);
    // Makes a plain text input and files it in m_fields under its key. The same key forms the
    // object name, so renaming one affects parameters, field and lookups by name together.
    const auto text = [this](const char* key, const QString& hint = {}) {
        auto* edit = new ZuvEditInput(this);
        edit->setReplaceOnTyping(false);
        edit->setObjectName(QStringLiteral("robAmortization_") + QLatin1StringView(key));
        edit->setPlaceholderText(hint);
        // The preview stands for the parameters as they were: any touch of a field discards it, its
        // text, a move of its cursor or selection, and entering it.
        connect(edit, &QLineEdit::textChanged, this, [this] { invalidate(); });
        connect(edit, &QLineEdit::cursorPositionChanged, this, [this] { invalidate(); });
        connect(edit, &QLineEdit::selectionChanged, this, [this] { invalidate(); });
        // QLineEdit has no signal for gaining focus, so entering the field is caught through
        // eventFilter.
        edit->installEventFilter(this);
        m_fields.insert(QLatin1StringView(key), edit);
        return edit;
    };
    // A code field of the framework over its code list: F2 or its search button picks, Enter
    // checks the typed code against the list and moves on, or opens the list.
    const auto code = [this](const char* key, const QString& label, const QString& table) {
        ZuvCodeListFieldOptions options;
        options.repository = SifarnikRepository(m_session);
        options.table = table;
        const QString name = QLatin1StringView(key);
        auto* lookup = ZuvSifarnik::field(label, [this, name] { pickCode(name); }, options, this);
        // The label above every control of the row names it, as for the others.
        lookup->label()->setVisible(false);
        QLineEdit* edit = lookup->edit();
        edit->setObjectName(QStringLiteral("robAmortization_") + name);
        connect(edit, &QLineEdit::textChanged, this, [this] { invalidate(); });
        connect(edit, &QLineEdit::cursorPositionChanged, this, [this] { invalidate(); });
        connect(edit, &QLineEdit::selectionChanged, this, [this] { invalidate(); });
        edit->installEventFilter(this);
        // The inner line edit goes into m_fields like a plain input, so parameters reads both
        // kinds alike. The surrounding code field is kept separately because enabling it and
        // setting a resolved code go through the field itself.
        m_fields.insert(name, edit);
        m_codeFields.insert(name, lookup);
        m_codeTables.insert(name, table);
        return lookup;
    };
    // Each item carries a label for the user and a value for the request; parameters sends the
    // value, so labels can be reworded without changing what the server receives.
    const auto choice = [this](const QList<QPair<QString, QVariant>>& items) {
        auto* box = new QComboBox(this);
        for (const auto& [label, value] : items)
            box->addItem(label, value);
        // Connected after the items are added, since adding the first one already moves the
        // current index from -1 to 0.
        connect(box, &QComboBox::currentIndexChanged, this, [this] { invalidate(); });
        return box;
    };
    const auto flag = [this](const QString& label, bool on) {
        auto* box = new QCheckBox(label, this);
        box->setChecked(on);
        box->setFixedWidth(280);
        connect(box, &QCheckBox::toggled, this, [this] { invalidate(); });
        return box;
    };
    // Made in the order drawn, which is the order Tab walks.
    controls->addWidget(robLabelled(QStringLiteral("Osnovno sredstvo od"), code("sifra_od", QStringLiteral("Osnovno sredstvo od"), QStringLiteral("s_roba")), 225, this));
    controls->addWidget(robLabelled(QStringLiteral("Osnovno sredstvo do"), code("sifra_do", QStringLiteral("Osnovno sredstvo do"), QStringLiteral("s_roba")), 225, this));
    controls->addWidget(robLabelled(QStringLiteral("Magacin OS (prazno = svi)"), code("warehouse", QStringLiteral("Magacin OS (prazno = svi)"), QStringLiteral("s_mag")), 225, this));
    m_basis = choice({{QStringLiteral("Nabavna vrednost"), QStringLiteral("purchase")}, {QStringLiteral("Sadašnja vrednost"), QStringLiteral("current")}});
    m_basis->setObjectName(QStringLiteral("robAmortization_basis"));
    controls->addWidget(robLabelled(QStringLiteral("Osnovica"), m_basis, 225, this));
    m_group = choice({{QStringLiteral("Amortizacione grupe"), QStringLiteral("amg")}, {QStringLiteral("Poreske grupe"), QStringLiteral("rvg")}});
    m_group->setObjectName(QStringLiteral("robAmortization_group"));
    controls->addWidget(robLabelled(QStringLiteral("Stope"), m_group, 225, this));
    // Dates by the overwrite mask, or by the calendar beside the field, which opens on the order's day.
    const auto dateField = [this, &text](const char* key) {
        auto* edit = static_cast<ZuvEditInput*>(text(key, QStringLiteral("dd.MM.yyyy")));
        edit->setDateField(true);
        auto* box = new QWidget(this);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(edit, 1);
        auto* calendar = new QToolButton(box);
        // calendarButton rebuilds this exact name to find the button, so the prefix and the suffix
        // must stay the same in both places.
        calendar->setObjectName(QStringLiteral("robAmortization_") + QLatin1StringView(key) + QStringLiteral("_calendar"));
        calendar->setIcon(zuvIcon(ZuvIcon::Calendar));
        calendar->setText(QStringLiteral("…"));
        calendar->setToolTip(QStringLiteral("Izaberite datum"));
        // The picker stays open across a suspension, so the field is held by a pointer that turns
        // null if it is destroyed meanwhile.
        QPointer<ZuvEditInput> target(edit);
        connect(calendar, &QToolButton::clicked, this, [this, target] { pickDate(target); });
        m_calendars << calendar;
        row->addWidget(calendar);
        return box;
    };
    controls->addWidget(robLabelled(QStringLiteral("Aktiviranje OS od"), dateField("activation_from"), 225, this));
    controls->addWidget(robLabelled(QStringLiteral("Aktiviranje OS do"), dateField("activation_to"), 225, this));
    m_days = choice({{QStringLiteral("365"), 365}, {QStringLiteral("366"), 366}});
    bool numeric = false;
    const int year = m_session.displayPosGod().trimmed().toInt(&numeric);
    m_days->blockSignals(true);
    // Preselects the length of the session's year: 2024 gives index 1, which is 366, while 2023
    // gives index 0, which is 365. Text that is not a number also falls back to 365. The user can
    // still change it.
    m_days->setCurrentIndex(numeric && QDate::isLeapYear(year) ? 1 : 0);
    m_days->blockSignals(false);
    m_days->setObjectName(QStringLiteral("robAmortization_days"));
    controls->addWidget(robLabelled(QStringLiteral("Dana u godini"), m_days, 140, this));
    m_deduct = flag(QStringLiteral("Umanjiti za prethodne amortizacije"), true);
    controls->addWidget(m_deduct);
    m_daily = flag(QStringLiteral("Proporcionalno po danima (od 2019)"), true);
    controls->addWidget(m_daily);
    m_zero = flag(QStringLiteral("Uključiti iznose zaokružene na nulu"), false);
    controls->addWidget(m_zero);
    column->addWidget(controls->parentWidget());
    m_previewButton = new QPushButton(QStringLiteral("Pripremi pregled"), this);
    m_previewButton->setObjectName(QStringLiteral("robAmortizationPreview"));
    m_applyButton = new QPushButton(QStringLiteral("Upiši u nalog"), this);
    m_applyButton->setObjectName(QStringLiteral("robAmortizationApply"));
    controls->addWidget(m_previewButton);
    controls->addWidget(m_applyButton);
    // run receives a function rather than a started task, so preview begins only after the busy
    // check has passed and the controls are locked.
    connect(m_previewButton, &QPushButton::clicked, this, [this] { run([this] { return preview(); }); });
    connect(m_applyButton, &QPushButton::clicked, this, [this] { run([this] { return apply(); }); });

    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    column->addWidget(m_progress);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("robAmortizationMessage"));
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    m_focus = new ZuvFocusNode(QStringLiteral("rob-amortization-table"), this);
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("robAmortizationTable"));
    column->addWidget(m_table, 1);

    // The question is a replaceable function member that apply awaits. This default captures
    // nothing and takes its arguments by value, so they live in the coroutine's own frame while
    // the dialog waits for an answer.
    confirm = [](QWidget* context, QString question) -> QCoro::Task<bool> {
        QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [question](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setTitle(QStringLiteral("Obračun amortizacije"));
            dialog->setText(question);
            dialog->setKeyboardActions(true);
            dialog->addCloseAction(QStringLiteral("Odustani"), false);
            dialog->addCloseAction(QStringLiteral("Upiši"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            return dialog;
        });
        QCoro::Task<QVariant> answer = zuvDialogResult(surface);
        const QVariant result = co_await std::move(answer);
        // A dialog closed without an answer gives an invalid value, which counts as a refusal.
        co_return result.isValid() && result.toBool();
    };
    // Must come last, because redraw touches the buttons, the progress bar, the message and the
    // table made above. It also starts the apply button disabled.
    redraw();
}

RobAmortizationDialog::~RobAmortizationDialog() = default;

// Lets the user choose a date for one activation bound. Cancelling leaves the field's text as it
// was.
QCoro::Task<void> RobAmortizationDialog::pickDate(QPointer<ZuvEditInput> field)
{
    ZuvDatePickerDialog::Options options;
    options.firstDate = QDate(1900, 1, 1);
    options.lastDate = QDate(2100, 1, 1);
    // The order's day, whatever the field holds.
    try {
        options.initialDate = QDate::fromString(robAmortizationApiDate(m_date), Qt::ISODate);
    } catch (const AppError&) {
        // An order without a readable date: the picker opens on today.
    }
    QCoro::Task<std::optional<QDate>> picking = showZuvDatePicker(this, options);
    const std::optional<QDate> picked = co_await std::move(picking);
    // After the wait only the field is used, not the dialog's members, so the check on the field's
    // pointer covers the case where it was destroyed meanwhile.
    if (field && picked)
        field->setText(picked->toString(QStringLiteral("dd.MM.yyyy")));
    // Focus returns to the field after a cancelled pick too. Gaining focus passes through
    // eventFilter, so a held preview is dropped even though the date did not change.
    if (field)
        field->setFocus(Qt::OtherFocusReason);
}

// An unknown key gives null, not an exception.
QLineEdit* RobAmortizationDialog::field(const QString& key) const
{
    return m_fields.value(key);
}

ZuvCodeListField* RobAmortizationDialog::codeField(const QString& key) const
{
    return m_codeFields.value(key);
}

// Opens the code list that belongs to the field, starting from the code already typed. The key is
// taken by value because the coroutine outlives the call that started it.
QCoro::Task<void> RobAmortizationDialog::pickCode(QString key)
{
    QPointer<ZuvCodeListField> lookup = m_codeFields.value(key);
    if (!lookup)
        co_return;
    try {
        ZuvSifarnikOpenOptions options;
        options.initialCode = lookup->text();
        QCoro::Task<std::optional<QVariantMap>> opening =
            ZuvSifarnik::open(this, SifarnikRepository(m_session), m_codeTables.value(key), options);
        const std::optional<QVariantMap> row = co_await std::move(opening);
        // A closed list without a choice gives no row, and the typed code stays.
        if (lookup && row)
            lookup->setText(ZuvSifarnik::rowCode(*row));
    } catch (const std::exception& e) {
        // The failure appears at the field itself and not in the message line, since picking a
        // code does not go through run.
        if (lookup)
            zuvShowTransientMessage(lookup, QString::fromUtf8(e.what()));
    }
    if (lookup)
        lookup->edit()->setFocus(Qt::OtherFocusReason);
}

// Searches by object name, so a key without a calendar, such as "warehouse", gives null.
QToolButton* RobAmortizationDialog::calendarButton(const QString& key) const
{
    for (QToolButton* calendar : m_calendars)
        if (calendar->objectName() == QStringLiteral("robAmortization_") + key + QStringLiteral("_calendar"))
            return calendar;
    return nullptr;
}

QString RobAmortizationDialog::message() const
{
    return m_message->text();
}

// Escape closes the dialog and reports whether the write was done. While an action runs it does
// nothing, but the event is still accepted so that it does not travel on to a parent widget.
void RobAmortizationDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (!m_busy && onClose)
            onClose(m_applied);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Collects the request parameters from the controls. It throws if the order's date or a filled
// activation bound cannot be read, so nothing is sent in that case.
QJsonObject RobAmortizationDialog::parameters() const
{
    const auto bound = [this](const char* key) {
        const QString typed = m_fields.value(QLatin1StringView(key))->text();
        // The mask left without a digit is an empty field.
        if (!typed.contains(QRegularExpression(QStringLiteral("[0-9]"))))
            return QString();
        // An untouched mask such as "  .  .    " has returned an empty bound above. Once a digit
        // is present the text must be a full readable date; a value like "45.01.2024" throws
        // instead of silently widening the period.
        const QString iso = isoOf(typed);
        if (iso.isEmpty())
            throw AppError(QStringLiteral("Neispravan period aktiviranja."));
        return iso;
    };
    return QJsonObject{{"vnal", m_vnal},
                       {"nalog", m_nalog},
                       {"date", robAmortizationApiDate(m_date)},
                       {"basis", m_basis->currentData().toString()},
                       {"group", m_group->currentData().toString()},
                       {"daily", m_daily->isChecked()},
                       {"deduct_previous", m_deduct->isChecked()},
                       {"include_zero", m_zero->isChecked()},
                       {"year_days", m_days->currentData().toInt()},
                       {"warehouse", m_fields.value(QStringLiteral("warehouse"))->text()},
                       {"sifra_od", m_fields.value(QStringLiteral("sifra_od"))->text()},
                       {"sifra_do", m_fields.value(QStringLiteral("sifra_do"))->text()},
                       {"activation_from", bound("activation_from")},
                       {"activation_to", bound("activation_to")}};
}

// Drops the preview when a line edit gains focus, then hands the event on, so the field still
// handles it normally.
bool RobAmortizationDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && qobject_cast<QLineEdit*>(watched))
        invalidate();
    return QWidget::eventFilter(watched, event);
}

// Discards the preview whenever a parameter may have changed. A reply can be held with no rows,
// when the server found nothing to depreciate, so both are tested before returning early.
void RobAmortizationDialog::invalidate()
{
    // Nothing held: nothing to discard, and the table need not be built again for every key.
    if (!m_previewReply && m_rows.isEmpty())
        return;
    // Both are cleared before redraw, which reads them to disable the apply button and to empty
    // the table.
    m_previewReply.reset();
    m_rows.clear();
    redraw();
}

// The button is made after the dialog's constructor has already run redraw, so its state is set
// here once; later calls of redraw keep it in step.
void RobAmortizationDialog::setCloseButton(QToolButton* button)
{
    m_closeButton = button;
    button->setEnabled(!m_busy);
}

// Derives the state of all controls from m_busy, m_applied, the held reply and the rows. Code that
// changes one of these must call it afterwards, or the controls show the earlier state.
void RobAmortizationDialog::redraw()
{
    // After a successful write m_applied stays true, so the parameters and both actions remain
    // locked even when the dialog is no longer busy.
    const bool open = !m_busy && !m_applied;
    for (QLineEdit* edit : std::as_const(m_fields))
        edit->setEnabled(open);
    for (ZuvCodeListField* lookup : std::as_const(m_codeFields))
        lookup->setFieldEnabled(open);
    for (QToolButton* calendar : std::as_const(m_calendars))
        calendar->setEnabled(open);
    for (QWidget* w : {static_cast<QWidget*>(m_basis), static_cast<QWidget*>(m_group), static_cast<QWidget*>(m_days),
                       static_cast<QWidget*>(m_deduct), static_cast<QWidget*>(m_daily), static_cast<QWidget*>(m_zero),
                       static_cast<QWidget*>(m_previewButton)})
        w->setEnabled(open);
    // A held reply with zero rows leaves nothing to write, so the button needs both the reply and
    // at least one row.
    m_applyButton->setEnabled(open && m_previewReply && !m_rows.isEmpty());
    m_progress->setRunning(m_busy);
    if (m_closeButton)
        m_closeButton->setEnabled(!m_busy);
    m_message->setVisible(!m_message->text().isEmpty());

    // The key must match the name in the row's JSON object, because the rows go to the table as
    // maps keyed by those names.
    const auto col = [](const char* key, const QString& title, double width, bool right, bool money) {
        ZuvTableColumn c;
        c.key = QString::fromLatin1(key);
        c.title = title;
        c.width = width;
        if (right)
            c.align = Qt::AlignRight | Qt::AlignVCenter;
        // Only the displayed text is formatted; the row keeps the value that was compared with the
        // server's.
        if (money)
            c.format = [](const QVariant& v) -> std::optional<QString> { return salesDisplayMoney(v); };
        return c;
    };
    ZuvTableConfig config;
    config.columns = {col("warehouse", QStringLiteral("Magacin"), 80, false, false),
                      col("sifra", QStringLiteral("Šifra OS"), 120, false, false),
                      col("naziv", QStringLiteral("Naziv"), 240, false, false),
                      col("rate", QStringLiteral("Stopa %"), 85, true, false),
                      col("debit", QStringLiteral("Nabavna vrednost"), 140, true, true),
                      col("credit", QStringLiteral("Otpisano"), 130, true, true),
                      col("residual", QStringLiteral("Rezidualno"), 130, true, true),
                      col("previous", QStringLiteral("Prethodna amort."), 140, true, true),
                      col("days", QStringLiteral("Dana"), 60, true, false),
                      col("amount", QStringLiteral("Amortizacija"), 140, true, true)};
    config.rowActions = {};
    config.wholeRows = true;
    QList<ZuvTableRow> shown;
    for (const QJsonObject& row : std::as_const(m_rows))
        shown.append(row.toVariantMap());
    ZuvTableParams params;
    params.editable = false;
    params.focusNode = m_focus;
    m_table->build(std::move(shown), std::move(config), std::move(params));
}

// Wraps preview and apply with the busy state, the message line and error handling. The function
// is taken by value, so it lives in the coroutine frame as long as the action it started.
QCoro::Task<void> RobAmortizationDialog::run(std::function<QCoro::Task<void>()> action)
{
    // A second click, or a click after the write, ends here before any state changes.
    if (m_busy || m_applied)
        co_return;
    QPointer<RobAmortizationDialog> self(this);
    m_busy = true;
    // Clears the previous outcome first. A text set by the action or by the catch below becomes
    // visible at the closing redraw, which hides the label only when it is empty.
    m_message->clear();
    redraw();
    try {
        QCoro::Task<void> running = action();
        co_await std::move(running);
    } catch (const std::exception& e) {
        if (self)
            self->m_message->setText(failureText(e));
    }
    // The dialog can be destroyed while the action waits, or by onClose at the end of apply. From
    // here on its members may be touched only if it still exists.
    if (!self)
        co_return;
    m_busy = false;
    redraw();
}

// Works in a fixed order: codes are resolved, parameters read, the server asked, the rows
// recomputed and compared, and only then is the result kept. Each failure is thrown and shown by
// run.
QCoro::Task<void> RobAmortizationDialog::preview()
{
    QPointer<RobAmortizationDialog> self(this);
    // A typed code must be one of its list's; the stored form travels, and the field shows it.
    static const std::pair<const char*, const char*> kCodeFields[] = {{"warehouse", "s_mag"}, {"sifra_od", "s_roba"}, {"sifra_do", "s_roba"}};
    for (const auto& codeField : kCodeFields) {
        QPointer<QLineEdit> edit = m_fields.value(QLatin1StringView(codeField.first));
        const QString typed = edit->text().trimmed();
        // An empty code is not looked up and travels as an empty string; for the warehouse that
        // means all of them.
        if (typed.isEmpty())
            continue;
        const SifarnikRepository lists(m_session);
        const QString table = QString::fromLatin1(codeField.second);
        QCoro::Task<std::optional<QString>> resolving = ZuvSifarnik::resolve(lists, table, typed);
        const std::optional<QString> code = co_await std::move(resolving);
        // Resolving suspends, so the dialog and the field are checked again before either is used,
        // in each round of the loop.
        if (!self || !edit)
            co_return;
        if (!code)
            throw AppError(QStringLiteral("Izaberite postojeću šifru."));
        if (ZuvCodeListField* lookup = m_codeFields.value(QLatin1StringView(codeField.first)))
            lookup->setText(*code);
    }
    // Read only after the loop, so the request carries the resolved codes and not what the user
    // typed.
    const QJsonObject sent = parameters();
    QCoro::Task<QJsonObject> asking = m_api->request(QStringLiteral("preview"), QJsonObject{{"parameters", sent}});
    const QJsonObject reply = co_await std::move(asking);
    if (!self)
        co_return;
    // Reads an array from the reply. A missing or null entry counts as an empty list, while
    // another type, such as a string or an object, is refused as an invalid reply.
    const auto list = [&reply](const char* key) {
        const QJsonValue v = reply.value(QLatin1StringView(key));
        if (!v.isUndefined() && !v.isNull() && !v.isArray())
            throw AppError(QStringLiteral("Neispravan odgovor servera."));
        return v.toArray();
    };
    // The server's parameters are the ones its rows were computed with.
    const QList<QJsonObject> local = robAmortizationLocalRows(list("inputs"), reply.value(QStringLiteral("parameters")).toObject());
    // If one row has 30 days locally and 31 on the server, the preview ends here, before the reply
    // is kept, so these rows cannot be written.
    if (!robAmortizationAgrees(local, list("rows")))
        throw AppError(QStringLiteral("Obračun se razlikuje od serverske provere. Upis nije dozvoljen."));
    // The reply and its rows are set together; apply sends from the first and counts the second in
    // its question.
    m_previewReply = reply;
    m_rows = local;
    m_message->setText(local.isEmpty() ? QStringLiteral("Nema osnovnih sredstava za obračun.")
                                       : QStringLiteral("Proverite obračun pre upisa dokumenata."));
}

// Writes the held preview into the order after the user agrees. A refusal returns quietly and
// leaves the preview in place, so the user can try again.
QCoro::Task<void> RobAmortizationDialog::apply()
{
    // Starting an action redraws the controls, and a field signal along the way can discard the
    // preview, so its presence is checked again.
    if (!m_previewReply)
        co_return;
    QPointer<RobAmortizationDialog> self(this);
    // A copy, because the member can be reset while the confirmation or the request is waiting.
    const QJsonObject held = *m_previewReply;
    // With 12 rows, vnal "10" and nalog "7" the question ends in "12 stavki amortizacije u nalog
    // 10/7?". The two texts go in through one arg call, so a percent sign in the first is not
    // taken as a place for the second.
    const QString question = QStringLiteral("Upisati %1 stavki amortizacije u nalog %2/%3?").arg(m_rows.size()).arg(m_vnal, m_nalog);
    QCoro::Task<bool> asking = confirm(this, question);
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    // Parameters and fingerprint come from the same reply, not from the controls, so the server is
    // asked to write what the user saw and confirmed.
    QCoro::Task<QJsonObject> writing = m_api->request(
        QStringLiteral("apply"),
        QJsonObject{{"parameters", held.value(QStringLiteral("parameters"))}, {"fingerprint", held.value(QStringLiteral("fingerprint"))},
                    {"confirmed", true}});
    // A failed request throws here, so m_applied stays false, the dialog stays open and run shows
    // the reason.
    co_await std::move(writing);
    // The order now holds more: every screen fetches the order kinds and headers again.
    SifarnikRepository::invalidateOrderHeaders();
    // The order headers are invalidated before this check because the write is done whether or not
    // the dialog still exists.
    if (!self)
        co_return;
    // Set before onClose, so that the redraw in run keeps the controls locked if the dialog stays
    // alive.
    m_applied = true;
    // Closing may destroy the dialog, so nothing may use its members after this call.
    if (onClose)
        onClose(true);
}

// Opens the dialog and finishes with true only when the order was written, so a caller knows
// whether to reload it.
QCoro::Task<bool> showRobAmortization(QWidget* context, AppSession session, QString date, QString nalog, QString vnal)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            // The constructor takes vnal, nalog, date, while this function takes date, nalog,
            // vnal. All three are plain strings, so a swapped pair would compile without
            // complaint.
            auto* content = new RobAmortizationDialog(session, vnal, nalog, date);
            ZuvResizableAlertConfig config;
            config.session = zuvDesktopSession(session);
            config.geometryId = QStringLiteral("rob.amortization");
            config.title = QStringLiteral("Obračun amortizacije");
            config.size = QSizeF(1120, 700);
            config.minimumSize = QSizeF(650, 450);
            QPointer<ZuvDialogSurface> owner(parent);
            QPointer<RobAmortizationDialog> inner(content);
            // The surface's result is the written flag, which the await at the end of this
            // function turns into the return value.
            content->onClose = [owner](bool written) {
                if (owner)
                    owner->finish(written);
            };
            // Same rule as the close button and the widget's own Escape handling: nothing happens
            // while busy, otherwise the surface finishes with the applied flag.
            config.onEscape = [inner] {
                if (inner && !inner->busy() && inner->onClose)
                    inner->onClose(inner->applied());
            };
            auto* dialog = new ZuvResizableAlertDialog(parent, config, content);
            // The close mark ends the title bar, short of the help button.
            QWidget* title = dialog->confirmDialog()->titleWidget();
            auto* close = new QToolButton(title);
            close->setObjectName(QStringLiteral("robAmortizationClose"));
            zuvSetIconOnly(close, ZuvIcon::Close, QStringLiteral("Izlaz"));
            close->setAutoRaise(true);
            // Without focus the button stays out of the Tab order, and clicking it does not pull
            // focus from a field.
            close->setFocusPolicy(Qt::NoFocus);
            if (auto* row = qobject_cast<QBoxLayout*>(title->layout())) {
                row->addWidget(close);
                zuvLeaveRoomForHelp(row, 0);
            }
            content->setCloseButton(close);
            QObject::connect(close, &QToolButton::clicked, parent, [inner] {
                if (inner && !inner->busy() && inner->onClose)
                    inner->onClose(inner->applied());
            });
            return dialog;
        },
        [] {
            ZuvDialogOptions options;
            options.barrierDismissible = false;
            options.helpId = QStringLiteral("rob.amortization");
            return options;
        }());
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant result = co_await std::move(waiting);
    // A surface that ended without a value counts as not written.
    co_return result.isValid() && result.toBool();
}

} // namespace zuv

namespace zuv {

// Adapts the dialog to the callback form the application expects, where the caller does not wait
// but passes a function to run at the end.
RobnoApp::DepreciationOpener robAmortizationOpener()
{
    return [](QWidget* context, const AppSession& session, const QString& date, const QString& nalog, const QString& vnal,
              std::function<void()> closed) {
        // The outer function receives references that may be gone once it returns, while the
        // dialog is still open. This coroutine takes copies as parameters, which live in its
        // frame; it captures nothing, so the temporary lambda object may vanish.
        [](QPointer<QWidget> context, AppSession session, QString date, QString nalog, QString vnal,
           std::function<void()> closed) -> QCoro::Task<void> {
            QCoro::Task<bool> dialog = showRobAmortization(context, session, date, nalog, vnal);
            co_await std::move(dialog);
            // Runs after both a write and a plain close, since the dialog's result is not
            // examined, but is skipped when the context widget no longer exists.
            if (context && closed)
                closed();
        }(context, session, date, nalog, vnal, std::move(closed));
    };
}

} // namespace zuv
