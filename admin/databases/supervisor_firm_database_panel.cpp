/*
 * Builds the database administration panel of one firm and runs its tools: archive, transfer,
 * opening a business year, copying dictionaries, opening balances and deletion. Handlers change
 * member state and call refresh(), which redraws the controls from it. Longer work runs as QCoro
 * coroutines: a flag is set, refresh() locks the controls, the server call is awaited through
 * awaitCall(), and a QPointer tells after the wait whether the panel still exists. Questions and
 * results are dialogs whose closing value is awaited in the same coroutine. loadDatabaseInfo()
 * fills the year list on which the year-bound actions depend, so the constructor starts it last.
 */
#include "admin/databases/supervisor_firm_database_panel.h"

#include "admin/data/zuv_database_dialog.h"
#include "app/session/login_http.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/widgets/zuv_elided_combo_box.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>
#include <QDebug>

namespace zuv::admin {

namespace {

// Reads one field of a server row as text, whatever JSON type the server gave it, so an id may
// arrive as 12 or as "12" and both give "12".
QString rowText(const QJsonObject& row, const QString& key)
{
    const QJsonValue v = row.value(key);
    // Fixed notation with no decimals keeps a numeric id as plain digits, without an exponent or a
    // trailing fraction.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'f', 0);
    // A missing or null key ends as an empty string, so callers test isEmpty() and need no
    // separate check that the key is there.
    return v.toVariant().toString();
}

// Every dialog of the panel is centred in the whole window, as the console's are.
ZuvDialogSurface* showPanelDialog(QWidget* context, const ZuvDialogBuilder& builder, bool barrierDismissible)
{
    ZuvDialogOptions options;
    // The two input dialogs and the confirmations of a new year and of a deletion pass false here.
    // Messages, and the confirmations of a copy and of a P.S. transfer, pass true.
    options.barrierDismissible = barrierDismissible;
    options.constrainToParent = false;
    options.useRootNavigator = true;
    return showZuvDialog(context, builder, options);
}

// Shows a message with one button and finishes when the dialog is closed, so a caller that awaits
// it can keep its busy flag set until then. The strings are taken by value because a coroutine
// keeps its parameters in its own frame, where a reference could dangle after the first
// suspension.
QCoro::Task<> panelMessage(QWidget* context, QString objectName, QString title, QString text)
{
    ZuvDialogSurface* shown = showPanelDialog(context, [=](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setKeyboardActions(true);
        dialog->setObjectName(objectName);
        dialog->setTitle(title);
        dialog->setText(text);
        dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        return dialog;
    }, true);
    QCoro::Task<QVariant> closing = zuvDialogResult(shown);
    co_await closing;
}

// Asks a yes or no question and returns true for the "yes" action. The actions close the dialog
// with false and true, and that value comes back through zuvDialogResult().
QCoro::Task<bool> panelConfirm(QWidget* context, QString objectName, QString title, QString text, QString no, QString yes,
                               bool barrierDismissible)
{
    ZuvDialogSurface* question = showPanelDialog(context, [=](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setKeyboardActions(true);
        dialog->setObjectName(objectName);
        dialog->setTitle(title);
        dialog->setText(text);
        dialog->addCloseAction(no, false, ZuvConfirmDialog::ActionStyle::Text);
        dialog->addCloseAction(yes, true, ZuvConfirmDialog::ActionStyle::Filled, true);
        return dialog;
    }, barrierDismissible);
    QCoro::Task<QVariant> answering = zuvDialogResult(question);
    const QVariant answer = co_await answering;
    // An invalid variant converts to false, so a dialog closed without an answer counts as a
    // refusal. Callers rely on this before they delete or create anything.
    co_return answer.toBool();
}

// The reply of a server call, or the display text of its failure.
struct CallResult
{
    // Stays an empty object when the call failed, so lookups in it yield defaults rather than
    // errors.
    QJsonObject reply;
    QString error;
    std::exception_ptr cause; // the failure itself, for callers that act on its kind
    // Tells a failure apart from a reply that is merely empty. Whenever it is true, error holds a
    // text, because awaitCall() puts in a general one if needed.
    bool failed = false;
};

// Turns a throwing server call into a plain value. The callers have to await dialogs after a
// failure, and C++ does not allow co_await inside a catch handler, so the exception is caught here
// and handled outside.
QCoro::Task<CallResult> awaitCall(QFuture<QJsonObject> call)
{
    CallResult r;
    try {
        co_await call;
        // The result is read after the wait, so it does not block the interface thread. An
        // exception stored in the future is rethrown inside this try and ends in the handler
        // below.
        r.reply = call.result();
    } catch (...) {
        r.failed = true;
        // The pointer keeps the exception alive after the handler ends.
        // copyPreviousYearDictionaries() needs it later, when it chooses a headline by the kind of
        // refusal.
        r.cause = std::current_exception();
        r.error = databaseErrorText(cleanErrorMessage(r.cause));
        // The text must not be empty: the copy and the delete runs carry a failure as a string and
        // take an empty one to mean success.
        if (r.error.isEmpty())
            r.error = QStringLiteral("Greška servera.");
    }
    co_return r;
}

// Formats a count from a reply for display. The number 12 gives "12", the string " 34 " gives
// "34", and a missing key, a null or a blank string gives "0", so the result messages have no gap
// where a count is absent.
QString replyNumber(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1StringView(key));
    if (v.isDouble())
        return QString::number(v.toInteger());
    if (v.isString() && !v.toString().trimmed().isEmpty())
        return v.toString().trimmed();
    return QStringLiteral("0");
}

// Makes a framed box with a vertical layout. Callers add their content through layout(), and the
// delete choices cast that layout to QVBoxLayout, so its type has to stay as it is.
QFrame* card(QWidget* parent, const QString& title, const QString& objectName)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(frame);
    // The delete card and the cards of its choices pass an empty title, because a toggle button or
    // a check box takes the heading's place there.
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title, frame);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        layout->addWidget(heading);
    }
    return frame;
}

// ---- new business year: the input dialog ----

class NewYearInput : public ZuvConfirmDialog
{
public:
    // Asks for the year to open and whether to copy dictionaries into it. The dialog closes with a
    // map of "year" and "copy", or with an invalid variant when the user gives up. It works on its
    // own copy of the year list, so a reload of the panel does not change the checks under the
    // user's hands.
    NewYearInput(const QString& firmLine, const QString& proposed, QStringList years)
        : m_years(std::move(years))
    {
        setObjectName(QStringLiteral("newBusinessYearDialog"));
        setKeyboardActions(true);
        setTitle(QStringLiteral("Otvaranje nove poslovne godine"));
        auto* content = new QWidget;
        content->setFixedWidth(int(responsiveDialogWidth(this, 440)));
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(new QLabel(firmLine, content));
        auto* label = new QLabel(QStringLiteral("Poslovna godina koja će biti otvorena"), content);
        layout->addWidget(label);
        m_field = new QLineEdit(proposed, content);
        m_field->setObjectName(QStringLiteral("newBusinessYearField"));
        m_field->setInputMethodHints(Qt::ImhDigitsOnly);
        label->setBuddy(m_field);
        layout->addWidget(m_field);
        m_problem = new QLabel(content);
        m_problem->setObjectName(QStringLiteral("newBusinessYearProblem"));
        m_problem->setWordWrap(true);
        m_problem->setStyleSheet(QStringLiteral("color: #b3261e;"));
        layout->addWidget(m_problem);
        m_copy = new QCheckBox(content);
        m_copy->setObjectName(QStringLiteral("newBusinessYearCopy"));
        layout->addWidget(m_copy);
        m_note = new QLabel(QStringLiteral("Za izabranu godinu ne postoji prethodna poslovna godina."), content);
        m_note->setObjectName(QStringLiteral("newBusinessYearNote"));
        QFont small = m_note->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        m_note->setFont(small);
        layout->addWidget(m_note);
        setContent(content);
        // The invalid variant turns into an empty map in openNewBusinessYearDialog(), which stops
        // there without a message.
        addCloseAction(QStringLiteral("Odustani"), QVariant());
        m_next = addAction(QStringLiteral("Nastavi"), ActionStyle::Filled);
        m_next->setObjectName(QStringLiteral("newBusinessYearNext"));
        connect(m_next, &QPushButton::clicked, this, [this] { finishWithYear(); });
        // Enter in the field takes the same path as the button, but it is not held back by the
        // button being disabled. That is why finishWithYear() tests the button's state itself.
        connect(m_field, &QLineEdit::returnPressed, this, [this] { finishWithYear(); });
        connect(m_field, &QLineEdit::textChanged, this, [this] { update(); });
        // The user's wish is kept apart from the box, which update() unchecks when the typed year
        // has no predecessor. It is recorded only while there is a previous year, so typing
        // through such a year and back brings the earlier wish back.
        connect(m_copy, &QCheckBox::toggled, this, [this](bool on) {
            if (previousBusinessYear(m_field->text(), m_years))
                m_copyChoice = on;
        });
        // The keys stand in the year field: Esc there leaves the dialog as "Odustani" does.
        setOnEscape([this] { closeWith(QVariant()); });
        // The proposed text was set before textChanged was connected, so the messages and the
        // button have to be brought in line with it once by hand.
        update();
        setInitialFocus(m_field);
    }

private:
    // Recomputes all that depends on the typed year: the problem text, the copy box, the note and
    // the button. It hides QWidget::update(), so a plain update() call in this class means this
    // method and not a repaint.
    void update()
    {
        const QString typed = m_field->text();
        const std::optional<QString> problem = selectedBusinessYearProblem(typed, m_years);
        m_problem->setText(problem.value_or(QString()));
        m_problem->setVisible(problem.has_value());
        const std::optional<QString> previous = previousBusinessYear(typed, m_years);
        m_copy->setText(previous ? QStringLiteral("Kopiraj šifarnike i vrste naloga iz ") + *previous + u'.'
                                 : QStringLiteral("Kopiraj šifarnike i vrste naloga iz prethodne godine"));
        // The mark set next comes from the program and not from the user, so the toggled signal is
        // held back until this method ends.
        const QSignalBlocker quiet(m_copy);
        // With a previous year the box shows the remembered wish. Without one it is unchecked and
        // disabled, while m_copyChoice keeps its value.
        m_copy->setChecked(previous ? m_copyChoice : false);
        m_copy->setEnabled(previous.has_value());
        m_note->setVisible(!previous.has_value());
        m_next->setEnabled(!problem.has_value());
    }
    void finishWithYear()
    {
        if (!m_next->isEnabled())
            return;
        // m_copyChoice may still be true while the box stands unchecked and disabled, so the
        // previous year is looked up again. A year with no predecessor is sent with copy = false
        // even if the remembered wish is true.
        const bool previous = previousBusinessYear(m_field->text(), m_years).has_value();
        // The year goes out as typed; the caller trims it before it uses it.
        closeWith(QVariantMap{{QStringLiteral("year"), m_field->text()}, {QStringLiteral("copy"), previous && m_copyChoice}});
    }

    QStringList m_years;
    QLineEdit* m_field = nullptr;
    QLabel* m_problem = nullptr;
    QCheckBox* m_copy = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_next = nullptr;
    // Copying is the starting choice. It shows as a checked box as soon as the typed year has a
    // predecessor.
    bool m_copyChoice = true;
};

// ---- opening balance: the transfer dialog ----

class PsTransferDialog : public QFrame
{
public:
    // Collects the settings of an opening balance transfer, sends them and closes its surface with
    // the result text. The goods flag decides which fields are built, which keys are sent and
    // which endpoint variant is used. Widgets of the other variant are not created, and their
    // pointers stay null.
    PsTransferDialog(server::ApiClient api, QString token, bool goods, QString firmId, QString sourceYear, QString targetYear,
                     QStringList years, ZuvDialogSurface* surface)
        : m_api(std::move(api))
        , m_token(std::move(token))
        , m_goods(goods)
        , m_firmId(std::move(firmId))
        , m_sourceYear(std::move(sourceYear))
        , m_years(std::move(years))
        , m_surface(surface)
    {
        setObjectName(QStringLiteral("psTransferDialog"));
        setProperty("zuvDialogCard", true);
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
        setFixedWidth(int(responsiveDialogWidth(this, 510)));
        // The member copies are used here because the constructor's parameters years and
        // sourceYear have already been moved from and may be empty.
        m_targetYears = openingBalanceTargetYears(m_years, m_sourceYear);
        m_targetYear = std::move(targetYear);
        // The order kind wanted before the server's list is known. loadOptions() hands it to
        // openingBalanceOrderKind() together with the loaded kinds, and the answer replaces it.
        m_orderKind = goods ? QStringLiteral("R ") : QStringLiteral("PS");

        auto* layout = new QVBoxLayout(this);
        auto* title = new QLabel(goods ? QStringLiteral("Prenos P.S. – Robno") : QStringLiteral("Prenos P.S. – Finansijsko"), this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        layout->addWidget(title);
        // Between the title and the buttons the fields scroll where the window is too low for them.
        auto* body = new QWidget;
        auto* fields = new QVBoxLayout(body);
        fields->setContentsMargins(0, 0, 0, 0);
        fields->addWidget(new QLabel(QStringLiteral("Firma: ") + m_firmId + QStringLiteral("    Izvorna godina: ") + m_sourceYear, body));
        auto* form = new QFormLayout;
        m_target = new QComboBox(this);
        m_target->setObjectName(QStringLiteral("psTargetYear"));
        m_target->addItems(m_targetYears);
        // A target year outside the list gives index -1, which leaves the box without a selection.
        // submit() refuses such a year later.
        m_target->setCurrentIndex(int(m_targetYears.indexOf(m_targetYear)));
        form->addRow(QStringLiteral("Odredisna poslovna godina"), m_target);
        // A long kind's name is cut with an ellipsis in the field rather than widening the dialog.
        auto* kind = new ZuvElidedComboBox(this);
        kind->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        kind->setMinimumContentsLength(12);
        m_kind = kind;
        m_kind->setObjectName(QStringLiteral("psOrderKind"));
        // The default is padded on the left to five characters, the same width as the maximum
        // length below. The number is sent as it stands in the field, spaces included.
        m_number = new QLineEdit(QStringLiteral("    1"), this);
        m_number->setObjectName(QStringLiteral("psOrderNumber"));
        m_number->setMaxLength(5);
        auto* orderRow = new QHBoxLayout;
        orderRow->addWidget(m_kind, 2);
        orderRow->addWidget(new QLabel(QStringLiteral("Broj naloga"), this));
        orderRow->addWidget(m_number, 1);
        form->addRow(QStringLiteral("Vrsta naloga"), orderRow);
        const auto rangeField = [this](const char* name, int length) {
            auto* f = new QLineEdit(this);
            f->setObjectName(QString::fromLatin1(name));
            f->setMaxLength(length);
            return f;
        };
        // A range on one row: its start, then its end beside it.
        const auto rangeRow = [this, form](const QString& fromLabel, QLineEdit* from, const QString& toLabel, QLineEdit* to) {
            auto* row = new QHBoxLayout;
            row->addWidget(from, 1);
            row->addWidget(new QLabel(toLabel, this));
            row->addWidget(to, 1);
            form->addRow(fromLabel, row);
        };
        // Goods has two ranges, warehouse and article. Finance has a single account range and adds
        // the unit and open item settings. refresh() and submit() depend on this split: they test
        // the second range, or m_unit, for null or go by m_goods.
        if (goods) {
            m_from1 = rangeField("psWarehouseFrom", 4);
            m_to1 = rangeField("psWarehouseTo", 4);
            m_from2 = rangeField("psGoodsFrom", 13);
            m_to2 = rangeField("psGoodsTo", 13);
            rangeRow(QStringLiteral("Magacin od"), m_from1, QStringLiteral("Magacin do"), m_to1);
            rangeRow(QStringLiteral("Sifra robe od"), m_from2, QStringLiteral("Sifra robe do"), m_to2);
        } else {
            m_from1 = rangeField("psAccountFrom", 8);
            m_to1 = rangeField("psAccountTo", 8);
            rangeRow(QStringLiteral("Konto od"), m_from1, QStringLiteral("Konto do"), m_to1);
            m_unit = new QComboBox(this);
            m_unit->setObjectName(QStringLiteral("psUnit"));
            m_unitLabel = new QLabel(QStringLiteral("Organizaciona jedinica"), this);
            form->addRow(m_unitLabel, m_unit);
            m_openItems = new QCheckBox(QStringLiteral("Prenos otvorenih stavki subanalitickih konta"), this);
            m_openItems->setObjectName(QStringLiteral("psOpenItems"));
            m_autoClose = new QCheckBox(QStringLiteral("Automatsko zatvaranje stavki"), this);
            m_autoClose->setObjectName(QStringLiteral("psAutoClose"));
            // Checked from the start, though the box is hidden until open items are chosen.
            // submit() therefore joins the two marks instead of sending this one alone.
            m_autoClose->setChecked(true);
            m_autoClose->setContentsMargins(24, 0, 0, 0);
            form->addRow(m_openItems);
            form->addRow(m_autoClose);
            // The automatic closing box appears and disappears with this mark. refresh() rebuilds
            // the lists too, but the chosen kind and unit survive because they are held in
            // members.
            connect(m_openItems, &QCheckBox::toggled, this, [this] { refresh(); });
        }
        fields->addLayout(form);
        m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
        m_progress->setIndicatorSize(6);
        fields->addWidget(m_progress);
        m_optionsErrorLabel = new QLabel(this);
        m_optionsErrorLabel->setObjectName(QStringLiteral("psOptionsError"));
        m_submitErrorLabel = new QLabel(this);
        m_submitErrorLabel->setObjectName(QStringLiteral("psSubmitError"));
        for (QLabel* l : {m_optionsErrorLabel, m_submitErrorLabel}) {
            l->setWordWrap(true);
            l->setStyleSheet(QStringLiteral("color: #b3261e;"));
            fields->addWidget(l);
        }
        QScrollArea* scroll = zuvCappedScrollingContent(body, {}, {}, false, this);
        scroll->setObjectName(QStringLiteral("psFields"));
        // Tab stops at the fields inside, which the area scrolls into sight, not at the area itself.
        scroll->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(scroll, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
        m_cancel->setObjectName(QStringLiteral("psCancel"));
        m_send = new QPushButton(QStringLiteral("Prenesi P.S."), this);
        m_send->setObjectName(QStringLiteral("psSubmit"));
        m_send->setDefault(true);
        buttons->addWidget(m_cancel);
        buttons->addWidget(m_send);
        layout->addLayout(buttons);
        connect(m_cancel, &QPushButton::clicked, this, [this] {
            // finish() without a value gives the caller an invalid result, which it treats as a
            // cancelled transfer. While a transfer is being sent the dialog stays open, so that
            // its outcome can be shown.
            if (!m_submitting && m_surface)
                m_surface->finish();
        });
        connect(m_send, &QPushButton::clicked, this, [this] {
            // Dropping the task at the end of the handler does not stop the coroutine: a QCoro
            // task starts at once and runs on by itself. It can therefore outlive the dialog,
            // which is why the coroutines hold a QPointer to it.
            QCoro::Task<> sending = submit();
            Q_UNUSED(sending);
        });
        connect(m_target, &QComboBox::currentTextChanged, this, [this](const QString& year) {
            // An empty text or the year already in use starts no load, so choosing the same entry
            // again costs no server call.
            if (year.isEmpty() || year == m_targetYear)
                return;
            m_targetYear = year;
            QCoro::Task<> loading = loadOptions();
            Q_UNUSED(loading);
        });
        // The activated signal comes from the user's choice and not from code. refresh() can thus
        // clear and refill the list without overwriting m_orderKind.
        connect(m_kind, &QComboBox::activated, this, [this](int i) { m_orderKind = m_kind->itemData(i).toString(); });
        if (m_unit)
            connect(m_unit, &QComboBox::activated, this, [this](int i) { m_unitCode = m_unit->itemData(i).toString(); });
        refresh();
        QCoro::Task<> loading = loadOptions();
        Q_UNUSED(loading);
    }

    std::optional<QString> result() const { return m_resultText; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape follows the rule of the cancel button. The event is consumed even while a
        // transfer is being sent, so it does not travel on to a parent that might close the
        // dialog.
        if (event->key() == Qt::Key_Escape) {
            if (!m_submitting && m_surface)
                m_surface->finish();
            return;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            // Enter presses the button that has the focus, so with the focus on "Odustani" it
            // cancels and does not trigger the default button.
            if (auto* b = qobject_cast<QPushButton*>(focusWidget())) {
                b->click();
                return;
            }
        }
        QFrame::keyPressEvent(event);
    }

private:
    // Loads the order kinds and organisational units for the chosen target year. It runs once from
    // the constructor and again at each change of the year, and it leaves the dialog either with
    // fresh lists or with an error that blocks sending.
    QCoro::Task<> loadOptions()
    {
        QPointer<PsTransferDialog> self(this);
        // Each load takes a number, and a reply counts only if no later load has begun. If load 1
        // is still waiting when load 2 starts, m_loadSeq is 2, so the reply carrying 1 is dropped
        // and load 2 alone ends the loading state.
        const int seq = ++m_loadSeq;
        m_loadingOptions = true;
        m_optionsError.clear();
        // The old lists and the unit code belong to the previous target year, so they go before
        // the wait. m_orderKind stays, because it is the preference matched against the new list.
        m_orderKinds.clear();
        m_units.clear();
        m_unitCode.clear();
        refresh();
        QCoro::Task<CallResult> calling = awaitCall(m_api.psOpcije(m_firmId, m_sourceYear, m_targetYear, m_goods, m_token));
        const CallResult r = co_await calling;
        // The pointer is tested first: if the dialog is gone, m_loadSeq may not be read at all.
        if (!self || seq != m_loadSeq)
            co_return;
        if (r.failed) {
            m_optionsError = r.error;
        } else {
            for (const QJsonValue& v : r.reply.value(QStringLiteral("vrste_naloga")).toArray())
                m_orderKinds.append(std::make_pair(rowText(v.toObject(), QStringLiteral("sifra")), rowText(v.toObject(), QStringLiteral("naziv"))));
            for (const QJsonValue& v : r.reply.value(QStringLiteral("organizacione_jedinice")).toArray())
                m_units.append(std::make_pair(rowText(v.toObject(), QStringLiteral("sifra")), rowText(v.toObject(), QStringLiteral("naziv"))));
            m_byUnit = r.reply.value(QStringLiteral("glk_oj")).toBool();
            // The kind is settled after the list is complete, and before refresh() looks for its
            // row to select it.
            m_orderKind = openingBalanceOrderKind(m_orderKinds, m_orderKind);
        }
        m_loadingOptions = false;
        refresh();
    }

    // Checks the settings, asks for confirmation, sends the transfer and closes the dialog on
    // success. A failed check or call leaves the dialog open with a message and the entered values
    // intact.
    QCoro::Task<> submit()
    {
        // These are conditions under which refresh() also disables the send button. They are
        // repeated here so that the method holds by itself, however it is called.
        if (m_submitting || m_loadingOptions || !m_optionsError.isEmpty())
            co_return;
        QPointer<PsTransferDialog> self(this);
        const QString number = m_number->text();
        if (m_orderKind.trimmed().isEmpty() || number.trimmed().isEmpty()) {
            m_submitError = QStringLiteral("Unesite vrstu i broj naloga.");
            refresh();
            co_return;
        }
        if (!m_targetYears.contains(m_targetYear)) {
            m_submitError = QStringLiteral("Odredisna godina mora postojati i razlikovati se od izvorne.");
            refresh();
            co_return;
        }
        // Finance has no second pair of fields, and the null pointers must not enter the list,
        // since the loop reads the text of both ends.
        QList<std::pair<QLineEdit*, QLineEdit*>> ranges{{m_from1, m_to1}};
        if (m_goods)
            ranges.append(std::make_pair(m_from2, m_to2));
        for (const auto& [from, to] : ranges) {
            // The first range with a problem stops the run, and its message is the one shown.
            if (const std::optional<QString> problem = openingBalanceRangeProblem(from->text(), to->text())) {
                m_submitError = *problem;
                refresh();
                co_return;
            }
        }
        QCoro::Task<bool> asking = panelConfirm(this, QStringLiteral("psConfirm"), QStringLiteral("Potvrda prenosa P.S."),
                                                QStringLiteral("Firma: ") + m_firmId + QStringLiteral("\nIzvorna godina: ") + m_sourceYear
                                                    + QStringLiteral("\nOdredisna godina: ") + m_targetYear + QStringLiteral("\nNalog: ")
                                                    + m_orderKind + u'-' + number + QStringLiteral("\nPokrenuti prenos?"),
                                                QStringLiteral("Odustani"), QStringLiteral("Prenesi"), true);
        const bool yes = co_await asking;
        // The busy flag is not set until the answer is yes, so a refusal needs nothing undone.
        if (!self || !yes)
            co_return;
        m_submitting = true;
        m_submitError.clear();
        refresh();
        QJsonObject body{{"firm_id", m_firmId}, {"godina_iz", m_sourceYear}, {"godina_u", m_targetYear}, {"vnal", m_orderKind},
                         {"nalog", number}};
        if (m_goods) {
            body.insert(QStringLiteral("magacin_od"), m_from1->text());
            body.insert(QStringLiteral("magacin_do"), m_to1->text());
            body.insert(QStringLiteral("sifra_od"), m_from2->text());
            body.insert(QStringLiteral("sifra_do"), m_to2->text());
        } else {
            body.insert(QStringLiteral("konto_od"), m_from1->text());
            body.insert(QStringLiteral("konto_do"), m_to1->text());
            // The empty string stands for no particular unit. It is also the data of the "Sve
            // organizacione jedinice" row, so choosing that row and having no units at all send
            // the same value.
            body.insert(QStringLiteral("sifoj"), m_byUnit ? m_unitCode : QString());
            body.insert(QStringLiteral("prenos_otvorenih_stavki"), m_openItems->isChecked());
            // The hidden box keeps its mark, so both are required. With open items off and
            // automatic closing on, the value sent is false.
            body.insert(QStringLiteral("automatsko_zatvaranje_stavki"), m_openItems->isChecked() && m_autoClose->isChecked());
        }
        QCoro::Task<CallResult> sending = awaitCall(m_api.prenesiPocetnoStanje(body, m_goods, m_token));
        const CallResult r = co_await sending;
        if (!self)
            co_return;
        if (r.failed) {
            m_submitError = r.error;
            // Unlocks the form, so the user can correct the values and send them again in the same
            // dialog.
            m_submitting = false;
            refresh();
            co_return;
        }
        // For goods the length of the "dokumenti" array is the count; for finance the server sends
        // the number of items, and the orders left out are added to the text. The submitting flag
        // stays set, since the dialog closes next.
        m_resultText = m_goods ? QStringLiteral("Formirano dokumenata: ") + QString::number(r.reply.value(QStringLiteral("dokumenti")).toArray().size())
                               : QStringLiteral("Preneto stavki: ") + replyNumber(r.reply, "stavki") + leftOutText(r.reply);
        // The text becomes the result of the dialog, and openPsDialog() shows it once this surface
        // has closed.
        if (m_surface)
            m_surface->finish(*m_resultText);
    }

    // The orders of the source year the server left out because they are not officialised: their
    // items are not in the closing state, and the supervisor has to know they did not come along.
    QString leftOutText(const QJsonObject& reply) const
    {
        QStringList orders;
        // Kind and number are trimmed of their padding: "PS" and "    1" become "PS/1". Several
        // orders are joined with commas into one sentence.
        for (const QJsonValue& v : reply.value(QStringLiteral("izostavljeni_nalozi")).toArray())
            orders.append(v[QStringLiteral("vnal")].toString().trimmed() + u'/' + v[QStringLiteral("nalog")].toString().trimmed());
        if (orders.isEmpty())
            return {};
        return QStringLiteral("\nNisu preneti neozvaničeni nalozi godine ") + m_sourceYear + QStringLiteral(": ") + orders.join(QStringLiteral(", "))
               + QStringLiteral(". Njihove stavke nisu u početnom stanju.");
    }

    // Redraws the whole dialog from its members. Changes go into the members first and this method
    // is called after them; a value set straight on a list would be lost at the next call.
    void refresh()
    {
        // What the server's options feed is locked during a load as well as during sending. The
        // number, the ranges and the open item boxes do not depend on a load, so they stay
        // editable until sending starts.
        const bool idle = !m_submitting && !m_loadingOptions;
        m_target->setEnabled(idle);
        m_kind->clear();
        // The label shows the trimmed code, while the item data keeps it as the server sent it. "R
        // " is displayed as "R" but goes back to the server with its space.
        for (const auto& [sifra, naziv] : std::as_const(m_orderKinds))
            m_kind->addItem(sifra.trimmed() + QStringLiteral(" – ") + naziv, sifra);
        // The codes are compared without padding, so "PS" finds a "PS " row. With no match the
        // index stays -1 and the list shows no selection.
        int kindIndex = -1;
        for (int i = 0; i < m_kind->count(); ++i) {
            if (m_kind->itemData(i).toString().trimmed() == m_orderKind.trimmed())
                kindIndex = i;
        }
        m_kind->setCurrentIndex(kindIndex);
        m_kind->setEnabled(idle);
        m_number->setEnabled(!m_submitting);
        for (QLineEdit* f : {m_from1, m_to1, m_from2, m_to2}) {
            // The second range is null in the finance variant.
            if (f)
                f->setEnabled(!m_submitting);
        }
        if (m_unit) {
            m_unit->clear();
            m_unit->addItem(QStringLiteral("Sve organizacione jedinice"), QString());
            for (const auto& [sifra, naziv] : std::as_const(m_units))
                m_unit->addItem(sifra.trimmed() + QStringLiteral(" – ") + naziv, sifra);
            // findData() gives -1 for a code that is not in the list, and the maximum turns that
            // into row 0, all units.
            m_unit->setCurrentIndex(std::max(0, m_unit->findData(m_unitCode)));
            m_unit->setVisible(m_byUnit);
            m_unitLabel->setVisible(m_byUnit);
            m_unit->setEnabled(idle);
            m_openItems->setEnabled(!m_submitting);
            m_autoClose->setVisible(m_openItems->isChecked());
            m_autoClose->setEnabled(!m_submitting);
        }
        m_progress->setRunning(m_loadingOptions);
        m_optionsErrorLabel->setText(m_optionsError);
        m_optionsErrorLabel->setVisible(!m_optionsError.isEmpty());
        m_submitErrorLabel->setText(m_submitError);
        m_submitErrorLabel->setVisible(!m_submitError.isEmpty());
        m_cancel->setEnabled(!m_submitting);
        // The spinner first, in place of the label: the enabled state below is this refresh's.
        ZuvButtonBusy::set(m_send, m_submitting, ZuvButtonBusy::Label::Hidden);
        // An empty list of order kinds also blocks sending, since there would be nothing valid to
        // choose from.
        m_send->setEnabled(idle && m_optionsError.isEmpty() && !m_orderKinds.isEmpty());
    }

    server::ApiClient m_api;
    QString m_token;
    bool m_goods = true;
    QString m_firmId;
    QString m_sourceYear;
    QStringList m_years;
    // A guarded pointer, because the dialog does not own the surface. It turns null if the surface
    // is destroyed first, and finish() is then skipped.
    QPointer<ZuvDialogSurface> m_surface;
    QStringList m_targetYears;
    QString m_targetYear;
    // Kept with its padding, because this exact value is sent; comparisons and the check for an
    // empty kind trim it.
    QString m_orderKind;
    QString m_unitCode;
    QList<std::pair<QString, QString>> m_orderKinds;
    QList<std::pair<QString, QString>> m_units;
    bool m_byUnit = false;
    // Starts as true, so the first refresh() in the constructor already shows the dialog as
    // loading and locked.
    bool m_loadingOptions = true;
    bool m_submitting = false;
    int m_loadSeq = 0;
    QString m_optionsError;
    QString m_submitError;
    std::optional<QString> m_resultText;

    QComboBox* m_target = nullptr;
    QComboBox* m_kind = nullptr;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_from1 = nullptr;
    QLineEdit* m_to1 = nullptr;
    // The second range exists for goods only and is null otherwise.
    QLineEdit* m_from2 = nullptr;
    QLineEdit* m_to2 = nullptr;
    // The unit and open item widgets exist in the finance variant only. refresh() takes a non-null
    // m_unit as the sign that the others are there too.
    QComboBox* m_unit = nullptr;
    QLabel* m_unitLabel = nullptr;
    QCheckBox* m_openItems = nullptr;
    QCheckBox* m_autoClose = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_optionsErrorLabel = nullptr;
    QLabel* m_submitErrorLabel = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_send = nullptr;
};

} // namespace

// ---- the panel ----

SupervisorFirmDatabasePanel::SupervisorFirmDatabasePanel(server::ApiClient api, QString baseUrl, QString token, QJsonObject firm,
                                                         QString allowedApl, std::function<void(bool)> onBusyChanged, QWidget* parent)
    : QFrame(parent)
    , m_api(std::move(api))
    , m_baseUrl(std::move(baseUrl))
    , m_token(std::move(token))
    , m_firm(std::move(firm))
    , m_allowedApl(std::move(allowedApl))
    , m_onBusyChanged(std::move(onBusyChanged))
{
    setObjectName(QStringLiteral("supervisorFirmDatabasePanel"));
    // The id may come as a number or as text, and rowText() brings both to a string.
    m_firmId = rowText(m_firm, QStringLiteral("firm_id"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab stops at the controls inside, which the area scrolls into sight, not at the area itself.
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    auto* layout = new QVBoxLayout(body);

    m_loadingMark = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Circle, body);
    m_loadingMark->setObjectName(QStringLiteral("databaseLoading"));
    layout->addWidget(m_loadingMark, 0, Qt::AlignLeft);
    // This row and the one for a single base are alternatives: refresh() shows the first for a
    // firm with year databases, the second for a firm without, and neither while the list is
    // loading.
    m_yearRow = new QWidget(body);
    auto* yearLayout = new QHBoxLayout(m_yearRow);
    yearLayout->setContentsMargins(0, 0, 0, 0);
    auto* yearLabel = new QLabel(QStringLiteral("Poslovna godina"), m_yearRow);
    m_yearCombo = new QComboBox(m_yearRow);
    m_yearCombo->setObjectName(QStringLiteral("databaseYear"));
    yearLabel->setBuddy(m_yearCombo);
    yearLayout->addWidget(yearLabel);
    yearLayout->addWidget(m_yearCombo, 1);
    layout->addWidget(m_yearRow);
    // The activated signal is used because refresh() refills this list on each call. A signal that
    // also fires on changes made by code would lead from refresh() back into selectYear().
    connect(m_yearCombo, &QComboBox::activated, this, [this](int i) { selectYear(m_yearCombo->itemText(i)); });
    m_baseRow = new QWidget(body);
    auto* baseLayout = new QHBoxLayout(m_baseRow);
    baseLayout->setContentsMargins(0, 0, 0, 0);
    baseLayout->addWidget(new QLabel(QStringLiteral("Baza firme"), m_baseRow));
    m_baseField = new QLineEdit(m_baseRow);
    m_baseField->setObjectName(QStringLiteral("databaseSingle"));
    m_baseField->setReadOnly(true);
    baseLayout->addWidget(m_baseField, 1);
    layout->addWidget(m_baseRow);

    QFrame* archive = card(body, QStringLiteral("Arhiviranje podataka"), QStringLiteral("databaseArchiveCard"));
    // Both archive buttons at the left, "Prenos baza podataka" at the right end of their line; under
    // 760 px it takes a line of its own, still at the right.
    ZuvFlowLayout* archiveRow = ZuvFlowLayout::inNewBox(archive, 8);
    QWidget* archiveBox = archiveRow->parentWidget();
    archiveBox->setObjectName(QStringLiteral("databaseArchiveRow"));
    // The two flags go unchanged to openDatabaseTool(): true and false archive, true and true
    // restore, false and false open the transfer. The second flag has no effect when the first is
    // false.
    const struct
    {
        const char* text;
        const char* name;
        bool archive;
        bool restore;
    } tools[] = {{"Arhiviranje baza podataka", "databaseArchive", true, false},
                 {"Vraćanje iz arhive", "databaseRestore", true, true},
                 {"Prenos baza podataka", "databaseTransfer", false, false}};
    for (const auto& t : tools) {
        auto* b = new QPushButton(QString::fromUtf8(t.text), archiveBox);
        b->setObjectName(QString::fromLatin1(t.name));
        if (t.archive && !t.restore)
            // The section's main action, filled in the highlight colour.
            b->setStyleSheet(QStringLiteral("QPushButton { background: palette(highlight); color: palette(highlighted-text);"
                                            " border: none; border-radius: 4px; padding: 4px 14px; }"
                                            "QPushButton:disabled { background: palette(midlight); color: palette(mid); }"));
        archiveRow->addWidget(b);
        if (!t.archive) {
            archiveRow->setPushedToLineEnd(b);
            archiveRow->setLineBreakBefore(b, 760);
        }
        m_archiveButtons.append(b);
        // The flags are copied into the handler, because the table is a local array that is gone
        // when the constructor returns.
        connect(b, &QPushButton::clicked, this, [this, a = t.archive, r = t.restore] {
            QCoro::Task<> opening = openDatabaseTool(a, r);
            Q_UNUSED(opening);
        });
    }
    archive->layout()->addWidget(archiveBox);
    layout->addWidget(archive);

    QFrame* opening = card(body, QStringLiteral("Otvaranje poslovne godine"), QStringLiteral("databaseOpeningCard"));
    // Kept in a member because refresh() hides the whole card for a firm without year databases.
    m_openingCard = opening;
    ZuvFlowLayout* openingRow = ZuvFlowLayout::inNewBox(opening, 8);
    QWidget* openingBox = openingRow->parentWidget();
    openingBox->setObjectName(QStringLiteral("databaseOpeningRow"));
    m_newYear = new QPushButton(QStringLiteral("Otvaranje nove poslovne godine"), opening);
    m_newYear->setObjectName(QStringLiteral("databaseNewYear"));
    // Their icons give way to the busy circle while the work runs.
    m_newYear->setIcon(zuvIcon(ZuvIcon::Calendar));
    m_copy = new QPushButton(QStringLiteral("Iskopiraj sifarnike i vrste naloga iz prethodne godine"), opening);
    m_copy->setIcon(zuvIcon(ZuvIcon::Copy));
    m_copy->setObjectName(QStringLiteral("databaseCopyPrevious"));
    m_psGoods = new QPushButton(QStringLiteral("Prenos P.S. – Robno"), opening);
    m_psGoods->setObjectName(QStringLiteral("databasePsGoods"));
    m_psFinance = new QPushButton(QStringLiteral("Prenos P.S. – Finansijsko"), opening);
    m_psFinance->setObjectName(QStringLiteral("databasePsFinance"));
    for (QPushButton* b : {m_newYear, m_copy, m_psGoods, m_psFinance})
        openingRow->addWidget(b);
    opening->layout()->addWidget(openingBox);
    layout->addWidget(opening);
    // The letters of the allowed applications decide which transfers exist for the user: "RF"
    // shows both buttons, "F" the finance one alone. This is settled once here, and refresh()
    // later changes only whether the buttons are enabled.
    m_psGoods->setVisible(m_allowedApl.contains(u'R'));
    m_psFinance->setVisible(m_allowedApl.contains(u'F'));
    connect(m_newYear, &QPushButton::clicked, this, [this] {
        QCoro::Task<> t = openNewBusinessYearDialog();
        Q_UNUSED(t);
    });
    connect(m_copy, &QPushButton::clicked, this, [this] {
        QCoro::Task<> t = copyPreviousYearDictionaries();
        Q_UNUSED(t);
    });
    connect(m_psGoods, &QPushButton::clicked, this, [this] {
        QCoro::Task<> t = openPsDialog(true);
        Q_UNUSED(t);
    });
    connect(m_psFinance, &QPushButton::clicked, this, [this] {
        QCoro::Task<> t = openPsDialog(false);
        Q_UNUSED(t);
    });

    QFrame* deletion = card(body, QString(), QStringLiteral("databaseDeleteCard"));
    m_deleteToggle = new QPushButton(zuvIcon(ZuvIcon::ChevronRight), QStringLiteral("Brisanje podataka"), deletion);
    m_deleteToggle->setObjectName(QStringLiteral("databaseDeleteToggle"));
    m_deleteToggle->setCheckable(true);
    m_deleteToggle->setFlat(true);
    // The card's title stands at its start, as the other cards' titles do.
    m_deleteToggle->setStyleSheet(QStringLiteral("QPushButton { text-align: left; }"));
    QFont bold = m_deleteToggle->font();
    bold.setBold(true);
    m_deleteToggle->setFont(bold);
    deletion->layout()->addWidget(m_deleteToggle);
    m_deleteSection = new QWidget(deletion);
    m_deleteSection->setObjectName(QStringLiteral("databaseDeleteSection"));
    // The delete choices start folded, in step with the unchecked toggle and its closed arrow. The
    // toggle's handler keeps the section and the arrow together from then on.
    m_deleteSection->setVisible(false);
    deletion->layout()->addWidget(m_deleteSection);
    connect(m_deleteToggle, &QPushButton::toggled, this, [this](bool open) {
        m_deleteSection->setVisible(open);
        m_deleteToggle->setIcon(zuvIcon(open ? ZuvIcon::ExpandMore : ZuvIcon::ChevronRight));
    });
    auto* del = new QVBoxLayout(m_deleteSection);
    del->setContentsMargins(0, 0, 0, 0);
    // One row for each delete choice. refresh() looks up the box and the card of each choice it
    // draws without testing for null, so a choice drawn there needs a row here. The text of
    // AllData is left empty because refresh() words it by the kind of database.
    const struct
    {
        DatabaseDeleteChoice which;
        const char* name;
        const char* text;
        const char* line; // the explanation under the two whole choices
        ZuvIcon icon;     // the mark at the end of a detailed group
    } choices[] = {
        {DatabaseDeleteChoice::WholeYear, "deleteWholeYear", "Brisanje poslovne godine", "Briše kompletnu bazu izabrane poslovne godine sa WEB servera.", ZuvIcon::Delete},
        {DatabaseDeleteChoice::AllData, "deleteAllData", "", "Baza i sve tabele ostaju, ali se prazne svi podaci.", ZuvIcon::Delete},
        {DatabaseDeleteChoice::Financial, "deleteFinancial", "Finansijsko", nullptr, ZuvIcon::Payments},
        {DatabaseDeleteChoice::Goods, "deleteGoods", "Robno", nullptr, ZuvIcon::Inventory},
        {DatabaseDeleteChoice::PcCash, "deletePcCash", "PC kasa", nullptr, ZuvIcon::PointOfSale},
        {DatabaseDeleteChoice::Erac, "deleteErac", "eRačuni", nullptr, ZuvIcon::Receipt},
        {DatabaseDeleteChoice::Zeva, "deleteZeva", "eOtpremnice", nullptr, ZuvIcon::Lorry},
        {DatabaseDeleteChoice::Fisk, "deleteFisk", "Fiskalni računi", nullptr, ZuvIcon::ReceiptLong},
        {DatabaseDeleteChoice::Dictionaries, "deleteDictionaries", "Šifarnici", nullptr, ZuvIcon::MenuBook},
    };
    for (const auto& c : choices) {
        // Each choice is a card of its own, its box at the leading side; a card hides whole.
        QFrame* choiceCard = card(m_deleteSection, QString(), QString::fromLatin1(c.name) + QStringLiteral("Card"));
        auto* cardLayout = static_cast<QVBoxLayout*>(choiceCard->layout());
        auto* row = new QHBoxLayout;
        auto* box = new QCheckBox(QString::fromUtf8(c.text), choiceCard);
        box->setObjectName(QString::fromLatin1(c.name));
        box->setFont(bold);
        row->addWidget(box);
        row->addStretch(1);
        // The choices with an explanation line get no picture; the detailed groups have no line
        // and carry their icon instead.
        if (!c.line) {
            auto* mark = new QLabel(choiceCard);
            mark->setObjectName(QStringLiteral("deleteChoiceIcon"));
            mark->setPixmap(zuvIcon(c.icon).pixmap(QSize(20, 20)));
            row->addWidget(mark);
        }
        cardLayout->addLayout(row);
        if (c.line)
            cardLayout->addWidget(new QLabel(QString::fromUtf8(c.line), choiceCard));
        del->addWidget(choiceCard);
        m_choiceBoxes.insert(int(c.which), box);
        m_choiceCards.insert(int(c.which), choiceCard);
        // refresh() sets the boxes itself, which fires this signal too. Without the m_refreshing
        // test each such change would call setDeleteChoice() and enter refresh() again in the
        // middle of its work. The choice is copied, as the table does not outlive the constructor.
        connect(box, &QCheckBox::toggled, this, [this, which = c.which](bool on) {
            if (!m_refreshing)
                setDeleteChoice(which, on);
        });
    }
    m_deleteError = new QLabel(m_deleteSection);
    m_deleteError->setObjectName(QStringLiteral("databaseDeleteError"));
    m_deleteError->setWordWrap(true);
    m_deleteError->setStyleSheet(QStringLiteral("color: #b3261e; font-weight: bold;"));
    del->addWidget(m_deleteError);
    auto* deleteRow = new QHBoxLayout;
    deleteRow->addStretch();
    m_deleteButton = new QPushButton(zuvIcon(ZuvIcon::Delete), QStringLiteral("Obriši izabrano"), m_deleteSection);
    m_deleteButton->setObjectName(QStringLiteral("databaseDeleteRun"));
    deleteRow->addWidget(m_deleteButton);
    del->addLayout(deleteRow);
    connect(m_deleteButton, &QPushButton::clicked, this, [this] {
        QCoro::Task<> t = runDatabaseDelete();
        Q_UNUSED(t);
    });
    layout->addWidget(deletion);
    layout->addStretch();

    // refresh() uses nearly all of the widgets made above without null checks, so it comes after
    // the last of them. The load follows, and it runs inside the constructor up to its first wait.
    refresh();
    QCoro::Task<> loadingNow = loadDatabaseInfo();
    Q_UNUSED(loadingNow);
}

QString SupervisorFirmDatabasePanel::firmName() const { return rowText(m_firm, QStringLiteral("naziv")).trimmed(); }

// Changes the year that the archive, copy, opening balance and delete actions work on. A year
// outside the loaded list is ignored, and so is a change while work is running.
void SupervisorFirmDatabasePanel::selectYear(const QString& year)
{
    if (busy() || !m_years.contains(year))
        return;
    m_selectedYear = year;
    refresh();
}

// Takes the new set of choices from withDeleteChoice(). refresh() then redraws all the boxes from
// that set and not just the one clicked, so whatever else the set changed becomes visible.
void SupervisorFirmDatabasePanel::setDeleteChoice(DatabaseDeleteChoice which, bool on)
{
    m_choices = withDeleteChoice(m_choices, which, on);
    refresh();
}

// Gives the year from which dictionaries can be copied into the selected one, or nothing if the
// firm has no year databases or no valid year is selected. refresh() uses it to enable the copy
// button, and the copy run checks it again.
std::optional<QString> SupervisorFirmDatabasePanel::previousDatabaseYear() const
{
    if (!m_hasYearDatabase || !m_years.contains(m_selectedYear))
        return std::nullopt;
    return previousBusinessYear(m_selectedYear, m_years);
}

// Brings all controls in line with the members and reports a changed busy state to the host.
// m_refreshing stays set while the controls are drawn, so that the delete boxes do not answer to
// changes made here.
void SupervisorFirmDatabasePanel::refresh()
{
    m_refreshing = true;
    const bool isBusy = busy();
    // A load blocks the action buttons but does not count as busy work, because the host is told
    // about the latter only.
    const bool blocked = m_loading || isBusy;
    m_loadingMark->setRunning(m_loading);
    m_yearRow->setVisible(!m_loading && m_hasYearDatabase);
    m_baseRow->setVisible(!m_loading && !m_hasYearDatabase);
    m_yearCombo->clear();
    m_yearCombo->addItems(m_years);
    // With no year selected the index is -1 and the list shows nothing.
    m_yearCombo->setCurrentIndex(int(m_years.indexOf(m_selectedYear)));
    // No test for loading is needed: loadDatabaseInfo() empties m_years before its call, so the
    // list is disabled until the reply arrives.
    m_yearCombo->setEnabled(!isBusy && !m_years.isEmpty());
    m_baseField->setText(m_firmId.trimmed().isEmpty() ? QStringLiteral("-")
                                                      : QStringLiteral("arvenrs_") + firmId() + QStringLiteral(" (bez poslovne godine)"));
    // A firm with year databases needs a selected year for these tools, while a firm with a single
    // database has none to choose. A failed load therefore disables them, since it leaves the year
    // empty.
    for (QPushButton* b : std::as_const(m_archiveButtons))
        b->setEnabled(!blocked && !(m_hasYearDatabase && m_selectedYear.isEmpty()));
    m_openingCard->setVisible(m_hasYearDatabase);
    // The spinner first: the button's enabled state is this refresh's, not the one the work began with.
    ZuvButtonBusy::set(m_newYear, m_creating);
    ZuvButtonBusy::set(m_copy, m_copying);
    m_newYear->setEnabled(!blocked);
    m_newYear->setText(m_creating ? QStringLiteral("Otvaranje u toku...") : QStringLiteral("Otvaranje nove poslovne godine"));
    m_copy->setEnabled(!blocked && previousDatabaseYear().has_value());
    m_copy->setText(m_copying ? QStringLiteral("Kopiranje...") : QStringLiteral("Iskopiraj sifarnike i vrste naloga iz prethodne godine"));
    for (QPushButton* b : {m_psGoods, m_psFinance})
        b->setEnabled(!blocked && m_hasYearDatabase && !m_selectedYear.isEmpty());

    // The firm works by years but no year is known, so there is nothing a deletion could be aimed
    // at. A load in its early state, a failed load and an empty firm id can all lead here.
    const bool locked = m_hasYearDatabase && m_years.isEmpty();
    // Hiding works on the card, so the icon and the explanation go with the box. A firm without
    // year databases is left with all data, eRačuni, eOtpremnice and the fiscal receipts.
    const auto set = [&](DatabaseDeleteChoice which, bool value, bool shown, bool enabled) {
        QCheckBox* box = m_choiceBoxes.value(int(which));
        box->setChecked(value);
        m_choiceCards.value(int(which))->setVisible(shown);
        box->setEnabled(enabled);
    };
    const bool free = !isBusy && !locked;
    // The wider choices lock the narrower ones. With all data marked, the two whole choices stay
    // enabled and the seven detailed ones are disabled; with the whole year marked, all data is
    // disabled as well.
    const bool detailed = free && !m_choices.wholeYear && !m_choices.allData;
    set(DatabaseDeleteChoice::WholeYear, m_choices.wholeYear, m_hasYearDatabase, free);
    set(DatabaseDeleteChoice::AllData, m_choices.allData, true, free && !m_choices.wholeYear);
    m_choiceBoxes.value(int(DatabaseDeleteChoice::AllData))
        ->setText(m_hasYearDatabase ? QStringLiteral("Brisanje svih podataka u poslovnoj godini, promene, šifarnici i ostalo")
                                    : QStringLiteral("Brisanje svih podataka u bazi firme, promene, šifarnici i ostalo"));
    set(DatabaseDeleteChoice::Financial, m_choices.financial, m_hasYearDatabase, detailed);
    set(DatabaseDeleteChoice::Goods, m_choices.goods, m_hasYearDatabase, detailed);
    set(DatabaseDeleteChoice::PcCash, m_choices.pcCash, m_hasYearDatabase, detailed);
    set(DatabaseDeleteChoice::Erac, m_choices.erac, true, detailed);
    set(DatabaseDeleteChoice::Zeva, m_choices.zeva, true, detailed);
    set(DatabaseDeleteChoice::Fisk, m_choices.fisk, true, detailed);
    set(DatabaseDeleteChoice::Dictionaries, m_choices.dictionaries, m_hasYearDatabase, detailed);
    m_deleteError->setText(m_errorText);
    m_deleteError->setVisible(!m_errorText.isEmpty());
    ZuvButtonBusy::set(m_deleteButton, m_deleting);
    m_deleteButton->setEnabled(free);
    m_deleteButton->setText(m_deleting ? QStringLiteral("Brisanje...") : QStringLiteral("Obriši izabrano"));
    m_refreshing = false;

    // The host learns the busy flag once the change is drawn; a load alone is never reported.
    if (isBusy != m_lastReportedBusy) {
        // The new value is noted before the call is posted, so a further refresh() with the same
        // state does not report it twice. The flag is captured by value: a quick change to true
        // and back yields two calls with their own values. As the context is this panel, a pending
        // call is dropped if the panel is destroyed.
        m_lastReportedBusy = isBusy;
        QTimer::singleShot(0, this, [this, isBusy] {
            if (m_onBusyChanged)
                m_onBusyChanged(isBusy);
        });
    }
}

// Loads the firm's business years and picks the one to select. It runs at the start, after a new
// year is created and after a year is deleted.
QCoro::Task<> SupervisorFirmDatabasePanel::loadDatabaseInfo()
{
    QPointer<SupervisorFirmDatabasePanel> self(this);
    // Numbers the load so that a late reply to an earlier one is dropped. The later load then sets
    // the result and ends the loading state.
    const int seq = ++m_loadSeq;
    if (firmId().isEmpty()) {
        m_loading = false;
        // No firm id means no call. The panel takes the form for year databases with an empty
        // list, which locks the delete choices and the year-bound tools.
        m_hasYearDatabase = true;
        m_selectedYear.clear();
        m_errorText.clear();
        m_years.clear();
        refresh();
        co_return;
    }
    m_loading = true;
    m_errorText.clear();
    // The old years go before the wait, so nothing can be started on them while the new list is on
    // its way.
    m_years.clear();
    m_selectedYear.clear();
    refresh();
    QCoro::Task<CallResult> calling = awaitCall(m_api.firmDatabaseInfo(firmId(), m_token));
    const CallResult r = co_await calling;
    if (!self || seq != m_loadSeq)
        co_return;
    if (r.failed) {
        // After a failure the kind of database is unknown. Taking it as one with years but with
        // none listed leaves archive, opening balance and delete locked, where the other kind
        // would enable archive and delete.
        m_hasYearDatabase = true;
        m_years.clear();
        m_selectedYear.clear();
        m_errorText = r.error;
    } else {
        m_years = businessYearsOfReply(r.reply.value(QStringLiteral("years")));
        // Only the JSON value true counts. A 1, the string "true" or a missing key is taken as no
        // year databases.
        m_hasYearDatabase = r.reply.value(QStringLiteral("has_year_database")) == QJsonValue(true);
        const QString initial = initialBusinessYear(m_years, QDate::currentDate().year());
        // The proposed year is used if it is in the list, otherwise the first one. value(0) gives
        // an empty string for an empty list, which is the state with no year selected.
        m_selectedYear = !m_hasYearDatabase ? QString() : m_years.contains(initial) ? initial : m_years.value(0);
    }
    m_loading = false;
    refresh();
}

// Opens the archive, restore or transfer dialog and keeps the tool flag set until it has closed.
// The flag is cleared after the try block, so an exception does not leave it set.
QCoro::Task<> SupervisorFirmDatabasePanel::openDatabaseTool(bool archive, bool restore)
{
    QPointer<SupervisorFirmDatabasePanel> self(this);
    m_databaseToolOpen = true;
    refresh();
    // An empty year tells the tools that the firm has a single database.
    const QString year = m_hasYearDatabase ? m_selectedYear : QString();
    try {
        if (archive) {
            QCoro::Task<void> shown = showZuvDatabaseArchive(this, m_firmId, restore, m_baseUrl, m_token, year);
            co_await shown;
        } else {
            // The older firm number is taken from "zuv_number", and from "zuvfirm_id" when the
            // first is missing or empty.
            QString legacy = rowText(m_firm, QStringLiteral("zuv_number"));
            if (legacy.isEmpty())
                legacy = rowText(m_firm, QStringLiteral("zuvfirm_id"));
            QCoro::Task<void> shown = showZuvDatabaseTransfer(this, m_firmId, legacy, m_baseUrl, m_token, year);
            co_await shown;
        }
    } catch (const std::exception& e) {
        // the transfer shows its own failures; what escapes it goes to the log
        qCritical().noquote() << QStringLiteral("Database transfer failed: ") << e.what();
    }
    if (!self)
        co_return;
    m_databaseToolOpen = false;
    refresh();
}

// Leads through opening a business year: input, confirmation, creation, optional copying of
// dictionaries, reload and summary. After each wait the panel is tested before its members are
// used again.
QCoro::Task<> SupervisorFirmDatabasePanel::openNewBusinessYearDialog()
{
    if (firmId().isEmpty() || !m_hasYearDatabase)
        co_return;
    QPointer<SupervisorFirmDatabasePanel> self(this);
    const QString proposed = proposedBusinessYear(m_selectedYear, m_years);
    // If even the proposed year has a problem, the user is told why and the input dialog is not
    // shown.
    if (const std::optional<QString> problem = selectedBusinessYearProblem(proposed, m_years)) {
        QCoro::Task<> telling = panelMessage(this, QStringLiteral("newBusinessYearProblem"), QStringLiteral("Otvaranje poslovne godine"), *problem);
        co_await telling;
        co_return;
    }
    const QString firmLine = QStringLiteral("Firma: ") + firmId() + QStringLiteral(" - ") + firmName();
    // The dialog's builder captures copies, so it does not depend on the panel's members.
    const QStringList years = m_years;
    ZuvDialogSurface* input = showPanelDialog(this, [=](ZuvDialogSurface*) { return new NewYearInput(firmLine, proposed, years); }, false);
    QCoro::Task<QVariant> choosing = zuvDialogResult(input);
    const QVariantMap chosen = (co_await choosing).toMap();
    // An empty map means the user cancelled the input.
    if (!self || chosen.isEmpty())
        co_return;
    const QString year = chosen.value(QStringLiteral("year")).toString().trimmed();
    const bool copy = chosen.value(QStringLiteral("copy")).toBool();
    if (year.isEmpty())
        co_return;
    QCoro::Task<bool> asking = panelConfirm(
        this, QStringLiteral("newBusinessYearConfirm"), QStringLiteral("Potvrda otvaranja poslovne godine"),
        QStringLiteral("Otvoriti novu poslovnu godinu ") + year + QStringLiteral(" za firmu ") + firmId() + u'?'
            + (copy ? QStringLiteral("\n\nPo kreiranju baze biće iskopirani šifarnici i vrste naloga iz prethodne godine.") : QString()),
        QStringLiteral("Odustani"), QStringLiteral("Otvori poslovnu godinu"), false);
    const bool yes = co_await asking;
    if (!self || !yes)
        co_return;
    // Stays set until the closing message is dismissed, so the button shows its busy state and the
    // panel reports itself busy for the whole run, including the reload.
    m_creating = true;
    m_errorText.clear();
    refresh();
    QCoro::Task<CallResult> creating = awaitCall(m_api.adminCreateFirmDatabase(year, firmId(), m_token));
    const CallResult created = co_await creating;
    if (!self)
        co_return;
    if (created.failed) {
        QCoro::Task<> telling = panelMessage(this, QStringLiteral("newBusinessYearFailed"),
                                             QStringLiteral("Otvaranje poslovne godine nije uspelo"), created.error);
        co_await telling;
        if (self) {
            // The panel may have been destroyed while the message was open, so the flag is cleared
            // only if it still exists.
            m_creating = false;
            refresh();
        }
        co_return;
    }
    // Has three states that the summary tells apart: not asked for, copied, or failed. The year
    // exists by this point, so a failed copy is reported beside the success and does not undo it.
    std::optional<CallResult> copied;
    if (copy) {
        QCoro::Task<CallResult> copying = awaitCall(m_api.adminCopyPreviousYearDictionaries(firmId(), year, m_token));
        copied = co_await copying;
        if (!self)
            co_return;
    }
    QCoro::Task<> reloading = loadDatabaseInfo();
    co_await reloading;
    if (!self)
        co_return;
    // The reload selects a year by its own rule. The new year replaces that choice, provided the
    // server's list already contains it.
    if (m_years.contains(year))
        m_selectedYear = year;
    QString text = QStringLiteral("Kreirana je baza ") + created.reply.value(QStringLiteral("db_name")).toString()
                   + QStringLiteral(".\nFormirano tabela: ") + replyNumber(created.reply, "created_tables") + u'.';
    // A table_count of 15 and rows of 300 add the line "Iskopirano tabela: 15, slogova: 300."
    if (copied && !copied->failed)
        text += QStringLiteral("\nIskopirano tabela: ") + replyNumber(copied->reply, "table_count") + QStringLiteral(", slogova: ")
                + replyNumber(copied->reply, "rows") + u'.';
    if (copied && copied->failed)
        text += QStringLiteral("\n\nBaza je kreirana, ali kopiranje šifarnika nije uspelo:\n") + copied->error;
    refresh();
    QCoro::Task<> telling = panelMessage(this, QStringLiteral("newBusinessYearDone"), QStringLiteral("Poslovna godina je otvorena"), text);
    co_await telling;
    if (!self)
        co_return;
    m_creating = false;
    refresh();
}

// Copies dictionaries in two calls to the same endpoint. The first passes true as its last
// argument and serves to find a refusal and the source year; the second passes false and follows
// only after the user confirms.
QCoro::Task<> SupervisorFirmDatabasePanel::copyPreviousYearDictionaries()
{
    const std::optional<QString> previous = previousDatabaseYear();
    if (!previous || firmId().isEmpty())
        co_return;
    QPointer<SupervisorFirmDatabasePanel> self(this);
    // The year is fixed before the first wait, so the check, the copy and the messages all speak
    // of the same one.
    const QString year = m_selectedYear;
    m_copying = true;
    m_errorText.clear();
    refresh();
    QString failure;
    std::exception_ptr cause;
    QCoro::Task<CallResult> checking = awaitCall(m_api.adminCopyPreviousYearDictionaries(firmId(), year, m_token, true));
    const CallResult check = co_await checking;
    if (!self)
        co_return;
    if (check.failed) {
        failure = check.error;
        cause = check.cause;
    } else {
        // The server's source year is shown if it names one. Otherwise the year worked out from
        // the local list stands in.
        const QString source = check.reply.value(QStringLiteral("source_year")).toString().isEmpty()
                                   ? *previous
                                   : check.reply.value(QStringLiteral("source_year")).toString();
        QCoro::Task<bool> asking = panelConfirm(this, QStringLiteral("copyConfirm"), QStringLiteral("Potvrda kopiranja"),
                                                QStringLiteral("Kopiranje šifarnika i vrsta naloga\niz poslovne godine ") + source,
                                                QStringLiteral("Otkaži"), QStringLiteral("Potvrdi"), true);
        const bool yes = co_await asking;
        if (!self)
            co_return;
        // A refusal leaves the failure text empty, so the run goes on to the end, where the flag
        // is cleared without a message.
        if (yes) {
            QCoro::Task<CallResult> copying = awaitCall(m_api.adminCopyPreviousYearDictionaries(firmId(), year, m_token, false));
            const CallResult copied = co_await copying;
            if (!self)
                co_return;
            if (copied.failed) {
                failure = copied.error;
                cause = copied.cause;
            } else {
                const QJsonObject& o = copied.reply;
                // The years in the reply have precedence in the summary; empty ones fall back to
                // those known before the call.
                const QString from = o.value(QStringLiteral("source_year")).toString();
                const QString to = o.value(QStringLiteral("target_year")).toString();
                QCoro::Task<> telling = panelMessage(
                    this, QStringLiteral("copyDone"), QStringLiteral("Kopiranje završeno"),
                    QStringLiteral("Prethodna godina: ") + (from.isEmpty() ? source : from) + QStringLiteral("\nOdabrana godina: ")
                        + (to.isEmpty() ? year : to) + QStringLiteral("\nKopirano tabela: ") + replyNumber(o, "table_count")
                        + QStringLiteral("\nKopirano slogova: ") + replyNumber(o, "rows"));
                co_await telling;
                if (!self)
                    co_return;
            }
        }
    }
    // A failed check and a failed copy meet here. The text is never empty after a failure, because
    // awaitCall() supplies one, so testing it is enough.
    if (!failure.isEmpty()) {
        m_errorText.clear();
        refresh();
        // The cause was stored together with the failure text, so it is set whenever this line
        // runs. It decides the headline, while the text below it comes from the server's message.
        const QString headline = copyRefusalHeadline(copyRefusalOf(cause), year);
        const QString text = copyRefusalText(failure);
        // Built here and not through panelMessage(), because the headline is a coloured label of
        // its own above the wrapped text.
        ZuvDialogSurface* shown = showPanelDialog(this, [=](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setKeyboardActions(true);
            dialog->setObjectName(QStringLiteral("copyStopped"));
            dialog->setTitle(QStringLiteral("Kopiranje obustavljeno"));
            auto* content = new QWidget;
            auto* l = new QVBoxLayout(content);
            auto* first = new QLabel(headline, content);
            first->setObjectName(QStringLiteral("copyStoppedHeadline"));
            first->setStyleSheet(QStringLiteral("color: #b3261e; font-weight: 600;"));
            auto* rest = new QLabel(text, content);
            rest->setObjectName(QStringLiteral("copyStoppedText"));
            rest->setWordWrap(true);
            l->addWidget(first);
            l->addWidget(rest);
            dialog->setContent(content);
            dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            return dialog;
        }, true);
        QCoro::Task<QVariant> closing = zuvDialogResult(shown);
        co_await closing;
        if (!self)
            co_return;
    }
    // Reached after success, refusal and failure alike, as long as the panel still exists.
    m_copying = false;
    refresh();
}

// Opens the opening balance transfer from the selected year. The dialog does the work and keeps
// its own busy state; the panel's members do not change, so there is no refresh() here.
QCoro::Task<> SupervisorFirmDatabasePanel::openPsDialog(bool goods)
{
    bool ok = false;
    const int selected = m_selectedYear.trimmed().toInt(&ok);
    if (firmId().isEmpty() || !ok)
        co_return;
    QPointer<SupervisorFirmDatabasePanel> self(this);
    // The following year is worked out for the message alone: with 2024 selected it says that 2025
    // does not exist. The years actually used come from openingBalanceYears().
    const QString next = QString::number(selected + 1);
    const std::optional<std::pair<QString, QString>> transfer = openingBalanceYears(m_selectedYear, m_years);
    if (!m_hasYearDatabase || !transfer) {
        QCoro::Task<> telling = panelMessage(this, QStringLiteral("psNotPossible"), QStringLiteral("Prenos pocetnog stanja nije moguc"),
                                             QStringLiteral("Poslovna godina ") + next
                                                 + QStringLiteral(" ne postoji za izabranu firmu. Najpre otvorite narednu poslovnu godinu."));
        co_await telling;
        co_return;
    }
    // The builder captures these copies by value and so does not reach into the panel.
    const server::ApiClient api = m_api;
    const QString token = m_token;
    const QString firm = firmId();
    const QString source = transfer->first;
    const QString target = transfer->second;
    const QStringList years = m_years;
    ZuvDialogSurface* dialog = showPanelDialog(
        this, [=](ZuvDialogSurface* s) { return new PsTransferDialog(api, token, goods, firm, source, target, years, s); }, false);
    QCoro::Task<QVariant> closing = zuvDialogResult(dialog);
    const QVariant result = co_await closing;
    // An invalid result means the dialog was closed without a transfer, and no message follows.
    if (!self || !result.isValid())
        co_return;
    QCoro::Task<> telling = panelMessage(this, QStringLiteral("psDone"), QStringLiteral("Prenos pocetnog stanja zavrsen"), result.toString());
    co_await telling;
}

// Deletes the chosen data after a confirmation. Missing input is reported in the section's error
// label; the question, and the summary after a successful run, are dialogs.
QCoro::Task<> SupervisorFirmDatabasePanel::runDatabaseDelete()
{
    QPointer<SupervisorFirmDatabasePanel> self(this);
    if (firmId().isEmpty()) {
        m_errorText = QStringLiteral("Izaberite firmu.");
        refresh();
        co_return;
    }
    // The year must be in the loaded list, since a stale or empty one would aim the deletion at
    // nothing known. A firm with a single database skips this check.
    if (m_hasYearDatabase && !m_years.contains(m_selectedYear)) {
        m_errorText = QStringLiteral("Izaberite postojeću poslovnu godinu.");
        refresh();
        co_return;
    }
    if (!m_choices.any()) {
        m_errorText = QStringLiteral("Nije izabrana nijedna opcija za brisanje.");
        refresh();
        co_return;
    }
    // The plan and the year are fixed before the question, so what the user confirms is what is
    // run, even if the panel's state changes meanwhile.
    const DatabaseDeletePlan plan = databaseDeletePlan(m_choices, m_hasYearDatabase);
    const QString name = firmName();
    const QString year = m_selectedYear;
    const QString text = QStringLiteral("Firma: ") + firmId() + (name.isEmpty() ? QString() : QStringLiteral(" - ") + name) + u'\n'
                         + (m_hasYearDatabase ? QStringLiteral("Poslovna godina: ") + year + u'\n' : QString()) + QStringLiteral("Izabrano: ")
                         + plan.labels.join(QStringLiteral(", ")) + QStringLiteral("\n\n") + plan.warning
                         + QStringLiteral(" Ova operacija se ne može opozvati.");
    QCoro::Task<bool> asking = panelConfirm(this, QStringLiteral("deleteConfirm"), QStringLiteral("Potvrda trajnog brisanja"), text,
                                            QStringLiteral("Odustani"), QStringLiteral("Obriši"), false);
    const bool yes = co_await asking;
    if (!self || !yes)
        co_return;
    m_deleting = true;
    m_errorText.clear();
    refresh();
    // The web data go only after the year's data went: a failure stops the run there, with its
    // text in the section and no result, and the choices stay for another run.
    QStringList lines;
    QString failure;
    // The plan may hold a part for the year's data, a part for the web data, or both. An absent
    // part makes no server call.
    if (plan.yearData) {
        QCoro::Task<CallResult> deleting = awaitCall(m_api.adminDeleteBusinessYearData(*plan.yearData, firmId(), year, m_token));
        const CallResult r = co_await deleting;
        if (!self)
            co_return;
        if (r.failed)
            failure = r.error;
        else if (r.reply.value(QStringLiteral("database_deleted")).toBool())
            lines.append(QStringLiteral("Poslovna godina ") + year + QStringLiteral(" je obrisana sa WEB servera."));
        else
            lines.append(QStringLiteral("Poslovna godina ") + year + QStringLiteral(": obrisano tabela ") + replyNumber(r.reply, "table_count")
                         + QStringLiteral(", slogova ") + replyNumber(r.reply, "rows"));
    }
    if (failure.isEmpty() && plan.webData) {
        // For a firm without year databases the year is sent empty.
        QCoro::Task<CallResult> deleting =
            awaitCall(m_api.adminDeleteFirmWebData(*plan.webData, firmId(), m_hasYearDatabase ? year : QString(), m_token));
        const CallResult r = co_await deleting;
        if (!self)
            co_return;
        if (r.failed) {
            failure = r.error;
        } else {
            // Each entry joins the mark of a chosen part with its key in the reply and its label.
            // A part is listed if it was chosen and the reply has an object for it: rows 5 and
            // files 2 under "erac" give "eRačuni: obrisano slogova 5, fajlova 2".
            const std::tuple<bool, const char*, const char*> parts[] = {{plan.webData->erac, "erac", "eRačuni"},
                                                                        {plan.webData->zeva, "zeva", "eOtpremnice"},
                                                                        {plan.webData->fisk, "fisk", "Fiskalni računi"}};
            for (const auto& [on, key, label] : parts) {
                const QJsonValue v = r.reply.value(QLatin1StringView(key));
                if (on && v.isObject())
                    lines.append(QString::fromUtf8(label) + QStringLiteral(": obrisano slogova ") + replyNumber(v.toObject(), "rows")
                                 + QStringLiteral(", fajlova ") + replyNumber(v.toObject(), "files"));
            }
        }
    }
    // Clears the busy state at once, since the text in the section takes the place of a dialog
    // that would have to be closed first.
    if (!failure.isEmpty()) {
        m_errorText = failure;
        m_deleting = false;
        refresh();
        co_return;
    }
    refresh();
    QCoro::Task<> telling = panelMessage(this, QStringLiteral("deleteDone"), QStringLiteral("Brisanje završeno"), lines.join(u'\n'));
    co_await telling;
    if (!self)
        co_return;
    // Cleared before the reload, so the panel then shows a plain load and no longer a running
    // deletion.
    m_deleting = false;
    // The deleted year leaves the list; its load shows its own failure in the section.
    if (plan.yearData && plan.yearData->deleteBusinessYear) {
        QCoro::Task<> reloading = loadDatabaseInfo();
        co_await reloading;
        if (!self)
            co_return;
    }
    // Needed for the runs without a reload, where nothing else would redraw the button after the
    // flag was cleared.
    refresh();
}

} // namespace zuv::admin
