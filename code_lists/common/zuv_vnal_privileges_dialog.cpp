/*
 * Lets the user edit which journal types each operator may use and sends the result back in one
 * save. load() fills the operator and type lists, the handlers change m_allowed, and refresh()
 * writes that state back into the widgets. In m_allowed an absent list means no restriction, while
 * a list names the only types allowed. The coroutines hold the dialog through a QPointer and test
 * it after each wait, because it can be destroyed meanwhile. Programmatic widget changes run under
 * m_refreshing so that their signals are not taken for user input.
 */
#include "code_lists/common/zuv_vnal_privileges_dialog.h"

#include "platform/zuv_json_number.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace zuv {

namespace {

constexpr int kSmallText = 12;

// A missing map key gives an invalid QVariant, which counts as null, so absent and null fields
// both read as empty text.
QString textOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

// The failure's text as the dialog shows it.
QString failureText(const std::exception& failure)
{
    QString text = QString::fromUtf8(failure.what());
    const QString prefix = QStringLiteral("Exception: ");
    const qsizetype at = text.indexOf(prefix);
    // Only the first occurrence goes, wherever it stands: "Exception: Nema veze" becomes "Nema
    // veze".
    if (at >= 0)
        text.remove(at, prefix.size());
    return text;
}

// The elements of a list that are objects, with their keys in lower case; none for a non-list.
std::optional<QList<QVariantMap>> objectsOf(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<QVariantMap> objects;
    for (const QJsonValue& element : value.toArray()) {
        // Skipped elements leave no gap, so a position in the result can differ from the position
        // in the reply.
        if (!element.isObject())
            continue;
        QVariantMap lowered;
        const QJsonObject object = element.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            lowered.insert(it.key().toLower(), it.value().toVariant());
        objects.append(lowered);
    }
    return objects;
}

// A caption in bold, or a hint in small type.
QLabel* label(const QString& text, QWidget* parent, bool bold)
{
    auto* made = new QLabel(text, parent);
    QFont font = made->font();
    if (bold) {
        font.setBold(true);
    } else {
        font.setPixelSize(kSmallText);
        made->setWordWrap(true);
    }
    made->setFont(font);
    return made;
}

// Joins code and name for display, for example "10 - Izvod". Only the name is trimmed; the code
// appears exactly as it is compared elsewhere.
QString typeTitle(const QVariantMap& type)
{
    return textOf(type.value(QStringLiteral("vnal"))) + QStringLiteral(" - ") +
           textOf(type.value(QStringLiteral("naziv"))).trimmed();
}

// Waits for the future on the UI thread; the text of its failure, or none.
template <typename T>
QCoro::Task<std::optional<QString>> failureOf(QFuture<T> future)
{
    try {
        co_await future;
        // The future has finished by now, so this does not block. waitForFinished() rethrows an
        // exception stored in the future, which the catch below turns into text.
        future.waitForFinished();
    } catch (const std::exception& failure) {
        co_return failureText(failure);
    }
    co_return std::nullopt;
}

// The working copy of the operator detail dialog.
struct DetailState
{
    // While this is true `working` has no say; otherwise `working` holds the allowed codes, with
    // newly ticked ones added at the end.
    bool all = true;
    QStringList working;
};

} // namespace

// Brings operator ids to one form, since they serve as keys of m_allowed: 7 becomes "07", " 12 "
// becomes "12", and a longer id such as 123 is not cut. An empty value becomes "00".
QString zuvVnalOperId(const QVariant& value)
{
    return textOf(value).trimmed().rightJustified(2, u'0');
}

ZuvVnalPrivilegesDialog::ZuvVnalPrivilegesDialog(ZuvVnalPrivilegesApi api, AppSession session, bool financial,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_api(std::move(api))
    , m_session(std::move(session))
    , m_financial(financial)
{
    setMinimumSize(920, 580);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    auto* waiting = new QWidget(m_stack);
    auto* waitingLayout = new QVBoxLayout(waiting);
    auto* spinner = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, waiting);
    spinner->setFixedWidth(160);
    // The waiting page is shown only while the load runs.
    spinner->start();
    waitingLayout->addStretch();
    waitingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    waitingLayout->addStretch();
    // The order of the pages matters: refresh() shows index 0 while loading and index 1, the
    // editor, otherwise.
    m_stack->addWidget(waiting);

    auto* editor = new QWidget(m_stack);
    auto* layout = new QVBoxLayout(editor);
    layout->setContentsMargins(0, 0, 0, 0);
    m_firm = new QLabel(QStringLiteral("Firma ") + m_session.firmId() + QStringLiteral(" - ") + m_session.displayFirmName(),
                        editor);
    layout->addWidget(m_firm);
    layout->addWidget(label(QStringLiteral("Levo izaberi operatera, desno dozvoljene vrste naloga. Checkbox uz "
                                                "operatera odnosi se na trenutno izabranu vrstu naloga."),
                                 editor, false));
    m_errorLabel = new QLabel(editor);
    m_errorLabel->setObjectName(QStringLiteral("error"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);

    auto* panes = new QHBoxLayout();
    panes->setSpacing(12);
    auto* operatorPane = new QVBoxLayout();
    operatorPane->addWidget(label(QStringLiteral("Operateri"), editor, true));
    m_operatorList = new QTreeWidget(editor);
    m_operatorList->setColumnCount(2);
    m_operatorList->setHeaderHidden(true);
    m_operatorList->setRootIsDecorated(false);
    m_operatorList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_operatorList->setFrameShape(QFrame::Box);
    m_operatorList->header()->setStretchLastSection(true);
    m_operatorList->setColumnWidth(0, 42 + 26);
    operatorPane->addWidget(m_operatorList, 1);
    operatorPane->addWidget(label(QStringLiteral("Dvostruki klik: detaljni izbor vrsta naloga."), editor, false));
    auto* typePane = new QVBoxLayout();
    m_typeCaption = label(QStringLiteral("Vrste naloga"), editor, true);
    typePane->addWidget(m_typeCaption);
    m_typeHint = label(QString(), editor, false);
    typePane->addWidget(m_typeHint);
    m_typeList = new QListWidget(editor);
    m_typeList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_typeList->setFrameShape(QFrame::Box);
    typePane->addWidget(m_typeList, 1);
    panes->addLayout(operatorPane, 4);
    panes->addLayout(typePane, 5);
    layout->addLayout(panes, 1);

    auto* buttons = new QHBoxLayout();
    m_allowAll = new QPushButton(QStringLiteral("Dozvoli sve"), editor);
    m_copy = new QPushButton(QStringLiteral("Kopiraj ostalim operaterima"), editor);
    buttons->addWidget(m_allowAll);
    buttons->addWidget(m_copy);
    buttons->addStretch();
    layout->addLayout(buttons);
    m_stack->addWidget(editor);

    connect(m_allowAll, &QPushButton::clicked, this, [this] { allowAllCurrent(); });
    connect(m_copy, &QPushButton::clicked, this, [this] { copyCurrentToOthers(); });
    connect(m_operatorList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The item is null when the list loses its current row, for instance on clear().
        if (m_refreshing || !item)
            return;
        m_operatorIndex = m_operatorList->indexOfTopLevelItem(item);
        refresh();
    });
    connect(m_operatorList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // refresh() sets check states too, and each change emits this signal. Without the flag a
        // redraw would be handled as a click and start another refresh().
        if (m_refreshing || column != 0)
            return;
        const QString code = selectedTypeCode();
        if (code.isEmpty())
            return;
        // The box acts on the operator of its own row, which need not be the selected one,
        // together with the selected type.
        toggleOperatorForType(operIdAt(m_operatorList->indexOfTopLevelItem(item)), code,
                              item->checkState(0) == Qt::Checked);
    });
    connect(m_operatorList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // The index is set first because selectedOperId() below reads it to choose whose details
        // open.
        m_operatorIndex = m_operatorList->indexOfTopLevelItem(item);
        refresh();
        editOperatorDetails(QPointer<ZuvVnalPrivilegesDialog>(this), selectedOperId());
    });
    connect(m_typeList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_refreshing || row < 0)
            return;
        m_typeIndex = row;
        refresh();
    });
    connect(m_typeList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_refreshing)
            return;
        const int row = m_typeList->row(item);
        // Ticking a type also selects it, so the refresh() at the end of the toggle redraws the
        // operators' boxes for that type.
        m_typeIndex = row;
        toggleTypeForCurrent(typeCodeAt(row), item->checkState() == Qt::Checked);
    });
    // The buttons of the surrounding dialog do not exist yet; refresh() tests their pointers and
    // skips them.
    refresh();
    // A QCoro task starts at once and runs to its first wait, so m_loading is already set when the
    // constructor returns.
    load(QPointer<ZuvVnalPrivilegesDialog>(this));
}

ZuvVnalPrivilegesDialog::~ZuvVnalPrivilegesDialog() = default;

// Goods and finance get separate ids, which open() passes on as the dialog's geometryId.
QString ZuvVnalPrivilegesDialog::geometryKey(bool financial)
{
    return financial ? QStringLiteral("fin.vnal.privileges") : QStringLiteral("rob.vnal.privileges");
}

// Builds the content first and the framing dialog around it, then hands the frame's buttons to the
// content, whose refresh() controls them from then on. The content's own load has already started
// by that time.
ZuvDialogSurface* ZuvVnalPrivilegesDialog::open(QWidget* context, const AppSession& session, bool financial,
                                                const ZuvDesktopSession& frame)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    return showZuvDialog(
        context,
        [&](ZuvDialogSurface* surface) {
            auto* content = new ZuvVnalPrivilegesDialog(ZuvVnalPrivilegesApi(session.displayWorkServerUrl()), session,
                                                        financial);
            ZuvResizableAlertConfig config;
            config.session = frame;
            config.geometryId = geometryKey(financial);
            config.title = QStringLiteral("Privilegije pristupa vrstama naloga");
            // The content's minimum of 920 by 580 plus 40 and 164, which makes 960 by 744.
            config.size = QSizeF(920 + 40, 580 + 164);
            config.keyboardActions = true;
            auto* dialog = new ZuvResizableAlertDialog(surface, config, content);
            ZuvConfirmDialog* actions = dialog->confirmDialog();
            content->m_cancel = actions->addAction(QStringLiteral("Odustani"));
            content->m_save = actions->addAction(QStringLiteral("Sačuvaj"), ZuvConfirmDialog::ActionStyle::Filled);
            // The bar is a child of the Save button and is placed over its middle by refresh().
            content->m_saveBusy = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, content->m_save);
            content->m_saveBusy->setIndicatorSize(8);
            content->m_saveBusy->setFixedSize(28, 8);
            QPointer<ZuvVnalPrivilegesDialog> guard(content);
            connect(content->m_cancel, &QPushButton::clicked, content, [guard] {
                // Cancel does nothing while a save is running, so the dialog stays to show how the
                // save ends.
                if (guard && !guard->m_saving)
                    guard->closeDialog();
            });
            connect(content->m_save, &QPushButton::clicked, content, [guard] { save(guard); });
            // Unlike the connections above, this callback is not tied to the content's lifetime by
            // Qt, so the guard has to catch a content that is already gone.
            actions->setOnEscape([guard] {
                if (guard && !guard->m_saving)
                    guard->closeDialog();
            });
            // The buttons were added after the constructor's refresh(), so they take on the
            // loading state only here, with Save disabled.
            content->refresh();
            return dialog;
        },
        options);
}

// Completes when the dialog closes, without telling a save from a cancel. The session and frame
// are taken by value because a coroutine can outlive its caller's arguments.
QCoro::Task<void> ZuvVnalPrivilegesDialog::show(QWidget* context, AppSession session, bool financial,
                                                ZuvDesktopSession frame)
{
    QPointer<ZuvDialogSurface> surface = open(context, session, financial, frame);
    co_await zuvDialogResult(surface);
}

// The common way out for Cancel, Escape and a successful save.
void ZuvVnalPrivilegesDialog::closeDialog()
{
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
        surface->finish();
}

// Runs from the constructor, so `self` is valid up to the first wait. Any failure, whether from
// the request or from the reply's content, ends as m_error with m_loaded false, which keeps Save
// disabled.
QCoro::Task<void> ZuvVnalPrivilegesDialog::load(QPointer<ZuvVnalPrivilegesDialog> self)
{
    self->m_loading = true;
    self->m_error.clear();
    self->refresh();
    const ZuvVnalPrivilegesApi api = self->m_api;
    QFuture<QJsonObject> reply = api.vnalPrivileges(self->m_financial, self->m_session.firmId(), self->m_session.posGod,
                                                    self->m_session.token);
    // The dialog can be destroyed during this wait; after it no member may be touched before
    // `self` is tested.
    const std::optional<QString> failure = co_await failureOf(reply);
    if (!self)
        co_return;
    try {
        // Rethrown so that a failed request and a malformed reply share the catch below.
        if (failure)
            throw AppError(*failure);
        const QJsonObject answer = reply.result();
        const std::optional<QList<QVariantMap>> operators = objectsOf(answer.value(QStringLiteral("operators")));
        const std::optional<QList<QVariantMap>> types = objectsOf(answer.value(QStringLiteral("types")));
        // Without both lists the answer cannot be edited, and saving it would wipe every
        // operator's privileges: nothing is taken from it.
        if (!operators || !types)
            throw AppError(QStringLiteral("Server je vratio neispravan odgovor."));
        // The reply is worked out in locals and goes into the members only afterwards, so an
        // exception on the way leaves them as they were.
        QStringList order;
        QHash<QString, std::optional<QStringList>> fresh;
        for (const QVariantMap& entry : *operators) {
            const QString id = zuvVnalOperId(entry.value(QStringLiteral("oper_id")));
            const QVariant restricted = entry.value(QStringLiteral("restricted"));
            // JSON true, the number 1 and the text "1" restrict the operator; false, null, a
            // missing field or the text "true" do not.
            const bool isRestricted = (restricted.typeId() == QMetaType::Bool && restricted.toBool()) ||
                                      textOf(restricted) == QStringLiteral("1");
            // Stays without a value for an unrestricted operator. A restricted one with no usable
            // `allowed` list gets an empty list, which is kept as it is until an edit runs
            // normalize().
            std::optional<QStringList> set;
            if (isRestricted) {
                set = QStringList();
                const QVariant allowed = entry.value(QStringLiteral("allowed"));
                if (allowed.typeId() == QMetaType::QVariantList) {
                    for (const QVariant& code : allowed.toList()) {
                        const QString text = textOf(code);
                        if (!text.isEmpty() && !set->contains(text))
                            set->append(text);
                    }
                }
            }
            // Ids such as 7 and "07" meet in one key: the order holds it once and the later
            // entry's list replaces the earlier.
            if (!order.contains(id))
                order.append(id);
            fresh.insert(id, set);
        }
        self->m_operators = *operators;
        self->m_types = *types;
        self->m_allowedOrder = order;
        self->m_allowed = fresh;
        const QJsonValue revision = answer.value(QStringLiteral("revision"));
        // May end up without a value, in which case the save sends no revision.
        self->m_revision = zuvJsonInteger(revision);
        // Keeps an earlier selection inside the new list: index 5 with 3 operators becomes 2. The
        // inner max gives an empty list the range 0 to 0, since std::clamp needs an upper bound
        // not below the lower one.
        self->m_operatorIndex = std::clamp(self->m_operatorIndex, 0, std::max(0, int(operators->size()) - 1));
        self->m_typeIndex = std::clamp(self->m_typeIndex, 0, std::max(0, int(types->size()) - 1));
        self->m_loaded = true;
        // The rows must exist before the final refresh(), which only updates rows and does not
        // create them.
        self->buildLists();
    } catch (const std::exception& failure) {
        self->m_error = failureText(failure);
        self->m_loaded = false;
    }
    // Cleared on success and failure alike; otherwise the waiting page would stay and cover the
    // error label, which is on the editor page.
    self->m_loading = false;
    self->refresh();
}

QCoro::Task<void> ZuvVnalPrivilegesDialog::save(QPointer<ZuvVnalPrivilegesDialog> self)
{
    // The check on m_saving stops a second click from sending the same save twice, and m_loaded
    // stops a save built from lists that never arrived.
    if (!self || self->m_loading || self->m_saving || !self->m_loaded)
        co_return;
    // Set before refresh(), which then disables the buttons and starts the bar in Save.
    self->m_saving = true;
    self->m_error.clear();
    self->refresh();
    const ZuvVnalPrivilegesApi api = self->m_api;
    QFuture<qint64> saved = api.saveVnalPrivileges(self->changes(), self->m_revision, self->m_financial,
                                                   self->m_session.firmId(), self->m_session.posGod, self->m_session.token);
    const std::optional<QString> failure = co_await failureOf(saved);
    if (!self)
        co_return;
    // Cleared before the outcome is examined, so that after a failure refresh() enables the
    // buttons again.
    self->m_saving = false;
    if (!failure) {
        self->closeDialog();
        co_return;
    }
    // The edit stays for another attempt.
    self->m_error = *failure;
    self->refresh();
}

// Edits one operator in a dialog of its own. The boxes change only a working copy; m_allowed is
// written after "Potvrdi", once the dialog has returned its result.
QCoro::Task<void> ZuvVnalPrivilegesDialog::editOperatorDetails(QPointer<ZuvVnalPrivilegesDialog> self, QString operId)
{
    if (!self || operId.isEmpty())
        co_return;
    // Shared because the handlers of the dialog's widgets and this coroutine all refer to the same
    // copy.
    auto state = std::make_shared<DetailState>();
    const std::optional<QStringList> current = self->allowedOf(operId);
    state->all = !current.has_value();
    state->working = current.value_or(QStringList());
    const QList<QVariantMap> types = self->m_types;

    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        self.data(),
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setKeyboardActions(true);
            dialog->setTitle(QStringLiteral("Vrste naloga za operatera ") + operId);
            auto* content = new QWidget(dialog);
            content->setFixedSize(520, 500);
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(new QLabel(QStringLiteral("Nijedna čekirana vrsta = operater može koristiti sve vrste naloga."),
                                         content));
            auto* allowAll = new QPushButton(QStringLiteral("Dozvoli sve"), content);
            layout->addWidget(allowAll, 0, Qt::AlignLeft);
            auto* divider = new QFrame(content);
            divider->setFrameShape(QFrame::HLine);
            layout->addWidget(divider);
            auto* scroll = new QScrollArea(content);
            scroll->setWidgetResizable(true);
            auto* boxes = new QWidget(scroll);
            auto* boxLayout = new QVBoxLayout(boxes);
            boxLayout->setSpacing(2);
            QList<QCheckBox*> checks;
            for (const QVariantMap& type : types) {
                auto* check = new QCheckBox(typeTitle(type), boxes);
                // The code travels with the box, since the caption mixes it with the name.
                check->setProperty("code", textOf(type.value(QStringLiteral("vnal"))));
                boxLayout->addWidget(check);
                checks.append(check);
            }
            boxLayout->addStretch();
            scroll->setWidget(boxes);
            layout->addWidget(scroll, 1);
            auto show = [state, checks] {
                for (QCheckBox* check : checks) {
                    // setChecked() would emit toggled and run the handler below for each box being
                    // redrawn.
                    const QSignalBlocker block(check);
                    // With everything allowed no box is ticked, in line with the sentence at the
                    // top of the dialog.
                    check->setChecked(!state->all && state->working.contains(check->property("code").toString()));
                }
            };
            for (QCheckBox* check : checks) {
                QObject::connect(check, &QCheckBox::toggled, check, [state, check, show](bool on) {
                    const QString code = check->property("code").toString();
                    if (on) {
                        if (state->all) {
                            // The first tick turns "all" into a list. Ticking 10 leaves `working`
                            // with 10 alone; unticking it empties the list and sets `all` again.
                            state->all = false;
                            state->working.clear();
                        }
                        if (!state->working.contains(code))
                            state->working.append(code);
                    } else {
                        state->working.removeAll(code);
                        if (state->working.isEmpty())
                            state->all = true;
                    }
                    // Boxes that carry the same code follow each other through this redraw.
                    show();
                });
            }
            QObject::connect(allowAll, &QPushButton::clicked, allowAll, [state, show] {
                state->all = true;
                state->working.clear();
                show();
            });
            show();
            dialog->setContent(content);
            // Cancelling gives an invalid QVariant, which the check after the wait reads as no
            // change.
            dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
            QPushButton* confirm = dialog->addAction(QStringLiteral("Potvrdi"), ZuvConfirmDialog::ActionStyle::Filled);
            QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, state] {
                // The state is read at the click, so the result holds the last ticks.
                dialog->closeWith(QVariantMap{{QStringLiteral("all"), state->all},
                                              {QStringLiteral("allowed"), state->working}});
            });
            return dialog;
        },
        options);
    const QVariant result = co_await zuvDialogResult(surface);
    // Leaves m_allowed alone when the main dialog is gone or the choice was cancelled.
    if (!self || !result.isValid())
        co_return;
    const QVariantMap chosen = result.toMap();
    if (chosen.value(QStringLiteral("all")).toBool())
        self->setAllowed(operId, std::nullopt);
    else
        self->setAllowed(operId, chosen.value(QStringLiteral("allowed")).toStringList());
    // Ticking every type one by one gives a full list, which becomes no restriction here.
    self->normalize(operId);
    self->refresh();
}

// Gives the id in the same form load() used for the keys, so lookups in m_allowed match. An index
// outside the list gives an empty string, while an existing row has at least two characters.
QString ZuvVnalPrivilegesDialog::operIdAt(int index) const
{
    if (index < 0 || index >= m_operators.size())
        return {};
    return zuvVnalOperId(m_operators[index].value(QStringLiteral("oper_id")));
}

// The code is not trimmed, because it is compared with the codes of the `allowed` lists, which
// load() takes over untrimmed as well.
QString ZuvVnalPrivilegesDialog::typeCodeAt(int index) const
{
    if (index < 0 || index >= m_types.size())
        return {};
    return textOf(m_types[index].value(QStringLiteral("vnal")));
}

// Empty only when there are no operators; an index outside the list falls back to the nearest row.
QString ZuvVnalPrivilegesDialog::selectedOperId() const
{
    if (m_operators.isEmpty())
        return {};
    return operIdAt(std::clamp(m_operatorIndex, 0, int(m_operators.size()) - 1));
}

QString ZuvVnalPrivilegesDialog::selectedTypeCode() const
{
    if (m_types.isEmpty())
        return {};
    return typeCodeAt(std::clamp(m_typeIndex, 0, int(m_types.size()) - 1));
}

// Distinct codes without the empty ones. normalize() measures a full list against their number, so
// a repeated type must not count twice.
QStringList ZuvVnalPrivilegesDialog::allCodes() const
{
    QStringList codes;
    for (int i = 0; i < m_types.size(); ++i) {
        const QString code = typeCodeAt(i);
        if (!code.isEmpty() && !codes.contains(code))
            codes.append(code);
    }
    return codes;
}

// No value stands for both an unrestricted operator and an id that is not in the map.
std::optional<QStringList> ZuvVnalPrivilegesDialog::allowedOf(const QString& operId) const
{
    return m_allowed.value(operId, std::nullopt);
}

bool ZuvVnalPrivilegesDialog::hasSet(const QString& operId) const
{
    return allowedOf(operId).has_value();
}

// Lifting a restriction stores an empty optional under the id and does not remove the key. A new
// id joins the order once.
void ZuvVnalPrivilegesDialog::setAllowed(const QString& operId, const std::optional<QStringList>& set)
{
    if (!m_allowedOrder.contains(operId))
        m_allowedOrder.append(operId);
    m_allowed.insert(operId, set);
}

// Called after edits that may fill or empty a list. With types 10, 20 and 30, a list of all three
// becomes no restriction, as does an empty one, while 10 and 30 stay a list.
void ZuvVnalPrivilegesDialog::normalize(const QString& operId)
{
    const std::optional<QStringList> set = allowedOf(operId);
    if (!set)
        return;
    const QStringList codes = allCodes();
    // Every type allowed, or none left checked: both mean no restriction.
    if ((!codes.isEmpty() && set->size() >= codes.size()) || set->isEmpty())
        setAllowed(operId, std::nullopt);
}

// In this list an unrestricted operator shows no ticks, so the first tick starts a list. With
// types 10 and 20, ticking 10 gives a list of 10; ticking 20 as well completes it, normalize()
// lifts the restriction and refresh() clears both boxes.
void ZuvVnalPrivilegesDialog::toggleTypeForCurrent(const QString& code, bool checked)
{
    const QString operId = selectedOperId();
    if (operId.isEmpty())
        return;
    std::optional<QStringList> set = allowedOf(operId);
    if (checked) {
        if (!set)
            set = QStringList{code};
        else if (!set->contains(code))
            set->append(code);
        setAllowed(operId, set);
    } else if (set) {
        // Reached only with a list; unticking without one has nothing to remove.
        set->removeAll(code);
        setAllowed(operId, set);
    }
    normalize(operId);
    refresh();
}

// Here a tick means "allowed", so an unrestricted operator is ticked for every type, the reverse
// of the type list. With types 10, 20 and 30, unticking 20 for such an operator leaves 10 and 30;
// ticking it again completes the list and normalize() lifts the restriction.
void ZuvVnalPrivilegesDialog::toggleOperatorForType(const QString& operId, const QString& code, bool checked)
{
    std::optional<QStringList> set = allowedOf(operId);
    if (!checked) {
        if (!set) {
            // Forbidding one type to an unrestricted operator means spelling out all the others.
            // If there are no others, normalize() turns the empty list back into no restriction
            // and refresh() ticks the box again.
            QStringList others = allCodes();
            others.removeAll(code);
            setAllowed(operId, others);
        } else {
            set->removeAll(code);
            setAllowed(operId, set);
        }
    } else if (set) {
        // Keeps the code from entering twice, since normalize() goes by the size of the list.
        if (!set->contains(code))
            set->append(code);
        setAllowed(operId, set);
    }
    normalize(operId);
    refresh();
}

void ZuvVnalPrivilegesDialog::allowAllCurrent()
{
    const QString operId = selectedOperId();
    if (operId.isEmpty())
        return;
    // Already the normal form, so normalize() is not needed.
    setAllowed(operId, std::nullopt);
    refresh();
}

void ZuvVnalPrivilegesDialog::copyCurrentToOthers()
{
    const QString operId = selectedOperId();
    if (operId.isEmpty())
        return;
    // An unrestricted source is copied too and then lifts the restrictions of the others.
    const std::optional<QStringList> set = allowedOf(operId);
    for (int i = 0; i < m_operators.size(); ++i) {
        const QString other = operIdAt(i);
        if (other != operId)
            setAllowed(other, set);
    }
    refresh();
}

// Covers each operator row, edited or not. An operator limited to 10 is sent with `all_allowed`
// false and `allowed` holding 10; an unrestricted one with `all_allowed` true and an empty array.
QJsonArray ZuvVnalPrivilegesDialog::changes() const
{
    QJsonArray list;
    for (int i = 0; i < m_operators.size(); ++i) {
        const QString operId = operIdAt(i);
        const std::optional<QStringList> set = allowedOf(operId);
        list.append(QJsonObject{{QStringLiteral("oper_id"), operId},
                                {QStringLiteral("all_allowed"), !set.has_value()},
                                {QStringLiteral("allowed"), QJsonArray::fromStringList(set.value_or(QStringList()))}});
    }
    return list;
}

QString ZuvVnalPrivilegesDialog::typeCaption() const
{
    return m_typeCaption->text();
}

QString ZuvVnalPrivilegesDialog::typeHint() const
{
    return m_typeHint->text();
}

// Creates the rows in the order of m_operators and m_types, so a row number serves directly as an
// index into them. Check states are left to the refresh() that follows.
void ZuvVnalPrivilegesDialog::buildLists()
{
    // Clearing and filling the lists can move their current row, and the handlers would otherwise
    // overwrite the stored selection.
    m_refreshing = true;
    m_operatorList->clear();
    for (int i = 0; i < m_operators.size(); ++i) {
        const QVariantMap& entry = m_operators[i];
        QString name = textOf(entry.value(QStringLiteral("fullname"))).trimmed();
        // The user name stands in when the full name is missing or blank.
        if (name.isEmpty())
            name = textOf(entry.value(QStringLiteral("user_name"))).trimmed();
        auto* item = new QTreeWidgetItem(m_operatorList, {operIdAt(i), name});
        item->setToolTip(1, name);
    }
    m_typeList->clear();
    for (const QVariantMap& type : m_types)
        new QListWidgetItem(typeTitle(type), m_typeList);
    m_refreshing = false;
}

// Writes the whole state into the widgets, so a method that changes a member only has to call this
// afterwards. The flag is a plain bool and is cleared at the end, so the function must not be
// called from within another guarded stretch.
void ZuvVnalPrivilegesDialog::refresh()
{
    m_refreshing = true;
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());

    const QString operId = selectedOperId();
    const QString code = selectedTypeCode();
    const std::optional<QStringList> selectedSet = allowedOf(operId);
    for (int i = 0; i < m_operatorList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_operatorList->topLevelItem(i);
        if (code.isEmpty()) {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            // An invalid check state makes Qt draw no box at all; without a type there is nothing
            // a tick could refer to.
            item->setData(0, Qt::CheckStateRole, QVariant());
        } else {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            const std::optional<QStringList> set = allowedOf(operIdAt(i));
            // Allowed either because there is no list or because the list names the type.
            item->setCheckState(0, !set || set->contains(code) ? Qt::Checked : Qt::Unchecked);
        }
    }
    // Puts the selection back from the stored index; rows exist here because load() builds them
    // right after setting m_operators.
    if (!m_operators.isEmpty())
        m_operatorList->setCurrentItem(m_operatorList->topLevelItem(std::clamp(m_operatorIndex, 0, int(m_operators.size()) - 1)));

    m_typeCaption->setText(operId.isEmpty() ? QStringLiteral("Vrste naloga")
                                            : QStringLiteral("Vrste naloga — operater ") + operId);
    m_typeHint->setText(!selectedSet ? QStringLiteral("Nijedna čekirana = sve vrste su dozvoljene.")
                                     : QStringLiteral("Čekirane vrste su dozvoljene; ostale su zabranjene."));
    for (int i = 0; i < m_typeList->count(); ++i) {
        QListWidgetItem* item = m_typeList->item(i);
        Qt::ItemFlags flags = item->flags() | Qt::ItemIsUserCheckable;
        if (operId.isEmpty())
            flags &= ~Qt::ItemIsUserCheckable;
        item->setFlags(flags);
        // Ticks only what a list names, so an unrestricted operator has none; the hint above the
        // list says how to read that.
        item->setCheckState(selectedSet && selectedSet->contains(typeCodeAt(i)) ? Qt::Checked : Qt::Unchecked);
    }
    if (!m_types.isEmpty())
        m_typeList->setCurrentRow(std::clamp(m_typeIndex, 0, int(m_types.size()) - 1));

    m_allowAll->setEnabled(!m_saving);
    m_copy->setEnabled(!m_saving);
    // Null during the refresh() calls made while the constructor runs.
    if (m_cancel)
        m_cancel->setEnabled(!m_saving);
    if (m_save) {
        // A dialog whose load failed has nothing it could save.
        m_save->setEnabled(!m_loading && !m_saving && m_loaded);
        // The text makes room for the bar while a save runs.
        m_save->setText(m_saving ? QString() : QStringLiteral("Sačuvaj"));
        // Centres the bar: in a button 100 wide and 32 high, the 28 by 8 bar goes to 36, 12.
        m_saveBusy->move((m_save->width() - m_saveBusy->width()) / 2, (m_save->height() - m_saveBusy->height()) / 2);
        m_saveBusy->setRunning(m_saving);
    }
    // Cleared last, because the signals of the changes above are delivered while those calls run.
    m_refreshing = false;
}

} // namespace zuv
