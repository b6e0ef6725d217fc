/*
 * Shows the PDV.INI settings as one editable control per line beside a live view of the whole
 * file, and saves or deletes the user's or the firm's version through the "config" request. The
 * form keeps the last reply and, apart from it, one current text per field; the file view and the
 * text sent on saving are both rebuilt from these two. Requests run on a worker thread, and their
 * results are taken up on the form's side after a co_await. One busy flag covers loading and
 * writing: while it is set the inputs and buttons are disabled and closing is refused. After a
 * change of state refresh() must run, since it alone brings buttons, messages and file view in
 * line with the fields.
 */
#include "vat/pdv_config_dialog.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "vat/pdv_api.h"
#include "vat/pdv_page_support.h"
#include "vat/pdv_workflow_text.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/table/zuv_parameter_scroll_pane.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace zuv {

// Turns a stored value into what the user edits. Only a "code" value that starts and ends with the
// same quote is unwrapped, and a doubled quote inside becomes a single one: 'O''B' is shown as
// O'B, and '' as an empty text. Other kinds, values shorter than two characters and values with
// unmatched quotes come back unchanged.
QString pdvConfigDisplay(const QString& kind, const QString& value)
{
    if (kind != u"code" || value.size() < 2)
        return value;
    const QChar quote = value.front();
    if ((quote != u'\'' && quote != u'"') || value.back() != quote)
        return value;
    QString inner = value.mid(1, value.size() - 2);
    inner.replace(QString(2, quote), QString(quote));
    return inner;
}

// The way back from pdvConfigDisplay: pair i replaces line i of the text, so the order of the
// fields is the order of the lines. Lines after the last pair stay as they are. For example
// "'A'\r\n.T.\r\nrest" with {code, O'B} and {bool, .F.} gives "'O''B'\r\n.F.\r\nrest".
QString pdvConfigPreview(const QString& text, const QList<std::pair<QString, QString>>& kindsAndTexts)
{
    // Must be read before the line ends are unified below. One CRLF anywhere makes the whole
    // result use CRLF; otherwise LF is used, also for a text that had lone CRs.
    const bool crlf = text.contains(QLatin1String("\r\n"));
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    QStringList lines = plain.split(u'\n');
    // A text with fewer lines than fields is padded, so that lines[i] below is always valid. An
    // empty text splits into one empty line; with three fields, two more are added.
    while (lines.size() < kindsAndTexts.size())
        lines.append(QString());
    for (qsizetype i = 0; i < kindsAndTexts.size(); ++i) {
        const auto& [kind, value] = kindsAndTexts[i];
        // Code values are written back in single quotes whichever quote they were read with, and
        // inner single quotes are doubled. An empty one becomes an empty line, not a pair of
        // quotes. The replacement works on a copy, because value is a reference into the caller's
        // list.
        if (kind == u"code")
            lines[i] = value.isEmpty() ? QString() : u'\'' + QString(value).replace(QStringLiteral("'"), QStringLiteral("''")) + u'\'';
        else
            lines[i] = value;
    }
    return lines.join(crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
}

QString pdvConfigScopeLabel(const QString& scope)
{
    if (scope == u"firm")
        return QStringLiteral("FIRMA");
    if (scope == u"user")
        return QStringLiteral("USER");
    if (scope == u"shared")
        return QStringLiteral("APL — osnovni fajl");
    // A scope without a label of its own is shown by its raw name, so it stays visible in the
    // source line.
    return scope;
}

namespace {

// With autoDefault set explicitly, Return and Enter press the focused button even where the form
// is not inside a QDialog; a plain QPushButton there answers only to Space.
QPushButton* actionButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(true);
    return b;
}

ZuvJsonMap requestBody(std::initializer_list<std::pair<const char*, ZuvJsonValue>> members)
{
    ZuvJsonMap body;
    for (const auto& [key, value] : members)
        body.set(QLatin1String(key), value);
    return body;
}

// The scroll bars of both tabs: in a gutter of their own beside the content, 14 wide, always
// shown and draggable; the content's own bars stay hidden.
constexpr int kGutter = 14;

QWidget* outsideScroll(QWidget* content, QWidget* parent)
{
    auto* pane = new ZuvParameterScrollPane(content, kGutter, kGutter, true, parent);
    pane->setObjectName(QStringLiteral("pdv-config-parameter-scroll"));
    return pane;
}

// Unlike the overload for the parameter page, this one leaves scrolling to the text view. Its own
// vertical bar is hidden but still holds range and position, and the gutter beside it is tied to
// that bar, so the bar must not be replaced afterwards.
QWidget* outsideScroll(QPlainTextEdit* text, QWidget* parent)
{
    auto* pane = new QWidget(parent);
    pane->setObjectName(QStringLiteral("pdv-config-file-scroll"));
    auto* row = new QHBoxLayout(pane);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    text->setParent(pane);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row->addWidget(text, 1);
    auto* gutter = new ZuvScrollGutter(text->verticalScrollBar(), pane);
    gutter->setThumbWidth(kGutter);
    gutter->setAlwaysShow(true);
    gutter->setFixedWidth(kGutter);
    row->addWidget(gutter);
    return pane;
}

} // namespace

PdvConfigForm::PdvConfigForm(std::shared_ptr<PdvApi> api, QWidget* parent)
    : QWidget(parent)
    , m_api(std::move(api))
{
    auto* column = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("PDV parametri — PDV.INI"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title, 1);
    m_closeButton = actionButton(QString(), this);
    m_closeButton->setIcon(zuvIcon(ZuvIcon::Close));
    m_closeButton->setFixedWidth(36);
    m_closeButton->setToolTip(QStringLiteral("Zatvori"));
    m_closeButton->setAccessibleName(QStringLiteral("Zatvori"));
    // Out of the keyboard's way, as in the other dialogs: "Zatvori" and Esc close by keys.
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    connect(m_closeButton, &QPushButton::clicked, this, [this] { close(); });
    header->addWidget(m_closeButton);
    zuvLeaveRoomForHelp(header, column->contentsMargins().right());
    column->addLayout(header);

    m_source = new QLabel(this);
    m_source->setObjectName(QStringLiteral("pdv-config-source"));
    column->addWidget(m_source);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    column->addWidget(m_progress);
    m_messageLine = new QLabel(this);
    m_messageLine->setObjectName(QStringLiteral("pdv-config-message"));
    m_messageLine->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_messageLine->setWordWrap(true);
    column->addWidget(m_messageLine);

    m_body = new QStackedWidget(this);
    auto* loading = new QLabel(QStringLiteral("Učitavanje PDV.INI…"), m_body);
    loading->setAlignment(Qt::AlignCenter);
    // Page 0 of the stack is the loading text and page 1 the tabs; refresh() switches by these
    // numbers, so the order in which the pages are added matters.
    m_body->addWidget(loading);
    m_tabs = new QTabWidget(m_body);
    m_parameters = new QWidget;
    m_parameterRows = new QVBoxLayout(m_parameters);
    // The stretch stays the last item of this layout. accept() inserts each control at count() -
    // 1, which is just before it, and so keeps the controls together at the top.
    m_parameterRows->addStretch(1);
    m_tabs->addTab(outsideScroll(m_parameters, m_tabs), QStringLiteral("Parametri"));
    m_file = new QPlainTextEdit(m_tabs);
    m_file->setReadOnly(true);
    m_file->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_file->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_tabs->addTab(outsideScroll(m_file, m_tabs), QStringLiteral("Sadržaj fajla"));
    m_body->addWidget(m_tabs);
    column->addWidget(m_body, 1);

    auto* buttons = new QHBoxLayout;
    m_reload = actionButton(QStringLiteral("Ponovo učitaj"), this);
    connect(m_reload, &QPushButton::clicked, this, [this] { load(); });
    m_deleteFirm = actionButton(QStringLiteral("Obriši FIRMA verziju"), this);
    connect(m_deleteFirm, &QPushButton::clicked, this, [this] { remove(QStringLiteral("firm")); });
    m_deleteUser = actionButton(QStringLiteral("Obriši USER verziju"), this);
    connect(m_deleteUser, &QPushButton::clicked, this, [this] { remove(QStringLiteral("user")); });
    m_save = actionButton(QStringLiteral("Sačuvaj izmene"), this);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    m_closeAction = actionButton(QStringLiteral("Zatvori"), this);
    connect(m_closeAction, &QPushButton::clicked, this, [this] { close(); });
    buttons->addWidget(m_reload);
    buttons->addWidget(m_deleteFirm);
    buttons->addWidget(m_deleteUser);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_closeAction);
    column->addLayout(buttons);

    // Sets the state before any reply: no source line, no delete buttons, saving disabled and the
    // loading page showing.
    refresh();
    // The first request waits for the event loop, so the code that creates the form can connect
    // closeRequested and set its close guard first. With the form as context, the call is dropped
    // if the form is destroyed before that.
    QTimer::singleShot(0, this, [this] { load(); });
}

PdvConfigForm::~PdvConfigForm() = default;

// False until a configuration has arrived. After that only a "readonly" member that is true
// forbids writing; a reply without the member counts as writable.
bool PdvConfigForm::writable() const
{
    if (!m_config)
        return false;
    const ZuvJsonValue* readonly = m_config->find(QStringLiteral("readonly"));
    return !(readonly && readonly->toBool());
}

// The complete file text with the current edits in it. The pairs in m_kinds hold kind and label,
// while pdvConfigPreview expects kind and value, so the second half is taken from m_texts here.
QString PdvConfigForm::preview() const
{
    if (!m_config)
        return {};
    QList<std::pair<QString, QString>> values;
    for (qsizetype i = 0; i < m_kinds.size(); ++i)
        values.append({m_kinds[i].first, m_texts[i]});
    return pdvConfigPreview(pdvJsonText(*m_config, "text"), values);
}

QWidget* PdvConfigForm::parameter(int index) const
{
    return index >= 0 && index < m_controls.size() ? m_controls[index] : nullptr;
}

QPushButton* PdvConfigForm::deleteButton(const QString& scope) const
{
    return scope == u"firm" ? m_deleteFirm : (scope == u"user" ? m_deleteUser : nullptr);
}

// Replaces everything shown by the given reply, which may answer a read, a save or a delete.
// Unsaved edits are lost here, so callers that could lose them ask the user before sending the
// request.
void PdvConfigForm::accept(const ZuvJsonMap& reply)
{
    // A check box is a direct child of the parameter page, but a line edit sits in a row together
    // with its labels. For the latter the row is deleted, otherwise the labels would be left
    // behind.
    for (QWidget* control : m_controls)
        control->parentWidget() == m_parameters ? control->deleteLater() : control->parentWidget()->deleteLater();
    m_controls.clear();
    m_kinds.clear();
    m_texts.clear();
    m_config = reply;
    const ZuvJsonValue* fields = reply.find(QStringLiteral("fields"));
    int index = 0;
    for (const ZuvJsonValue& field : fields && fields->isList() ? fields->list() : ZuvJsonList{}) {
        if (!field.isMap())
            continue;
        const ZuvJsonMap& f = field.map();
        const QString kind = pdvJsonText(f, "kind");
        const QString label = pdvJsonText(f, "label");
        const QString text = pdvConfigDisplay(kind, pdvJsonText(f, "value"));
        // Only entries that are maps take a number, and each of them appends once to m_kinds,
        // m_texts and m_controls. The three lists therefore share one index, which the handlers
        // below capture by value.
        const int at = index++;
        m_kinds.append({kind, label});
        m_texts.append(text);
        if (kind == u"bool") {
            auto* box = new QCheckBox(label, m_parameters);
            box->setObjectName(QStringLiteral("pdv-param-%1").arg(at));
            // Set before the signal is connected, so filling in the form does not mark it as
            // changed. Any text other than ".T." shows as unchecked; the stored text itself is
            // altered only when the user toggles the box.
            box->setChecked(text == u".T.");
            connect(box, &QCheckBox::toggled, this, [this, at](bool on) {
                m_texts[at] = on ? QStringLiteral(".T.") : QStringLiteral(".F.");
                m_dirty = true;
                refresh();
            });
            m_parameterRows->insertWidget(m_parameterRows->count() - 1, box);
            m_controls.append(box);
            continue;
        }
        auto* row = new QWidget(m_parameters);
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(new QLabel(QString::number(at + 1) + QStringLiteral(". ") + label, row));
        if (kind == u"array")
            rowLayout->addWidget(new QLabel(QStringLiteral("Niz kao u ZUV-u: {\"4350\",\"4360\"}; prazno koristi osnovni predlog."), row));
        auto* edit = new QLineEdit(text, row);
        edit->setObjectName(QStringLiteral("pdv-param-%1").arg(at));
        // textEdited fires for the user's typing only, not for text set by code, so it is a true
        // sign of an unsaved edit.
        connect(edit, &QLineEdit::textEdited, this, [this, at](const QString& value) {
            m_texts[at] = value;
            m_dirty = true;
            refresh();
        });
        rowLayout->addWidget(edit);
        m_parameterRows->insertWidget(m_parameterRows->count() - 1, row);
        m_controls.append(edit);
    }
    // Cleared last, together with the repaint: what is on screen is now the reply itself.
    m_dirty = false;
    refresh();
}

// Derives the visible state from m_config, m_busy, m_dirty and m_message. It sends nothing and
// changes none of them, so it may be called as often as needed.
void PdvConfigForm::refresh()
{
    const bool canWrite = !m_busy && writable();
    // Without a configuration the loading page stays. If the first read fails, the message appears
    // above that page and the reload button is enabled for another try.
    if (m_config) {
        m_source->setText(QStringLiteral("Izvor: ") + pdvConfigScopeLabel(pdvJsonText(*m_config, "scope")) + QStringLiteral(" · ")
                          + pdvJsonText(*m_config, "file") + QStringLiteral("\nPrioritet: FIRMA → USER → APL"));
        m_body->setCurrentIndex(1);
        const QString text = preview();
        if (m_file->toPlainText() != text)
            m_file->setPlainText(text);
    }
    m_source->setVisible(m_config.has_value());
    m_progress->setRunning(m_busy);
    m_messageLine->setText(m_message);
    m_messageLine->setVisible(!m_message.isEmpty());
    for (QWidget* control : m_controls)
        control->setEnabled(canWrite);
    // Null when there is no reply yet or when its "targets" is missing or not a map; the lambda
    // below then reports that neither version exists.
    const ZuvJsonMap* targets = m_config ? m_config->find(QStringLiteral("targets")) && m_config->find(QStringLiteral("targets"))->isMap()
                                               ? &m_config->find(QStringLiteral("targets"))->map()
                                               : nullptr
                                         : nullptr;
    const auto exists = [targets](const char* scope) {
        const ZuvJsonValue* t = targets ? targets->find(QLatin1String(scope)) : nullptr;
        // The presence of a "revision" member marks a stored version; its value is not looked at.
        // So a delete button appears only for a version the reply lists with one.
        return t && t->isMap() && t->map().find(QStringLiteral("revision"));
    };
    m_deleteFirm->setVisible(exists("firm"));
    m_deleteUser->setVisible(exists("user"));
    m_deleteFirm->setEnabled(canWrite);
    m_deleteUser->setEnabled(canWrite);
    // While the shared file is in effect, the button says beforehand that saving will go to the
    // user's or the firm's version, since save() then asks which.
    m_save->setText(m_config && pdvJsonText(*m_config, "scope") == u"shared" ? QStringLiteral("Sačuvaj kao USER ili FIRMA")
                                                                              : QStringLiteral("Sačuvaj izmene"));
    m_save->setEnabled(canWrite && m_dirty);
    m_reload->setEnabled(!m_busy);
    m_closeAction->setEnabled(!m_busy);
    m_closeButton->setEnabled(!m_busy);
}

// Shows a question and waits for the answer. An invalid QVariant converts to false, so a missing
// answer counts as a refusal. The text is taken by value because the coroutine outlives the
// caller's expression.
QCoro::Task<bool> PdvConfigForm::confirm(QString text)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        this,
        [text](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setText(text);
            dialog->setKeyboardActions(true);
            dialog->addCloseAction(QStringLiteral("Odustani"), false);
            dialog->addCloseAction(QStringLiteral("Potvrdi"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            return dialog;
        },
        ZuvDialogOptions{false, true, std::nullopt, false, std::nullopt});
    QCoro::Task<QVariant> answered = zuvDialogResult(surface);
    const QVariant answer = co_await std::move(answered);
    co_return answer.toBool();
}

// The cancel action answers with an empty string, and an invalid QVariant also converts to one, so
// both end as nullopt. "shared" is not offered as a target.
QCoro::Task<std::optional<QString>> PdvConfigForm::chooseScope()
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        this,
        [](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setText(QStringLiteral("Gde sačuvati izmenjeni PDV.INI?\nUSER važi za ovog korisnika; FIRMA važi za izabranu "
                                           "firmu. Osnovni APL fajl ostaje sačuvan."));
            dialog->setKeyboardActions(true);
            dialog->addCloseAction(QStringLiteral("Odustani"), QString());
            dialog->addCloseAction(QStringLiteral("USER"), QStringLiteral("user"));
            dialog->addCloseAction(QStringLiteral("FIRMA"), QStringLiteral("firm"), ZuvConfirmDialog::ActionStyle::Filled, true);
            return dialog;
        },
        ZuvDialogOptions{false, true, std::nullopt, false, std::nullopt});
    QCoro::Task<QVariant> answered = zuvDialogResult(surface);
    const QString scope = (co_await std::move(answered)).toString();
    if (scope.isEmpty())
        co_return std::nullopt;
    co_return scope;
}

// Reads the configuration again. A failure leaves the previous reply, the controls and the unsaved
// edits in place and only sets the message.
QCoro::Task<void> PdvConfigForm::load()
{
    // The form can be destroyed while the coroutine is suspended. This pointer lives in the
    // coroutine, not in the form, and has to be checked after every co_await before a member is
    // touched.
    QPointer<PdvConfigForm> self(this);
    if (m_busy)
        co_return;
    if (m_dirty) {
        QCoro::Task<bool> asked = confirm(QStringLiteral("Odbaciti nesnimljene izmene i ponovo učitati PDV.INI?"));
        if (!co_await std::move(asked) || !self)
            co_return;
    }
    m_busy = true;
    m_message.clear();
    refresh();
    // The worker gets its own share of the API and of the reply, not the form. If the form goes
    // away during the request, the worker can still finish and write its result into valid memory.
    std::shared_ptr<PdvApi> api = m_api;
    auto reply = std::make_shared<ZuvJsonMap>();
    QFuture<std::exception_ptr> step = pdvOnWorker(*QThreadPool::globalInstance(), [api, reply] {
        *reply = api->request(QStringLiteral("config"), requestBody({{"action", QStringLiteral("read")}}));
    });
    const std::exception_ptr failure = co_await step;
    if (!self)
        co_return;
    if (failure)
        m_message = pdvFailureText(failure);
    else
        accept(*reply);
    m_busy = false;
    // accept() has refreshed already, but while m_busy was still set, which left the controls
    // disabled. This second call enables them, and it must come before the focus below, because a
    // disabled widget does not take the focus.
    refresh();
    // The fields come with the first answer; until then the dialog had only its buttons to give
    // the keyboard to. It goes to the first field unless the user took it elsewhere meanwhile.
    if (!m_fieldFocused && !m_controls.isEmpty()) {
        // Set once for the life of the form, so a later reload does not pull the keyboard back to
        // the first field.
        m_fieldFocused = true;
        QWidget* focus = window()->focusWidget();
        if (!focus || focus == this || isAncestorOf(focus) || (focus->parentWidget() && focus->parentWidget()->isAncestorOf(this)))
            m_controls.first()->setFocus(Qt::OtherFocusReason);
    }
}

// Shared end of save() and remove(): adds the revision, sends the body and shows the reply as the
// new state. It does not test m_busy itself; the callers check it, along with the right to write.
QCoro::Task<void> PdvConfigForm::write(ZuvJsonMap body)
{
    QPointer<PdvConfigForm> self(this);
    m_busy = true;
    m_message.clear();
    refresh();
    // Sends back the revision that came with the configuration on screen. If there is none, the
    // member is still sent, as null, so the body has the same shape either way.
    if (const ZuvJsonValue* revision = m_config ? m_config->find(QStringLiteral("revision")) : nullptr)
        body.set(QStringLiteral("revision"), *revision);
    else
        body.set(QStringLiteral("revision"), ZuvJsonValue());
    std::shared_ptr<PdvApi> api = m_api;
    auto reply = std::make_shared<ZuvJsonMap>();
    QFuture<std::exception_ptr> step =
        pdvOnWorker(*QThreadPool::globalInstance(), [api, reply, body] { *reply = api->request(QStringLiteral("config"), body); });
    const std::exception_ptr failure = co_await step;
    if (!self)
        co_return;
    // On failure the edits and m_dirty stay, so the user can try again without retyping. Only a
    // successful write sets m_changed, which later tells the opener of the dialog that something
    // was stored or deleted.
    if (failure) {
        m_message = pdvFailureText(failure);
    } else {
        accept(*reply);
        m_changed = true;
    }
    m_busy = false;
    refresh();
}

// Saves the whole file text, not only the edited fields. The stored version that is in effect is
// written back to its own scope; for the shared file the user picks "user" or "firm" first, and
// cancelling leaves the edits as they are.
QCoro::Task<void> PdvConfigForm::save()
{
    QPointer<PdvConfigForm> self(this);
    if (m_busy || !m_dirty || !writable())
        co_return;
    // Reading *m_config is valid here because writable() is false without a configuration.
    QString scope = pdvJsonText(*m_config, "scope");
    if (scope == u"shared") {
        QCoro::Task<std::optional<QString>> chosen = chooseScope();
        const std::optional<QString> target = co_await std::move(chosen);
        if (!self || !target)
            co_return;
        scope = *target;
    }
    QCoro::Task<void> written = write(requestBody({{"action", QStringLiteral("save")}, {"scope", scope}, {"text", preview()}}));
    co_await std::move(written);
}

// Deletes one version after a confirmation that names what follows from it. On success the reply
// fills the form again through write(), and that is when unsaved edits go, as the question warns;
// if the request fails they remain.
QCoro::Task<void> PdvConfigForm::remove(QString scope)
{
    QPointer<PdvConfigForm> self(this);
    if (m_busy || !writable())
        co_return;
    QString text = QStringLiteral("Obrisati ") + pdvConfigScopeLabel(scope) + QStringLiteral(" verziju PDV.INI?");
    if (scope == u"user")
        text += QStringLiteral("\nUSER podešavanje se koristi i u drugim firmama ovog korisnika.");
    text += QStringLiteral("\nSledeći obračun koristi preostalu verziju po prioritetu FIRMA → USER → APL.");
    if (m_dirty)
        text += QStringLiteral("\nNesnimljene izmene će biti odbačene.");
    QCoro::Task<bool> asked = confirm(text);
    if (!co_await std::move(asked) || !self)
        co_return;
    QCoro::Task<void> written = write(requestBody({{"action", QStringLiteral("delete")}, {"scope", scope}, {"confirmed", true}}));
    co_await std::move(written);
}

// Decides whether the form may go, without closing it. Both close() and the dialog's close guard
// use it, so the two routes follow the same rules: not during a request, at once without edits,
// otherwise only if the user agrees to discard them.
QCoro::Task<bool> PdvConfigForm::mayClose()
{
    if (m_busy)
        co_return false;
    if (!m_dirty)
        co_return true;
    QCoro::Task<bool> asked = confirm(QStringLiteral("Odbaciti nesnimljene izmene PDV parametara?"));
    co_return co_await std::move(asked);
}

// Used by both close buttons and by Esc. It only announces the wish to close, with m_changed as
// the result; the owner of the form ends the dialog.
QCoro::Task<void> PdvConfigForm::close()
{
    QPointer<PdvConfigForm> self(this);
    if (m_busy || m_closing)
        co_return;
    QCoro::Task<bool> allowed = mayClose();
    if (!co_await std::move(allowed) || !self)
        co_return;
    // Set before the signal, so a call to close() made from a connected slot, or one that comes
    // before the dialog is gone, returns early and does not announce it twice.
    m_closing = true;
    emit closeRequested(m_changed);
}

void PdvConfigForm::keyPressEvent(QKeyEvent* event)
{
    // Esc closes as "Zatvori" does, asking first about unsaved edits.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Opens the form in a resizable dialog and waits until it ends. The form passes on true if at
// least one save or delete succeeded, so the caller can tell whether its own view of the settings
// may be out of date.
QCoro::Task<bool> showPdvConfigDialog(QWidget* context, ZuvDesktopSession session, std::shared_ptr<PdvApi> api)
{
    ZuvResizableDialogConfig frame;
    frame.session = std::move(session);
    frame.geometryId = QStringLiteral("pdv-config");
    frame.initialSize = QSizeF(1000, 740);
    frame.minimumSize = QSizeF(600, 400);
    frame.showGeometryHint = true;
    frame.edgeResize = true;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [frame, api](ZuvDialogSurface* s) {
            // Dialog and form refer to each other only through QPointer. Either can be destroyed
            // first, and the callbacks below then find a null pointer.
            QPointer<ZuvDialogSurface> guard(s);
            return new ZuvResizableDialog(s, frame, [api, guard](QWidget* parent) {
                auto* form = new PdvConfigForm(api, parent);
                QPointer<PdvConfigForm> held(form);
                if (guard)
                    guard->setCloseGuard([held]() -> QCoro::Task<bool> {
                        // With the form gone there are no edits left to ask about, so closing is
                        // allowed.
                        if (!held)
                            co_return true;
                        QCoro::Task<bool> asked = held->mayClose();
                        co_return co_await std::move(asked);
                    });
                QObject::connect(form, &PdvConfigForm::closeRequested, form, [guard](bool changed) {
                    if (guard)
                        guard->finish(changed);
                });
                return form;
            });
        },
        ZuvDialogOptions{false, false, std::nullopt, true, true});
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    const QVariant result = co_await std::move(closed);
    co_return result.toBool();
}

} // namespace zuv
