/*
 * Asks for the limits of a data package run in a modal form and returns them as a JSON object, or
 * nothing on cancel. The entry coroutine at the end builds the form, attaches it to the dialog
 * surface and waits for the surface's result. The form shows either a tick list of forms or fields
 * for order kind, order range and warehouse range. Key presses, search buttons and the confirm
 * button start static coroutines that look codes up, replace typed text with the stored code and
 * finally hand compact JSON to the surface. These coroutines share the current order kind, a
 * picker-open flag and a per-kind cache of order lists, and test after a wait whether the form
 * still exists.
 */
#include "admin/data/zuv_transfer_parameters.h"

#include "admin/data/zuv_admin_text.h"

#include "app/desktop/zuv_app_desktop_session.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/zuv_code_rules.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "platform/app_error.h"
#include "reports/screens/zuv_parameter_lookup.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"

#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>
#include <QDebug>

#include <chrono>

#include <memory>

namespace zuv::admin {

namespace {

using Order = ZuvTransferSources::Order;

// Asks the injected source when it is set, otherwise the report look-up, whose rows are mapped to
// orders. Parameters are taken by value so that they live in the coroutine frame and outlast the
// form, which may close while the load is pending.
QCoro::Task<QList<Order>> loadOrders(ZuvTransferSources sources, AppSession session, bool goods, QString vnal)
{
    if (sources.orders) {
        QCoro::Task<QList<Order>> loading = sources.orders(session, goods, vnal);
        co_return co_await loading;
    }
    QCoro::Task<QList<ZuvLookupRow>> loading = loadZuvOrderChoices(zuvReportDesktopSession(session), goods, vnal);
    const QList<ZuvLookupRow> rows = co_await loading;
    QList<Order> out;
    for (const ZuvLookupRow& r : rows)
        out.append({r.code, r.name, r.status});
    co_return out;
}

// Yields the stored form of a typed warehouse code, or no value when the look-up finds none. As in
// loadOrders, by-value parameters keep the source and session alive during the wait.
QCoro::Task<std::optional<QString>> resolveWarehouse(ZuvTransferSources sources, AppSession session, QString typed)
{
    if (sources.resolveWarehouse) {
        QCoro::Task<std::optional<QString>> resolving = sources.resolveWarehouse(session, typed);
        co_return co_await resolving;
    }
    QCoro::Task<std::optional<QString>> resolving = ZuvSifarnik::resolve(SifarnikRepository(session), QStringLiteral("s_mag"), typed);
    co_return co_await resolving;
}

// The dialog's content widget. Its slow operations are static and take QPointer arguments instead
// of using this, because the widget can be destroyed while they are suspended; the pointers then
// read as null and the coroutine stops. A new operation that waits needs the same test after its
// co_await.
class ParametersForm : public QWidget
{
public:
    ParametersForm(AppSession session, ZuvTransferSources sources, QString kind, QString vnal, QString nalog, bool import,
                   const QJsonObject& catalog)
        : m_session(std::move(session))
        , m_sources(std::move(sources))
        , m_kind(std::move(kind))
        , m_import(import)
    {
        setObjectName(QStringLiteral("ZuvTransferParameters"));
        for (const QJsonValue& f : catalog.value(QStringLiteral("forms")).toArray())
            m_forms.append(f.toObject());
        for (const QJsonValue& t : catalog.value(QStringLiteral("types")).toArray())
            m_types.append(t.toObject());
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // One of the two builders runs, so the other one's widgets stay null. Code that reads
        // m_checks or the order fields must first branch on the kind, as accept does.
        if (m_kind == u"sif")
            buildForms(layout);
        else
            buildOrders(layout, vnal, nalog);
        // The error line is created after the fields, so setError must not be reached while a
        // builder is still running.
        m_error = new QLabel;
        m_error->setObjectName(QStringLiteral("errorLine"));
        m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
        m_error->setWordWrap(true);
        m_error->hide();
        layout->addWidget(m_error);
    }

    QString title() const
    {
        if (m_kind == u"sif")
            return QStringLiteral("Izdvajanje AOP obrazaca");
        return m_import ? QStringLiteral("Dodavanje naloga") : QStringLiteral("Izdvajanje naloga");
    }

    // Connects the form to its surface and adds the two buttons; until this runs m_surface is null
    // and finish has no effect. The cancel button closes with an invalid QVariant, which the
    // caller turns into "no parameters".
    void attach(ZuvDialogSurface* surface, ZuvConfirmDialog* actions)
    {
        m_surface = surface;
        actions->addCloseAction(QStringLiteral("Odustani"), QVariant());
        QPushButton* go = actions->addAction(QStringLiteral("Nastavi"), ZuvConfirmDialog::ActionStyle::Filled);
        QPointer<ParametersForm> guard(this);
        connect(go, &QPushButton::clicked, this, [guard] { accept(guard); });
        // This callback is held by the dialog rather than by a connection tied to the form, so it
        // has to test the guard itself. Escape is ignored while a picker is open, which keeps the
        // form from closing beneath it.
        actions->setOnEscape([guard] {
            if (guard && guard->m_surface && !guard->m_picking)
                guard->m_surface->finish();
        });
    }

    // Gives the code fields their keyboard: F2 opens the matching picker, Enter checks the typed
    // code and moves on. Returning true consumes the key, so Enter in a code field does not also
    // reach the handling of the dialog around it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QWidget::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        QPointer<ParametersForm> guard(this);
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (!field)
            return QWidget::eventFilter(watched, event);
        // In an import m_last and both warehouse fields are null; field is non-null here, so those
        // comparisons simply fail.
        const bool order = field == m_first || field == m_last;
        const bool warehouse = field == m_magFrom || field == m_magTo;
        if (key == Qt::Key_F2 && order) {
            chooseOrder(guard, field);
            return true;
        }
        if (key == Qt::Key_F2 && warehouse) {
            pickWarehouse(guard, field);
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The start number of an import is a free number for the destination and need not name
            // an existing order, so Enter confirms the form instead of looking the number up. This
            // test must come before the general order branch, which would also match m_first.
            if (m_import && field == m_first) {
                accept(guard);
                return true;
            }
            if (order) {
                enterOrder(guard, field);
                return true;
            }
            if (warehouse) {
                enterWarehouse(guard, field);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // Shows the text in the error line; an empty text hides the line again.
    void setError(const QString& text)
    {
        m_error->setText(text);
        m_error->setVisible(!text.isEmpty());
    }

    void buildForms(QVBoxLayout* layout)
    {
        setFixedSize(560, 400);
        auto* tools = new QHBoxLayout;
        auto* all = new QPushButton(QStringLiteral("Svi"));
        auto* none = new QPushButton(QStringLiteral("Nijedan"));
        tools->addWidget(all);
        tools->addWidget(none);
        tools->addStretch(1);
        layout->addLayout(tools);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        auto* list = new QWidget;
        auto* column = new QVBoxLayout(list);
        for (const QJsonObject& f : std::as_const(m_forms)) {
            // Going through QVariant accepts codes sent as JSON numbers as well as strings:
            // QJsonValue::toString would give an empty text for the number 7, while this gives
            // "7".
            auto* box = new QCheckBox(f.value(QStringLiteral("sifra")).toVariant().toString() + QStringLiteral(" — ")
                                      + f.value(QStringLiteral("naziv")).toVariant().toString());
            box->setObjectName(QStringLiteral("form-") + f.value(QStringLiteral("sifra")).toVariant().toString());
            box->setChecked(true);
            // Boxes are appended in the order of m_forms, one per form, because accept pairs box i
            // with form i. Sorting or filtering one list without the other would export the wrong
            // forms.
            m_checks.append(box);
            column->addWidget(box);
        }
        column->addStretch(1);
        scroll->setWidget(list);
        layout->addWidget(scroll, 1);
        connect(all, &QPushButton::clicked, this, [this] {
            for (QCheckBox* b : std::as_const(m_checks))
                b->setChecked(true);
        });
        connect(none, &QPushButton::clicked, this, [this] {
            for (QCheckBox* b : std::as_const(m_checks))
                b->setChecked(false);
        });
    }

    // Creates a code field whose key presses go through eventFilter; a plain QLineEdit would miss
    // F2 and the Enter checks.
    QLineEdit* field(const QString& name)
    {
        auto* f = new QLineEdit;
        f->setObjectName(name);
        f->installEventFilter(this);
        return f;
    }

    // A code field with its search button beside it (F2 does the same): the order fields pick an
    // order of the chosen kind, the warehouse fields a warehouse or unit of the code list.
    QWidget* withSearch(QLineEdit* f, QCoro::Task<void> (*pickFor)(QPointer<ParametersForm>, QPointer<QLineEdit>))
    {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(f, 1);
        auto* pick = new QToolButton;
        pick->setObjectName(f->objectName() + QStringLiteral("Pick"));
        pick->setIcon(zuvIcon(ZuvIcon::Search));
        pick->setToolTip(QStringLiteral("Izbor iz šifarnika (F2)"));
        // Without focus the button stays out of the tab chain, so focusNextChild after a valid
        // code lands on the following field and not on this button.
        pick->setFocusPolicy(Qt::NoFocus);
        line->addWidget(pick);
        QPointer<ParametersForm> guard(this);
        QPointer<QLineEdit> target(f);
        connect(pick, &QToolButton::clicked, this, [guard, target, pickFor] { pickFor(guard, target); });
        // Remembers the button on its field so that enableOrders can switch both together.
        f->setProperty("zuvPick", QVariant::fromValue<QObject*>(pick));
        return row;
    }

    // Builds the order fields for an import (kind and first destination order) or an export (kind,
    // order range, warehouse range). The initial kind is settled and stored in m_vnal before the
    // change handler is connected, so preselecting it does not wipe the order number passed in.
    void buildOrders(QVBoxLayout* layout, const QString& vnal, const QString& nalog)
    {
        setFixedWidth(500);
        auto* form = new QFormLayout;
        form->setLabelAlignment(Qt::AlignLeft);
        const auto label = [](const QString& text) {
            auto* l = new QLabel(text);
            l->setFixedWidth(174);
            return l;
        };
        m_kindBox = new QComboBox;
        m_kindBox->setObjectName(QStringLiteral("vnal"));
        for (const QJsonObject& t : std::as_const(m_types))
            m_kindBox->addItem(t.value(QStringLiteral("vnal")).toVariant().toString() + QStringLiteral(" — ")
                                   + t.value(QStringLiteral("naziv")).toVariant().toString(),
                               t.value(QStringLiteral("vnal")).toVariant().toString());
        // An unknown kind falls back to the first entry. With no types at all the box stays empty,
        // currentKind gives an empty string, and accept refuses to go on.
        const int given = m_kindBox->findData(vnal);
        if (m_kindBox->count() > 0)
            m_kindBox->setCurrentIndex(given >= 0 ? given : 0);
        form->addRow(label(QStringLiteral("Vrsta naloga")), m_kindBox);
        // A given order number seeds the form: "12" makes an export range from 12 to 12, or an
        // import starting at 12. Without one, an import starts at 1 and an export leaves both ends
        // empty, which covers all permitted orders.
        const QString start = nalog.isEmpty() ? (m_import ? QStringLiteral("1") : QString()) : nalog;
        if (m_import) {
            m_first = field(QStringLiteral("start"));
            m_first->setText(start);
            form->addRow(label(QStringLiteral("Prvi odredišni nalog")), m_first);
        } else {
            m_first = field(QStringLiteral("from"));
            m_first->setText(start);
            m_last = field(QStringLiteral("to"));
            m_last->setText(nalog);
            form->addRow(label(QStringLiteral("Od naloga")), withSearch(m_first, &ParametersForm::chooseOrder));
            form->addRow(label(QStringLiteral("Do naloga")), withSearch(m_last, &ParametersForm::chooseOrder));
            const bool goods = m_kind == u"rob";
            m_magFrom = field(QStringLiteral("mag_from"));
            m_magTo = field(QStringLiteral("mag_to"));
            form->addRow(label(goods ? QStringLiteral("Od magacina") : QStringLiteral("Od organizacione jedinice")),
                         withSearch(m_magFrom, &ParametersForm::pickWarehouse));
            form->addRow(label(goods ? QStringLiteral("Do magacina") : QStringLiteral("Do organizacione jedinice")),
                         withSearch(m_magTo, &ParametersForm::pickWarehouse));
        }
        layout->addLayout(form);
        auto* note = new QLabel(m_import ? QStringLiteral("Postojeći podaci se čuvaju. Nalozi se dodaju kao neozvaničeni. Pre upisa sledi pregled.")
                                         : QStringLiteral("Prazna polja obuhvataju sve dozvoljene naloge i magacine / organizacione jedinice."));
        note->setWordWrap(true);
        layout->addWidget(note);
        m_vnal = currentKind();
        // Needs the rows to exist already, since it finds the search buttons through the property
        // set by withSearch.
        enableOrders();
        // Order numbers belong to one kind, so a real change of kind resets them; the warehouse
        // fields keep their text. Storing the new kind first also makes checks and pickers still
        // waiting on the old kind discard their answers.
        connect(m_kindBox, &QComboBox::currentIndexChanged, this, [this] {
            const QString chosen = currentKind();
            if (chosen == m_vnal)
                return;
            m_vnal = chosen;
            m_first->setText(m_import ? QStringLiteral("1") : QString());
            if (m_last)
                m_last->clear();
            setError({});
            enableOrders();
        });
    }

    QString currentKind() const { return m_kindBox && m_kindBox->currentIndex() >= 0 ? m_kindBox->currentData().toString() : QString(); }

    // Order codes can be looked up only within a kind, so the range fields and their buttons are
    // disabled while none is chosen. An import returns early because m_last is null there.
    void enableOrders()
    {
        if (m_import)
            return;
        for (QLineEdit* f : {m_first, m_last}) {
            f->setEnabled(!m_vnal.isEmpty());
            if (auto* pick = qobject_cast<QToolButton*>(f->property("zuvPick").value<QObject*>()))
                pick->setEnabled(!m_vnal.isEmpty());
        }
    }

    // The order choices of a kind, loaded once while the dialog is open (a failed load included).
    QCoro::Task<QList<Order>> orders(QString vnal)
    {
        std::shared_ptr<Cached> cached = m_orders.value(vnal);
        if (!cached) {
            cached = std::make_shared<Cached>();
            // The entry must be in the map before the first wait, otherwise a second call in the
            // meantime would start its own load.
            m_orders.insert(vnal, cached);
            const AppSession session = m_session;
            const ZuvTransferSources sources = m_sources;
            const bool goods = m_kind == u"rob";
            // Nothing of the dialog is touched after this wait: it may be gone.
            try {
                QCoro::Task<QList<Order>> loading = loadOrders(sources, session, goods, vnal);
                cached->rows = co_await loading;
            } catch (const std::exception& e) {
                cached->failed = true;
                cached->failure = zuvFailureText(e);
            }
            // Set on success and on failure alike; a path that skipped it would leave the other
            // callers polling for ever.
            cached->done = true;
        }
        // The loop uses the shared entry held in this frame and not the form's map, so it may go
        // on after the form has been destroyed.
        while (!cached->done)
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        if (cached->failed)
            throw AppError(cached->failure);
        QList<Order> rows = cached->rows;
        co_return rows;
    }

    // The typed order as stored: the same code, else the first whose number is the same (7 finds 0007).
    static QCoro::Task<bool> checkOrder(QPointer<ParametersForm> self, QPointer<QLineEdit> field)
    {
        if (!self || !field)
            co_return false;
        const QString text = field->text();
        if (text.isEmpty())
            co_return true;
        if (self->m_vnal.isEmpty())
            co_return false;
        const QString vnal = self->m_vnal;
        QList<Order> rows;
        try {
            QCoro::Task<QList<Order>> loading = self->orders(vnal);
            rows = co_await loading;
        } catch (const std::exception&) {
            co_return false;
        }
        // The user may have edited the field or changed the kind during the load. If 7 became 70
        // meanwhile, the result for 7 is dropped and 70 is left untouched.
        if (!self || !field || self->m_vnal != vnal || field->text() != text)
            co_return false;
        // Points into rows, which stays unchanged in this frame until the code has been copied to
        // the field; std::as_const keeps the loops from detaching the list.
        const Order* found = nullptr;
        for (const Order& o : std::as_const(rows))
            if (o.code == text)
                found = &o;
        static const QRegularExpression whole(QStringLiteral("^\\s*\\d+\\s*$"));
        // Only digits with optional surrounding space are compared as numbers, so a code such as
        // "A7" needs an exact match. An exact match takes precedence: with 0007 and 7 both stored,
        // typing 7 keeps 7.
        if (!found && whole.match(text).hasMatch())
            for (const Order& o : std::as_const(rows))
                if (!found && whole.match(o.code).hasMatch() && o.code.trimmed().toLongLong() == text.trimmed().toLongLong())
                    found = &o;
        if (!found)
            co_return false;
        field->setText(found->code);
        field->deselect();
        co_return true;
    }

    // Loads the kind's orders, lets the user pick one and writes it to the field. m_picking is set
    // before the first wait, so a second F2 or a click on another search button does nothing until
    // this run ends.
    static QCoro::Task<void> chooseOrder(QPointer<ParametersForm> self, QPointer<QLineEdit> field)
    {
        if (!self || !field || self->m_picking || self->m_vnal.isEmpty())
            co_return;
        self->m_picking = true;
        const QString vnal = self->m_vnal;
        const bool goods = self->m_kind == u"rob";
        // The form may be gone after a wait: its sources are kept here.
        const ZuvTransferSources sources = self->m_sources;
        try {
            // The list is loaded even when an injected picker is used, so a failed load ends in
            // the error line and no picker opens.
            QCoro::Task<QList<Order>> loading = self->orders(vnal);
            const QList<Order> rows = co_await loading;
            if (self && field && self->m_vnal == vnal) {
                std::optional<QString> chosen;
                if (sources.pickOrder) {
                    QCoro::Task<std::optional<QString>> picking = sources.pickOrder(self, self->m_session, goods, vnal, field->text());
                    chosen = co_await picking;
                } else {
                    QList<ZuvLookupRow> choices;
                    for (const Order& o : rows)
                        choices.append({o.code, o.name, o.status});
                    // The picker receives the rows already loaded through a function that returns
                    // them at once, so opening it causes no second query.
                    QCoro::Task<std::optional<QString>> picking = showZuvOrderPicker(
                        self, field->text(), [choices]() -> QCoro::Task<QList<ZuvLookupRow>> { co_return choices; }, goods, vnal);
                    chosen = co_await picking;
                }
                // No choice means the picker was cancelled and the field keeps its text. The kind
                // is compared again because this is a further wait.
                if (self && field && chosen && self->m_vnal == vnal)
                    field->setText(*chosen);
            }
        } catch (const std::exception& e) {
            if (self)
                self->setError(zuvFailureText(e));
        }
        // Reached after success, cancel and a caught error. If the flag stayed set, confirm,
        // Escape and further pickers would all be ignored.
        if (self)
            self->m_picking = false;
    }

    // Enter in an order field: a valid or empty entry moves the focus on, anything else opens the
    // picker. The picker task is started without being awaited; a QCoro task begins running at
    // once and continues after its task object is dropped.
    static QCoro::Task<void> enterOrder(QPointer<ParametersForm> self, QPointer<QLineEdit> field)
    {
        QCoro::Task<bool> checking = checkOrder(self, field);
        const bool ok = co_await checking;
        if (!self || !field)
            co_return;
        if (ok)
            self->focusNextChild();
        else
            chooseOrder(self, field);
    }

    // Warehouse counterpart of chooseOrder, with the same m_picking rule. It needs no order kind
    // and does not compare the field's text afterwards; a chosen code replaces whatever is there.
    static QCoro::Task<void> pickWarehouse(QPointer<ParametersForm> self, QPointer<QLineEdit> field)
    {
        if (!self || !field || self->m_picking)
            co_return;
        self->m_picking = true;
        try {
            std::optional<QString> chosen;
            if (const ZuvTransferSources sources = self->m_sources; sources.pickWarehouse) {
                QCoro::Task<std::optional<QString>> picking = sources.pickWarehouse(self, self->m_session, field->text());
                chosen = co_await picking;
            } else {
                ZuvSifarnikPickerOptions options;
                options.initialCode = field->text();
                QCoro::Task<std::optional<QVariantMap>> picking =
                    openSifarnikPicker(self, QStringLiteral("magacini"), self->m_session, QStringLiteral("Magacini"), options);
                const std::optional<QVariantMap> row = co_await picking;
                // The code list picker returns a whole row, of which only the code is used; a
                // cancelled picker gives no row and leaves chosen empty.
                if (row)
                    chosen = row->value(QStringLiteral("sifra")).toString();
            }
            if (self && field && chosen)
                field->setText(*chosen);
        } catch (const std::exception& e) {
            if (self)
                self->setError(zuvFailureText(e));
        }
        if (self)
            self->m_picking = false;
    }

    // Enter in a warehouse field: a resolved code is written back in its stored form and the focus
    // moves on. An unknown code and a failed look-up both leave stored empty and open the picker.
    static QCoro::Task<void> enterWarehouse(QPointer<ParametersForm> self, QPointer<QLineEdit> field)
    {
        if (!self || !field)
            co_return;
        std::optional<QString> stored;
        try {
            QCoro::Task<std::optional<QString>> resolving = resolveWarehouse(self->m_sources, self->m_session, field->text());
            stored = co_await resolving;
        } catch (const std::exception& e) {
            // the field is refused below as naming no warehouse; why the look-up failed goes to the log
            qCritical().noquote() << QStringLiteral("Warehouse look-up failed: ") << e.what();
        }
        if (!self || !field)
            co_return;
        if (stored) {
            field->setText(*stored);
            self->focusNextChild();
        } else {
            pickWarehouse(self, field);
        }
    }

    // Validates the input and closes the dialog with the result. It stops at the first problem,
    // leaving the dialog open, and the user has to confirm again after correcting the field.
    // Nothing happens while a picker is open.
    static QCoro::Task<void> accept(QPointer<ParametersForm> self)
    {
        if (!self || self->m_picking)
            co_return;
        if (self->m_kind == u"sif") {
            QJsonArray forms;
            // With forms 1, 2 and 3 listed and 2 unticked, the result is {"forms":["1","3"]}.
            for (int i = 0; i < self->m_checks.size(); ++i)
                if (self->m_checks[i]->isChecked())
                    forms.append(self->m_forms[i].value(QStringLiteral("sifra")).toVariant().toString());
            if (forms.isEmpty()) {
                self->setError(QStringLiteral("Odaberite najmanje jedan obrazac"));
                co_return;
            }
            self->finish({{"forms", forms}});
            co_return;
        }
        // Digits with optional spaces around them: "12" and " 12 " pass, while an empty field,
        // "-1" and "1a" are refused.
        static const QRegularExpression start(QStringLiteral("^ *\\d+ *$"));
        if (self->m_vnal.isEmpty() || (self->m_import && !start.match(self->m_first->text()).hasMatch())) {
            self->setError(QStringLiteral("Odaberite vrstu i unesite početni broj naloga"));
            co_return;
        }
        if (self->m_import) {
            self->finish({{"vnal", self->m_vnal}, {"start", self->m_first->text()}});
            co_return;
        }
        // The order ends are checked one after the other, so at most one picker opens. checkOrder
        // also rewrites the fields, which is why their text is read again only when the result is
        // put together.
        for (QLineEdit* f : {self->m_first, self->m_last}) {
            QPointer<QLineEdit> field(f);
            QCoro::Task<bool> checking = checkOrder(self, field);
            const bool ok = co_await checking;
            // The form may have closed during the check, and the next iteration and the lines
            // after the loop read its members.
            if (!self)
                co_return;
            if (!ok) {
                chooseOrder(self, field);
                co_return;
            }
        }
        // Unlike an unknown order, an unknown warehouse shows a message here and opens no picker;
        // the message points the user to F2.
        for (QLineEdit* f : {self->m_magFrom, self->m_magTo}) {
            QPointer<QLineEdit> field(f);
            std::optional<QString> stored;
            try {
                QCoro::Task<std::optional<QString>> resolving = resolveWarehouse(self->m_sources, self->m_session, f->text());
                stored = co_await resolving;
            } catch (const std::exception& e) {
                // the field is refused below as naming no warehouse; why the look-up failed goes to the log
                qCritical().noquote() << QStringLiteral("Warehouse look-up failed: ") << e.what();
            }
            if (!self || !field)
                co_return;
            if (!stored) {
                self->setError(QStringLiteral("Magacin / OJ ne postoji. Izbor: F2."));
                co_return;
            }
            field->setText(*stored);
        }
        // The fields now hold stored codes, so an order typed as 7 and stored as 0007 leaves as
        // "0007". Empty order ends are passed on as empty strings.
        self->finish({{"vnal", self->m_vnal},
                      {"from", self->m_first->text()},
                      {"to", self->m_last->text()},
                      {"mag_from", self->m_magFrom->text()},
                      {"mag_to", self->m_magTo->text()}});
    }

    // Sends the result as compact JSON bytes, which showZuvTransferParameters parses back. If the
    // surface is already gone the result is dropped.
    void finish(const QJsonObject& result)
    {
        if (m_surface)
            m_surface->finish(QJsonDocument(result).toJson(QJsonDocument::Compact));
    }

    // State of one kind's order load, shared between the loading call and those waiting for it.
    // rows and failure may be read once done is true; failed tells which of the two applies.
    struct Cached
    {
        bool done = false;
        bool failed = false;
        QList<Order> rows;
        QString failure;
    };

    AppSession m_session;
    ZuvTransferSources m_sources;
    QString m_kind;
    bool m_import = false;
    QList<QJsonObject> m_forms;
    QList<QJsonObject> m_types;
    QList<QCheckBox*> m_checks;
    QComboBox* m_kindBox = nullptr;
    QLineEdit* m_first = nullptr;
    // Null in an import and for the form list, as are the two warehouse fields below.
    QLineEdit* m_last = nullptr;
    QLineEdit* m_magFrom = nullptr;
    QLineEdit* m_magTo = nullptr;
    QLabel* m_error = nullptr;
    // The kind that the order fields currently refer to. Coroutines copy it before a wait and
    // compare afterwards to recognise a stale answer.
    QString m_vnal;
    bool m_picking = false;
    // Keyed by order kind. Shared pointers let a suspended load finish writing its entry after the
    // form and this map are destroyed.
    QHash<QString, std::shared_ptr<Cached>> m_orders;
    QPointer<ZuvDialogSurface> m_surface;
};

} // namespace

// Shows the dialog and waits for it to close. The parameters are by value because the coroutine
// outlives the call that started it, and the content builder refers to them by reference.
QCoro::Task<std::optional<QJsonObject>> showZuvTransferParameters(QWidget* context, AppSession session, QString kind, QString vnal,
                                                                  QString nalog, bool import, QJsonObject catalog)
{
    const auto* given = ZuvServices::find<ZuvTransferSources>(context);
    // Without a registered service the struct is default-made with empty functions, and each
    // look-up then takes its built-in route. A service may also set just some of them.
    const ZuvTransferSources sources = given ? *given : ZuvTransferSources{};
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.helpId = QStringLiteral("table.transfer_parameters");
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setKeyboardActions(true);
            auto* form = new ParametersForm(session, sources, kind, vnal, nalog, import, catalog);
            dialog->setTitle(form->title());
            dialog->setContent(form);
            form->attach(parent, dialog);
            return dialog;
        },
        options);
    const QVariant result = co_await zuvDialogResult(surface);
    // Cancelling gives an invalid or empty result, which becomes no value; a confirmed form sends
    // at least a JSON object, so the two cases cannot be confused.
    if (!result.isValid() || result.toByteArray().isEmpty())
        co_return std::nullopt;
    co_return QJsonDocument::fromJson(result.toByteArray()).object();
}

} // namespace zuv::admin
