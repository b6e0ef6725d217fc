/*
 * Shows a user's external operator links, offers, owned firms and link history, and sends changes
 * to the server. load() replaces the member lists from one reply and fill() turns them into
 * read-only grids, whose rows lead back to the full records by index. Actions that talk to the
 * server go through run(), which admits one at a time, keeps the busy flag and puts a thrown error
 * on the error line. The dialog may go away during a wait, so the coroutines test a QPointer
 * before they touch members again. A successful change sets m_changed, which closing hands to the
 * opener.
 */
#include "admin/company/external_links_dialog.h"

#include "admin/company/company_settings_data.h"
#include "admin/company/external_link_rights.h"
#include "app/server/external_links_client.h"
#include "platform/app_error.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_table.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QDate>
#include <QHash>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QUuid>
#include <QVBoxLayout>

namespace zuv::admin {

namespace {

// Trimmed text of a member, for comparing ids and building request paths; n() is the one for texts
// shown to the user.
QString t(const QJsonObject& o, const char* key) { return firmRawText(o.value(QLatin1StringView(key))).trimmed(); }

// Notes a key or a mouse button pressed anywhere in `window` while it lives: the user has taken
// the keys somewhere of his own, and a load that ends meanwhile leaves them there.
class UserInputSeen : public QObject
{
public:
    explicit UserInputSeen(QWidget* window)
        : m_window(window)
    {
        // Installed on the application, since a filter on the window alone would miss presses that
        // its child widgets accept.
        qApp->installEventFilter(this);
    }
    ~UserInputSeen() override { qApp->removeEventFilter(this); }
    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // Once set the mark stays, so a later press in another window cannot clear it.
        if (!m_seen && (type == QEvent::KeyPress || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
            const auto* widget = qobject_cast<const QWidget*>(watched);
            // Qt also delivers key and mouse events to window objects that are no QWidget; those
            // give a null cast and do not count. The press counts when it reaches a widget of this
            // window.
            m_seen = widget && m_window && widget->window() == m_window;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The window may be destroyed while the watched load is still running.
    QPointer<QWidget> m_window;
    bool m_seen = false;
};

// A group that opens and closes by its title; closed at first.
QWidget* foldable(const QString& title, const QString& name, QWidget* parent, QVBoxLayout** inside)
{
    auto* group = new QWidget(parent);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    auto* head = new QToolButton(group);
    head->setObjectName(name);
    head->setCheckable(true);
    head->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    head->setArrowType(Qt::RightArrow);
    head->setText(title);
    column->addWidget(head);
    // The caller fills the body through the inside pointer. Hiding it changes nothing about the
    // check boxes in it: their state counts whether the group is open or closed.
    auto* body = new QWidget(group);
    *inside = new QVBoxLayout(body);
    (*inside)->setContentsMargins(20, 0, 0, 0);
    body->hide();
    column->addWidget(body);
    QObject::connect(head, &QToolButton::toggled, body, [head, body](bool open) {
        head->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        body->setVisible(open);
    });
    return group;
}

// "Privilegije — firma:oznaka": the link's rights, code lists and business scope; closes with the
// members to send, or with nothing.
class ExternalRightsEditor : public QFrame
{
public:
    // Works on its own copy of the rights. Check boxes and mode choices write into it as they are
    // used, while the three text fields are read when the save button is pressed. Cancelling
    // therefore needs no undo: the copy goes away with the editor.
    ExternalRightsEditor(const QString& title, ExternalLinkRights rights, ZuvDialogSurface* surface)
        : m_rights(std::move(rights))
        , m_surface(surface)
    {
        setObjectName(QStringLiteral("externalRightsEditor"));
        setProperty("zuvDialogCard", true);
        setFrameShape(QFrame::StyledPanel);
        auto* outer = new QVBoxLayout(this);
        auto* caption = new QLabel(title, this);
        caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
        outer->addWidget(caption);
        // Made without a parent because QScrollArea::setWidget() takes ownership of it below.
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        const auto field = [&](const QString& label, const QString& name) {
            column->addWidget(new QLabel(label, content));
            auto* edit = new QLineEdit(m_rights.text(name), content);
            edit->setObjectName(QStringLiteral("externalRight_") + name);
            column->addWidget(edit);
            return edit;
        };
        m_apl = field(QStringLiteral("Aplikacije (R F C r f e o x)"), QStringLiteral("apl"));
        m_komer = field(QStringLiteral("Komercijalista"), QStringLiteral("komer"));
        m_robDok = field(QStringLiteral("Robni dokumenti"), QStringLiteral("rob_dok"));
        for (const auto& [name, label] : externalRightFlags()) {
            auto* check = new QCheckBox(label, content);
            check->setObjectName(QStringLiteral("externalRight_") + name);
            check->setChecked(m_rights.flag(name));
            // Connected after setChecked(), so that showing a value does not write it. A flag
            // loaded as JSON true would otherwise be set to the number 1 and be sent as a change
            // nobody made.
            connect(check, &QCheckBox::toggled, this, [this, name](bool on) { m_rights.setFlag(name, on); });
            column->addWidget(check);
        }
        const std::pair<const char*, const char*> modes[] = {{"fin_unpost_mode", "Razozvaničenje finansijskog"},
                                                             {"rob_unpost_mode", "Razozvaničenje robnog"},
                                                             {"rob_post_gl_mode", "Knjiženje u finansijsko"}};
        for (const auto& [name, label] : modes) {
            column->addWidget(new QLabel(QString::fromUtf8(label), content));
            auto* choice = new QComboBox(content);
            choice->setObjectName(QStringLiteral("externalRight_") + QLatin1StringView(name));
            choice->addItem(QStringLiteral("Sve dozvoljeno"), QStringLiteral("A"));
            choice->addItem(QStringLiteral("Sopstveni dokumenti"), QStringLiteral("O"));
            choice->addItem(QStringLiteral("Zabranjeno"), QStringLiteral("N"));
            // mode() returns A, O or N and nothing else, so findData() finds an entry even for a
            // missing or unknown stored mode.
            choice->setCurrentIndex(choice->findData(m_rights.mode(QString::fromLatin1(name))));
            // Only a choice the owner makes is written: a missing mode stays missing.
            connect(choice, &QComboBox::activated, this,
                    [this, choice, key = QString::fromLatin1(name)](int index) { m_rights.setMode(key, choice->itemData(index).toString()); });
            column->addWidget(choice);
        }
        const QList<QPair<QString, QString>> rightNames{
            {"active", "Aktivan"}, {"add", "Dodavanje"}, {"edit", "Izmena"}, {"delete", "Brisanje"}};
        for (const auto& [list, name] : externalCodeLists()) {
            QVBoxLayout* inside = nullptr;
            column->addWidget(foldable(QStringLiteral("Šifarnik: ") + name, QStringLiteral("externalList_") + list, content, &inside));
            for (const auto& [right, label] : rightNames) {
                auto* check = new QCheckBox(label, content);
                check->setObjectName(QStringLiteral("externalList_%1_%2").arg(list, right));
                check->setChecked(m_rights.codeList(list, right));
                connect(check, &QCheckBox::toggled, this, [this, list, right](bool on) { m_rights.setCodeList(list, right, on); });
                inside->addWidget(check);
            }
        }
        const QList<QPair<QString, QString>> kinds{
            {"warehouses", "Magacini"}, {"rob_types", "Vrste robnih naloga"}, {"fin_types", "Vrste finansijskih naloga"}};
        // Databases come from the offered options. A stored scope of a database that is not
        // offered gets no group here, but stays in m_rights and is written back with the rest.
        for (const QString& db : m_rights.databases()) {
            QVBoxLayout* dbInside = nullptr;
            column->addWidget(foldable(externalDatabaseTitle(db), QStringLiteral("externalScope_") + db, content, &dbInside));
            for (const auto& [kind, label] : kinds) {
                QVBoxLayout* inside = nullptr;
                dbInside->addWidget(foldable(label, QStringLiteral("externalScope_%1_%2").arg(db, kind), content, &inside));
                // Likewise only offered codes get a box, and each box changes its own code alone.
                // With a stored scope of 1 and 9 and an offer of 1 and 2, code 9 is not shown and
                // remains in the scope.
                for (const QString& code : m_rights.offered(db, kind)) {
                    auto* check = new QCheckBox(code, content);
                    check->setObjectName(QStringLiteral("externalScope_%1_%2_%3").arg(db, kind, code));
                    check->setChecked(m_rights.inScope(db, kind, code));
                    connect(check, &QCheckBox::toggled, this, [this, db, kind, code](bool on) { m_rights.setInScope(db, kind, code, on); });
                    inside->addWidget(check);
                }
            }
        }
        column->addStretch(1);
        auto* area = new QScrollArea(this);
        area->setWidgetResizable(true);
        area->setWidget(content);
        area->setMinimumSize(560, 520);
        outer->addWidget(area, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("Odustani"), this);
        auto* save = new QPushButton(QStringLiteral("Sačuvaj"), this);
        save->setObjectName(QStringLiteral("externalRightsSave"));
        buttons->addWidget(cancel);
        buttons->addWidget(save);
        outer->addLayout(buttons);
        // Closes without a value, which editRights() reads as no changes.
        connect(cancel, &QPushButton::clicked, this, [this] { m_surface->finish(); });
        // The result holds the differing members; an empty object means nothing changed, and
        // editRights() then sends no request.
        connect(save, &QPushButton::clicked, this,
                [this] { m_surface->finish(QVariant(m_rights.changes(m_apl->text(), m_komer->text(), m_robDok->text()))); });
    }

protected:
    // Enter presses the button that has the focus, which also opens and closes the group titles.
    // Check boxes are left out so that Enter cannot change a right, and in a text field Enter does
    // nothing: the key stops here.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            m_surface->finish();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button && !qobject_cast<QCheckBox*>(button))
                button->click();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    ExternalLinkRights m_rights;
    QPointer<ZuvDialogSurface> m_surface;
    QLineEdit* m_apl = nullptr;
    QLineEdit* m_komer = nullptr;
    QLineEdit* m_robDok = nullptr;
};


// A reply member as the composed texts show it: absent or null reads "null".
QString n(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1StringView(key));
    return v.isUndefined() || v.isNull() ? QStringLiteral("null") : firmRawText(v);
}

// Any value in active_slot other than null marks a live link, 0 and false included; what the value
// says is not looked at.
bool activeLink(const QJsonObject& link)
{
    const QJsonValue slot = link.value(QStringLiteral("active_slot"));
    return !slot.isUndefined() && !slot.isNull();
}

struct GridColumn
{
    const char* key;
    const char* title;
    int width;
};

const GridColumn kOperatorColumns[] = {{"oper_id", "Oznaka", 75}, {"fullname", "Ime operatera", 240}, {"identity", "Stvarni identitet", 170},
                                       {"kind", "Vrsta", 120},    {"apl", "Aplikacije", 130}};
const GridColumn kLinkColumns[] = {{"firm_id", "Firma", 80},
                                   {"effective_oper_id", "Oznaka", 75},
                                   {"external_user_id", "Korisnik", 85},
                                   {"external_oper_id", "Operater", 80},
                                   {"external_operator_name", "Ime operatera", 210},
                                   {"valid_from", "Od", 170},
                                   {"revoked_at", "Raskinuto", 170}};
const GridColumn kOfferColumns[] = {{"firm_id", "Firma", 80},    {"owner_id", "Vlasnik", 80}, {"external_user_id", "Korisnik", 90},
                                    {"external_oper_id", "Operater", 80}, {"state", "Stanje", 120}, {"offered_at", "Ponuđeno", 180}};
const GridColumn kEventColumns[] = {{"occurred_at", "Datum i vreme", 190},  {"firm_id", "Firma", 80},
                                    {"event_type", "Događaj", 160},         {"actor_user_id", "Izvršilac", 90},
                                    {"actor_oper_id", "Operater", 80},      {"external_user_id", "Povezani korisnik", 120},
                                    {"external_oper_id", "Povezani operater", 120}};

// The row's index in the owner's list, kept in the row beside the shown members.
const QString kRowIndex = QStringLiteral("_row");

template<size_t N>
ZuvTableConfig gridConfig(const GridColumn (&columns)[N])
{
    ZuvTableConfig config;
    for (const GridColumn& c : columns) {
        ZuvTableColumn column;
        column.key = QString::fromLatin1(c.key);
        column.title = QString::fromUtf8(c.title);
        column.width = c.width;
        // These three members hold server codes. The row keeps the code, and the wording is
        // applied on display.
        const bool coded = column.key == u"state" || column.key == u"event_type" || column.key == u"kind";
        const QString key = column.key;
        // Captures copies: the column and the key are locals of this loop, while the function is
        // called later by the table.
        column.display = [key, coded](const ZuvTableRow& row) -> std::optional<QString> {
            const QString value = row.value(key).toString();
            return coded ? externalStateText(value) : value;
        };
        config.columns.append(column);
    }
    // A view of the server's lists: nothing is typed, inserted or deleted here.
    config.allowInsert = false;
    config.allowDelete = false;
    config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    return config;
}

ZuvTable* grid(QWidget* parent, const QString& name)
{
    auto* w = new ZuvTable(parent);
    w->setObjectName(name);
    return w;
}

// The grid's rows: every shown member as the server's text, and the row's place in the list.
template<size_t N>
QList<ZuvTableRow> gridRows(const QList<QJsonObject>& rows, const GridColumn (&columns)[N])
{
    QList<ZuvTableRow> out;
    out.reserve(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        ZuvTableRow row;
        for (const GridColumn& c : columns) {
            const QString key = QString::fromLatin1(c.key);
            row.insert(key, firmRawText(rows[r].value(key)));
        }
        // The grid holds just the shown columns, so an action that needs more, such as an offer's
        // offer_id, finds the full record through this index.
        row.insert(kRowIndex, r);
        out.append(row);
    }
    return out;
}

// The members of a reply list that are objects, each copied.
QList<QJsonObject> rowsOf(const QJsonValue& v)
{
    QList<QJsonObject> out;
    // Anything that is no object is dropped before the rows are numbered, so grid indexes match
    // this list and not the server's array. A member that is missing or no array gives an empty
    // list.
    for (const QJsonValue& r : v.toArray())
        if (r.isObject())
            out.append(r.toObject());
    return out;
}

// The codes sent as the history filter; the choice shows each through externalStateText().
const QStringList& eventTypes()
{
    static const QStringList types{"OFFERED", "ACCEPTED", "REJECTED", "WITHDRAWN", "REVOKED", "RIGHTS_CHANGED"};
    return types;
}

// Tries the fixed names first, then a year at the end, then the key itself with underscores as
// spaces: apl gives Aplikacije, 00123_2026 gives Godina 2026, and erac_storno gives erac storno.
QString auditLabel(const QString& key)
{
    static const QHash<QString, QString> labels{{"apl", "Aplikacije"},
                                                {"readonly", "Samo pregled"},
                                                {"komer", "Komercijalista"},
                                                {"rob_dok", "Robni dokumenti"},
                                                {"sif_prava", "Prava šifarnika i poslovni obuhvat"},
                                                {"active", "Aktivan"},
                                                {"add", "Dodavanje"},
                                                {"edit", "Izmena"},
                                                {"delete", "Brisanje"},
                                                {"__external_scopes", "Magacini i vrste naloga"},
                                                {"warehouses", "Magacini"},
                                                {"rob_types", "Robni nalozi"},
                                                {"fin_types", "Finansijski nalozi"},
                                                {"user_id", "Korisnik"},
                                                {"oper_id", "Operater"},
                                                {"user_name", "Naziv korisnika"},
                                                {"operator_name", "Ime operatera"},
                                                {"fin_unpost_mode", "Razozvaničenje finansijskog"},
                                                {"rob_unpost_mode", "Razozvaničenje robnog"},
                                                {"rob_post_gl_mode", "Knjiženje u finansijsko"},
                                                {"s_mag", "Magacini"},
                                                {"s_roba", "Roba"},
                                                {"s_pp", "Partneri"},
                                                {"s_kp", "Kontni plan"},
                                                {"s_kom", "Komercijalisti"}};
    if (const auto it = labels.constFind(key); it != labels.constEnd())
        return *it;
    static const QRegularExpression year(QStringLiteral("_(\\d{4})$"));
    if (const QRegularExpressionMatch m = year.match(key); m.hasMatch())
        return QStringLiteral("Godina ") + m.captured(1);
    return QString(key).replace(u'_', u' ');
}

QString failureText(const std::exception& e)
{
    QString text = QString::fromUtf8(e.what());
    // The prefix is 11 characters long, its trailing space included.
    if (text.startsWith(QStringLiteral("Exception: ")))
        text.remove(0, 11);
    return text;
}

} // namespace

// One table serves offer states, event types and operator kinds; a code it lacks is shown as it
// came instead of leaving the cell empty.
QString externalStateText(const QString& state)
{
    static const QHash<QString, QString> labels{{"PENDING", "Na čekanju"},   {"ACCEPTED", "Prihvaćeno"},   {"REJECTED", "Odbijeno"},
                                                {"WITHDRAWN", "Povučeno"},   {"OFFERED", "Ponuda poslata"}, {"REVOKED", "Veza raskinuta"},
                                                {"RIGHTS_CHANGED", "Promena prava"}, {"domestic", "Redovni"},   {"external", "Eksterni"}};
    return labels.value(state, state);
}

// Writes a stored rights value as labelled lines and calls itself for nested objects, each level
// two spaces deeper. Keys come in QJsonObject's sorted order: apl R and readonly 1 give the lines
// Aplikacije: R and Samo pregled: Da.
QString externalAuditText(const QJsonValue& given, int level)
{
    QJsonValue value = given;
    // sif_prava is itself a text holding a JSON object, so such texts are opened and shown by
    // member. One that starts with a brace but does not parse falls through and is shown as text.
    if (value.isString() && value.toString().trimmed().startsWith(u'{')) {
        const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8());
        if (doc.isObject())
            value = doc.object();
    }
    if (value.isObject()) {
        QStringList lines;
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            lines.append(QString(2 * level, u' ') + auditLabel(it.key()) + QStringLiteral(": ") + externalAuditText(it.value(), level + 1));
        return lines.join(u'\n');
    }
    // Elements are joined as plain texts, without labels or nesting, which fits the code lists of
    // a scope: 1 and 2 read as 1, 2.
    if (value.isArray()) {
        QStringList parts;
        for (const QJsonValue& v : value.toArray())
            parts.append(firmRawText(v));
        return parts.join(QStringLiteral(", "));
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("Da") : QStringLiteral("Ne");
    // Switches are saved as the numbers 0 and 1 by setFlag(), so these two read as Ne and Da. Any
    // other number is shown as itself.
    if (value.isDouble() && (value.toDouble() == 0 || value.toDouble() == 1))
        return value.toDouble() == 1 ? QStringLiteral("Da") : QStringLiteral("Ne");
    if (value.isNull() || value.isUndefined() || (value.isString() && value.toString().isEmpty()))
        return QStringLiteral("—");
    return firmRawText(value);
}

// Brings an id to its fixed width with leading zeros: 7 at width 5 gives 00007. Empty, too long or
// non-digit input throws, so no request is built from it; run() shows the message.
QString externalId(const QString& text, int width)
{
    const QString t = text.trimmed();
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (t.isEmpty() || t.size() > width || !digits.match(t).hasMatch())
        throw AppError(QStringLiteral("Unesite ispravne ID oznake."));
    return t.rightJustified(width, u'0');
}

// Turns dd.mm.yyyy into midnight of that day, or of the day after with nextDay. As an upper limit
// 31.12.2025 gives 2026-01-01T00:00:00.000, so the whole chosen day lies before it.
QString externalDate(const QString& text, bool nextDay)
{
    const QStringList parts = text.trimmed().split(u'.');
    // Exactly three parts: a dot after the year makes a fourth, empty one and is refused.
    if (parts.size() != 3)
        throw AppError(QStringLiteral("Datum unesite kao dd.mm.gggg."));
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            throw AppError(QStringLiteral("Neispravan broj: ") + parts[i]);
    }
    // QDate takes year, month, day, the reverse of the typed order; a day such as 31.02. is caught
    // by isValid().
    QDate day(numbers[2], numbers[1], numbers[0]);
    if (!day.isValid())
        throw AppError(QStringLiteral("Neispravan datum."));
    if (nextDay)
        day = day.addDays(1);
    return day.toString(u"yyyy-MM-dd") + QStringLiteral("T00:00:00.000");
}

ExternalLinksDialog::ExternalLinksDialog(QString serverUrl, QString token, QString userId, QString operId, ZuvDialogSurface* surface,
                                         QWidget* parent)
    : QFrame(parent)
    , m_base(std::move(serverUrl))
    , m_token(std::move(token))
    , m_userId(std::move(userId))
    , m_operId(std::move(operId))
    , m_surface(surface)
{
    // The request suffixes, such as /offers, bring their own slash; a base that ends in several
    // loses them all.
    while (m_base.endsWith(u'/'))
        m_base.chop(1);
    setObjectName(QStringLiteral("externalLinksDialog"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    // The card hides what stands behind it; its margins would show the dimmed window through.
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Eksterni operateri i pristupi"), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    zuvSetDesignFont(title, 20);
    header->addWidget(title, 1);
    m_reload = new QPushButton(this);
    zuvSetIconOnly(m_reload, ZuvIcon::Refresh, QStringLiteral("Osveži"));
    m_reload->setObjectName(QStringLiteral("externalReload"));
    m_reload->setToolTip(QStringLiteral("Osveži"));
    m_close = new QPushButton(this);
    zuvSetIconOnly(m_close, ZuvIcon::Close, QStringLiteral("Zatvori"));
    m_close->setObjectName(QStringLiteral("externalClose"));
    m_close->setToolTip(QStringLiteral("Zatvori"));
    header->addWidget(m_reload);
    header->addWidget(m_close);
    // The window's help button sits in the card's top-right corner; the close mark ends short of it.
    zuvLeaveRoomForHelp(header, column->contentsMargins().right() + frameWidth());
    column->addLayout(header);
    auto* who = new QLabel(QStringLiteral("Prijavljeni operater: ") + m_userId + u':' + m_operId
                               + QStringLiteral(". Veze raskida supervizor vlasnika firme."),
                           this);
    who->setObjectName(QStringLiteral("externalLoggedIn"));
    column->addWidget(who);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    column->addWidget(m_progress);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("externalLinksError"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_errorLabel);
    m_infoLabel = new QLabel(this);
    m_infoLabel->setObjectName(QStringLiteral("externalLinksInfo"));
    m_infoLabel->setWordWrap(true);
    column->addWidget(m_infoLabel);

    m_firm = new QComboBox(this);
    m_firm->setObjectName(QStringLiteral("externalOfferFirm"));
    // Width follows a fixed number of characters instead of the longest firm name, which could
    // push the other fields off the row.
    m_firm->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_firm->setMinimumContentsLength(30);
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("externalOfferUser"));
    // Lengths 5 and 2 are the widths sendOffer() gives to externalId().
    m_user->setMaxLength(5);
    m_oper = new QLineEdit(this);
    m_oper->setObjectName(QStringLiteral("externalOfferOper"));
    m_oper->setMaxLength(2);
    m_offer = new QPushButton(QStringLiteral("Poveži eksternog operatera"), this);
    m_offer->setObjectName(QStringLiteral("externalOfferSend"));
    // The row wraps in a narrow window, so that none of it is cut; each field stands under its own
    // label, which stays in sight whatever the field holds.
    ZuvFlowLayout* offerRow = ZuvFlowLayout::inNewBox(this, 6);
    const auto labelled = [offerRow](QWidget* field, const QString& label) {
        auto* cell = new QWidget(offerRow->parentWidget());
        auto* cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        cellColumn->setSpacing(2);
        auto* caption = new QLabel(label, cell);
        caption->setObjectName(field->objectName() + QStringLiteral("Label"));
        caption->setBuddy(field);
        cellColumn->addWidget(caption);
        cellColumn->addWidget(field);
        offerRow->addWidget(cell);
    };
    labelled(m_firm, QStringLiteral("Firma čiji ste vlasnik"));
    labelled(m_user, QStringLiteral("ID korisnika"));
    labelled(m_oper, QStringLiteral("ID operatera"));
    offerRow->addWidget(m_offer);
    offerRow->setAlignment(m_offer, Qt::AlignBottom);
    column->addWidget(offerRow->parentWidget());

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("externalTabs"));
    m_operatorTable = grid(this, QStringLiteral("externalFirmOperators"));
    m_linkTable = grid(this, QStringLiteral("externalLinks"));
    m_offerTable = grid(this, QStringLiteral("externalOffers"));
    m_history = grid(this, QStringLiteral("externalHistory"));
    auto* historyPage = new QWidget(this);
    auto* historyColumn = new QVBoxLayout(historyPage);
    // The filters wrap in a narrow window, as the offer row does.
    ZuvFlowLayout* filters = ZuvFlowLayout::inNewBox(historyPage, 6);
    const auto field = [&](const char* name, const char* hint, int width, bool date = false) {
        // Dates typed over the mask "  .  .    ", the caret stepping over the dots.
        auto* f = new ZuvEditInput(historyPage);
        f->setDateField(date);
        f->setObjectName(QString::fromLatin1(name));
        f->setPlaceholderText(QString::fromUtf8(hint));
        f->setFixedWidth(width);
        filters->addWidget(f);
        return f;
    };
    m_historyFirm = field("externalHistoryFirm", "ID firme", 100);
    m_historyUser = field("externalHistoryUser", "Korisnik", 90);
    m_historyOper = field("externalHistoryOper", "Operater", 80);
    m_historyFrom = field("externalHistoryFrom", "Od dd.mm.gggg", 120, true);
    m_historyTo = field("externalHistoryTo", "Do dd.mm.gggg", 120, true);
    m_historyEvent = new QComboBox(historyPage);
    m_historyEvent->setObjectName(QStringLiteral("externalHistoryEvent"));
    m_historyEvent->addItem(QStringLiteral("Svi događaji"), QString());
    for (const QString& type : eventTypes())
        m_historyEvent->addItem(externalStateText(type), type);
    // The choice shows its value, never its name: the name stands beside it, on its line.
    auto* eventCell = new QWidget(filters->parentWidget());
    auto* eventRow = new QHBoxLayout(eventCell);
    eventRow->setContentsMargins(0, 0, 0, 0);
    auto* eventLabel = new QLabel(QStringLiteral("Događaj"), eventCell);
    eventLabel->setObjectName(QStringLiteral("externalHistoryEventLabel"));
    eventLabel->setBuddy(m_historyEvent);
    eventRow->addWidget(eventLabel);
    eventRow->addWidget(m_historyEvent);
    filters->addWidget(eventCell);
    m_show = new QPushButton(QStringLiteral("Prikaži"), historyPage);
    m_show->setObjectName(QStringLiteral("externalHistoryShow"));
    m_more = new QPushButton(QStringLiteral("Još"), historyPage);
    m_more->setObjectName(QStringLiteral("externalHistoryMore"));
    filters->addWidget(m_show);
    filters->addWidget(m_more);
    historyColumn->addWidget(filters->parentWidget());
    historyColumn->addWidget(m_history, 1);
    // The grid was made before its filters; Tab reads the filters above it first.
    setTabOrder(m_more, m_history);
    // This order is fixed by use: fill() and rowAction() address the tabs as 0 to 3, so a moved or
    // inserted tab needs both changed.
    m_tabs->addTab(m_operatorTable, QStringLiteral("Operateri firme"));
    m_tabs->addTab(m_linkTable, QStringLiteral("Povezani operateri / Moji pristupi"));
    m_tabs->addTab(m_offerTable, QStringLiteral("Ponude za povezivanje"));
    m_tabs->addTab(historyPage, QStringLiteral("Istorija eksternih pristupa"));
    column->addWidget(m_tabs, 1);
    auto* hint = new QLabel(QStringLiteral("Ponude: desni klik za prihvatanje, odbijanje ili povlačenje. Ostale tabele: Enter ili dupli klik "
                                           "za detalje."),
                            this);
    hint->setObjectName(QStringLiteral("externalHint"));
    hint->setWordWrap(true);
    column->addWidget(hint);
    // The heading with its close button stays; the rest scrolls in a small window.
    zuvFitDialogColumn(this, QSizeF(1100, 760), {.keptLast = 0, .sideways = true});

    // QCoro tasks begin to run when called and go on after the task object is dropped, so a click
    // can start one without waiting for it. run() catches what the action throws, since nobody is
    // left to receive it.
    const auto start = [this](std::function<QCoro::Task<>()> action) {
        QCoro::Task<> running = run(std::move(action));
        Q_UNUSED(running);
    };
    connect(m_reload, &QPushButton::clicked, this, [this, start] { start([this] { return load(); }); });
    connect(m_offer, &QPushButton::clicked, this, [this, start] { start([this] { return sendOffer(); }); });
    connect(m_show, &QPushButton::clicked, this, [this, start] { start([this] { return showHistory(false); }); });
    connect(m_more, &QPushButton::clicked, this, [this, start] { start([this] { return showHistory(true); }); });
    connect(m_close, &QPushButton::clicked, this, [this] {
        // Refused while an action runs. Otherwise m_changed goes back as the dialog's result.
        if (!m_busy && m_surface)
            m_surface->finish(m_changed);
    });
    // The activated signal comes from the user's choice and not from setCurrentIndex(), so fill()
    // can rebuild the box without calling this again. The new firm changes the operator grid and
    // whether an offer can be sent.
    connect(m_firm, &QComboBox::activated, this, [this](int index) {
        m_selectedFirm = m_firm->itemData(index).toString();
        fill();
        redraw();
    });
    fill();
    redraw();
    QPointer<ExternalLinksDialog> self(this);
    // Loading starts from the event loop, when this constructor has returned: openFirst() asks for
    // window() and the focus, which mean little while the dialog is still being built.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            QCoro::Task<> opening = self->openFirst();
            Q_UNUSED(opening);
        }
    });
}

QCoro::Task<> ExternalLinksDialog::openFirst()
{
    QPointer<ExternalLinksDialog> self(this);
    const UserInputSeen input(window());
    // run() goes ahead up to its first wait before it returns, so the offer row is already
    // disabled when the focus is read below.
    QCoro::Task<> loading = run([this] { return load(); });
    // The offer row is disabled while it loads, so the opening dialog hands the keys to whatever
    // follows it; they go to the firm once it can be chosen. Keys that had a place before the load
    // began, or that the user took elsewhere while it ran, are left where they are.
    const QPointer<QWidget> before = QApplication::focusWidget();
    const bool opening = !before || !isAncestorOf(before);
    co_await loading;
    // self comes first: with the dialog gone, the members after it must not be read. The last test
    // lets the focus move if it was not in the dialog before, or is still where it was.
    if (self && !input.seen() && m_firm->isEnabled() && (opening || QApplication::focusWidget() == before.data()))
        m_firm->setFocus(Qt::OtherFocusReason);
}

// The arguments are taken by value because they must outlive the wait: a coroutine copies its
// parameters into its frame, but a reference would point to a caller that may have gone on.
// Returns the reply's object and throws for anything else, which run() shows.
QCoro::Task<QJsonObject> ExternalLinksDialog::request(QByteArray method, QString suffix, QUrlQuery query, std::optional<QJsonObject> body)
{
    QFuture<server::HttpResponse> sending = server::ExternalLinksClient(m_base, m_token).call(method, suffix, query, body);
    const server::HttpResponse reply = co_await sending;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (reply.status >= 200 && reply.status <= 299) {
        // A success status with a body that is no JSON object is an error as well, so callers can
        // read members without checking the kind.
        if (!doc.isObject())
            throw std::runtime_error("Server nije vratio ispravan odgovor.");
        co_return doc.object();
    }
    // The server's detail is preferred as the message. A body without it, or one that is no JSON,
    // leaves the status, for example HTTP 503.
    const QJsonValue detail = doc.object().value(QStringLiteral("detail"));
    throw std::runtime_error((!detail.isUndefined() && !detail.isNull() ? firmRawText(detail) : QStringLiteral("HTTP %1").arg(reply.status))
                                 .toStdString());
}

// The action is held by value in this coroutine's frame. Its lambda keeps the captures that its
// own coroutine reads after a wait, so the lambda must live until the action has ended.
QCoro::Task<> ExternalLinksDialog::run(std::function<QCoro::Task<>()> action)
{
    // A second action while one runs is dropped, not queued. For the same reason an action must
    // call load() directly: a run() inside run() returns at once without doing anything.
    if (m_busy)
        co_return;
    QPointer<ExternalLinksDialog> self(this);
    m_busy = true;
    m_error.clear();
    redraw();
    try {
        QCoro::Task<> acting = action();
        co_await acting;
    } catch (const std::exception& e) {
        if (self)
            m_error = failureText(e);
    }
    if (!self)
        co_return;
    m_busy = false;
    redraw();
}

// True for Potvrdi alone: a dialog closed without an answer gives an empty QVariant, and toBool()
// makes that false.
QCoro::Task<bool> ExternalLinksDialog::confirm(QString title, QString text)
{
    ZuvDialogSurface* asking = showZuvDialog(this, [title, text](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(QStringLiteral("externalQuestion"));
        dialog->setKeyboardActions(true);
        dialog->setTitle(title);
        dialog->setText(text);
        dialog->addCloseAction(QStringLiteral("Odustani"), false);
        dialog->addCloseAction(QStringLiteral("Potvrdi"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        return dialog;
    });
    QCoro::Task<QVariant> answering = zuvDialogResult(asking);
    const QVariant answer = co_await answering;
    co_return answer.toBool();
}

QCoro::Task<> ExternalLinksDialog::showText(QString objectName, QString title, QString text, int width)
{
    ZuvDialogSurface* showing = showZuvDialog(this, [=](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(objectName);
        dialog->setKeyboardActions(true);
        dialog->setTitle(title);
        auto* body = new QLabel(text);
        body->setObjectName(objectName + QStringLiteral("Text"));
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        dialog->setContent(body);
        // Long texts, such as an event's rights, pass a width and may scroll; with 0 or less the
        // dialog keeps its own size rules.
        if (width > 0) {
            dialog->setScrollable(true);
            dialog->setMaximumDialogWidth(width);
        }
        dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Filled, true);
        return dialog;
    });
    QCoro::Task<QVariant> closing = zuvDialogResult(showing);
    co_await closing;
}

// Filters in the order of m_operators. fill() and rowAction() both use this list, so a row number
// of the grid names the same operator in both.
QList<QJsonObject> ExternalLinksDialog::firmOperators() const
{
    QList<QJsonObject> out;
    for (const QJsonObject& o : m_operators)
        if (firmRawText(o.value(QStringLiteral("firm_id"))) == m_selectedFirm)
            out.append(o);
    return out;
}

// The offer must be pending and addressed to operator 00 of the user who is logged in. m_busy is
// tested too, so the row commands are disabled while an action runs.
bool ExternalLinksDialog::canDecide(const QJsonObject& offer) const
{
    return !m_busy && t(offer, "state") == u"PENDING" && t(offer, "external_user_id") == m_userId && t(offer, "external_oper_id") == u"00";
}

bool ExternalLinksDialog::canWithdraw(const QJsonObject& offer) const
{
    // An offer that this user owns and that is addressed to operator 00 of the same user counts as
    // incoming: it can be accepted or rejected but not withdrawn, so canDecide() and canWithdraw()
    // are not true together.
    const bool incoming = t(offer, "external_user_id") == m_userId && t(offer, "external_oper_id") == u"00";
    return !m_busy && t(offer, "state") == u"PENDING" && !incoming && t(offer, "owner_id") == m_userId;
}

// Sets the controls from the state members and changes none of those members, so it may be called
// at any time after the constructor has made the widgets.
void ExternalLinksDialog::redraw()
{
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_infoLabel->setText(m_info);
    m_infoLabel->setVisible(!m_info.isEmpty());
    m_progress->setRunning(m_busy);
    for (QWidget* w : std::initializer_list<QWidget*>{m_reload, m_close, m_firm, m_user, m_oper, m_show, m_more})
        w->setEnabled(!m_busy);
    m_offer->setEnabled(!m_busy && !m_selectedFirm.isEmpty());
    m_more->setVisible(m_nextBefore.has_value());
}

// Rebuilds the firm choice and all four grids from the member lists. Needed after a change to
// those lists, because grid rows lead back to them by index and stale rows would point to other
// records.
void ExternalLinksDialog::fill()
{
    m_firm->clear();
    for (const QJsonObject& f : m_firms) {
        const QString entry = n(f, "firm_id") + QStringLiteral(" — ") + n(f, "naziv");
        // The shown text is cut at 420 pixels, while the data keeps the whole id that the offer is
        // sent with.
        m_firm->addItem(m_firm->fontMetrics().elidedText(entry, Qt::ElideRight, 420), firmRawText(f.value(QStringLiteral("firm_id"))));
    }
    // clear() lost the selection; it is found again by firm id. With no match findData() gives -1
    // and the box shows no choice.
    m_firm->setCurrentIndex(m_firm->findData(m_selectedFirm));
    fillGrid(m_operatorTable, 0, gridRows(firmOperators(), kOperatorColumns), gridConfig(kOperatorColumns));
    fillGrid(m_linkTable, 1, gridRows(m_links, kLinkColumns), gridConfig(kLinkColumns));
    ZuvTableConfig offers = gridConfig(kOfferColumns);
    offers.options = offerOptions();
    fillGrid(m_offerTable, 2, gridRows(m_offers, kOfferColumns), std::move(offers));
    fillGrid(m_history, 3, gridRows(m_events, kEventColumns), gridConfig(kEventColumns));
}

// Replaces links, offers, firms and operators from one reply; the history is left as it is. The
// lists change after the reply has arrived, so a failed request leaves the earlier ones on screen.
// It does not touch the busy flag and is meant to run inside run().
QCoro::Task<> ExternalLinksDialog::load()
{
    QPointer<ExternalLinksDialog> self(this);
    // The guard counts a load when it ends, whether it succeeded, failed or returned early,
    // provided the dialog still exists.
    const auto counted = qScopeGuard([self] {
        if (self)
            ++self->m_loads;
    });
    QCoro::Task<QJsonObject> listing = request("GET", {});
    const QJsonObject all = co_await listing;
    if (!self)
        co_return;
    m_links = rowsOf(all.value(QStringLiteral("links")));
    m_offers = rowsOf(all.value(QStringLiteral("offers")));
    m_firms = rowsOf(all.value(QStringLiteral("owned_firms")));
    m_operators = rowsOf(all.value(QStringLiteral("operators")));
    // The chosen firm stays chosen if it is still owned. Otherwise the first one is taken, or none
    // when the list is empty, which disables the offer button at the next redraw().
    const bool kept = std::any_of(m_firms.begin(), m_firms.end(),
                                  [this](const QJsonObject& f) { return firmRawText(f.value(QStringLiteral("firm_id"))) == m_selectedFirm; });
    if (!kept)
        m_selectedFirm = m_firms.isEmpty() ? QString() : firmRawText(m_firms.first().value(QStringLiteral("firm_id")));
    fill();
}

QCoro::Task<> ExternalLinksDialog::sendOffer()
{
    QPointer<ExternalLinksDialog> self(this);
    if (m_selectedFirm.isEmpty())
        throw AppError(QStringLiteral("Izaberite svoju firmu."));
    // Fixed here, so that the lookup, the question and the offer name the same firm and operator.
    // Typed 123 and 5 become 00123 and 05.
    const QString firm = m_selectedFirm;
    const QString user = externalId(m_user->text(), 5);
    const QString oper = externalId(m_oper->text(), 2);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("firm_id"), firm);
    q.addQueryItem(QStringLiteral("user_id"), user);
    q.addQueryItem(QStringLiteral("oper_id"), oper);
    // Asks for the names first, so the user confirms people and not bare numbers; if the lookup
    // fails, its error ends the action before anything is offered.
    QCoro::Task<QJsonObject> looking = request("GET", QStringLiteral("/lookup"), q);
    const QJsonObject who = co_await looking;
    if (!self)
        co_return;
    QCoro::Task<bool> asking = confirm(QStringLiteral("Poveži eksternog operatera"),
                                       QStringLiteral("Firma: ") + firm + QStringLiteral("\nKorisnik: ") + user + QStringLiteral(" — ")
                                           + n(who, "user_name") + QStringLiteral("\nOperater: ") + oper + QStringLiteral(" — ")
                                           + n(who, "operator_name")
                                           + QStringLiteral("\n\nPoslati ponudu za trajni pristup? Operater mora da je prihvati."));
    const bool yes = co_await asking;
    if (!self || !yes)
        co_return;
    // A new key for every offer the user confirms: one repeated after a failure is a new request.
    QCoro::Task<QJsonObject> offering =
        request("POST", QStringLiteral("/offers"), {},
                QJsonObject{{"firm_id", firm}, {"user_id", user}, {"oper_id", oper},
                            {"idempotency_key", QUuid::createUuid().toString(QUuid::WithoutBraces)}});
    const QJsonObject reply = co_await offering;
    if (!self)
        co_return;
    // Set before the reload, so the change is reported to the opener even when load() fails.
    m_changed = true;
    // An ACCEPTED state in the reply means the link is in force already and nobody has to accept
    // it.
    m_info = t(reply, "state") == u"ACCEPTED" ? QStringLiteral("Veza je već aktivna.")
                                               : QStringLiteral("Ponuda je poslata. Čeka se prihvatanje eksternog operatera.");
    // Called directly, since the busy flag belongs to the run() around this action.
    QCoro::Task<> reloading = load();
    co_await reloading;
}

// Takes accept, reject or withdraw, which serves both as the choice of texts and as the last part
// of the request path. Must not be started inside run(): the question is asked before its own
// run(), which would return at once if the dialog were already busy.
QCoro::Task<> ExternalLinksDialog::decideOffer(QJsonObject offer, QString action)
{
    QPointer<ExternalLinksDialog> self(this);
    const QString title = action == u"accept" ? QStringLiteral("Prihvati pristup")
                          : action == u"reject" ? QStringLiteral("Odbij ponudu")
                                                : QStringLiteral("Povuci ponudu");
    QCoro::Task<bool> asking = confirm(title, QStringLiteral("Firma: ") + n(offer, "firm_id") + QStringLiteral("\nVlasnik: ") + n(offer, "owner_id")
                                                  + QStringLiteral("\nOperater: ") + n(offer, "external_user_id") + u':'
                                                  + n(offer, "external_oper_id") + QStringLiteral("\nPotvrđujete izbor?"));
    const bool yes = co_await asking;
    if (!self || !yes)
        co_return;
    QCoro::Task<> running = run([this, self, offer, action]() -> QCoro::Task<> {
        // For an offer_id of 12 and accept the path is /offers/12/accept.
        QCoro::Task<QJsonObject> deciding = request("POST", QStringLiteral("/offers/") + t(offer, "offer_id") + u'/' + action);
        const QJsonObject reply = co_await deciding;
        if (!self)
            co_return;
        m_changed = true;
        // Accepting gives the operator a mark in the firm, which the reply names; the two other
        // actions share one message.
        m_info = action == u"accept" ? QStringLiteral("Pristup je prihvaćen. Oznaka u firmi: ") + n(reply, "effective_oper_id") + u'.'
                                     : QStringLiteral("Ponuda je završena.");
        QCoro::Task<> reloading = load();
        co_await reloading;
    });
    co_await running;
}

// Shows one link and, for its owner, offers to edit the rights or end it. Started outside run(),
// so the dialog is not busy while the details are open and each chosen action can enter run()
// itself.
QCoro::Task<> ExternalLinksDialog::showLinkDetails(QJsonObject link)
{
    QPointer<ExternalLinksDialog> self(this);
    const bool active = activeLink(link);
    const bool mine = t(link, "owner_id") == m_userId;
    const QJsonValue revoked = link.value(QStringLiteral("revoked_at"));
    const QString text = QStringLiteral("Firma: ") + n(link, "firm_id") + QStringLiteral("\nOznaka u firmi: ") + n(link, "effective_oper_id")
                         + QStringLiteral("\nKorisnik: ") + n(link, "external_user_id") + QStringLiteral(" — ") + n(link, "external_user_name")
                         + QStringLiteral("\nOperater: ") + n(link, "external_oper_id") + QStringLiteral(" — ")
                         + n(link, "external_operator_name") + QStringLiteral("\nPočetak: ") + n(link, "valid_from")
                         + QStringLiteral("\nRaskid: ")
                         + (revoked.isUndefined() || revoked.isNull() ? QStringLiteral("Veza je aktivna") : firmRawText(revoked)) + u'\n'
                         + (active ? QStringLiteral("Pristup važi do raskida od strane supervizora vlasnika firme.")
                                   : QStringLiteral("Istorija ove veze je sačuvana."));
    ZuvDialogSurface* showing = showZuvDialog(this, [text, active, mine](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(QStringLiteral("externalLinkDetails"));
        dialog->setKeyboardActions(true);
        dialog->setTitle(QStringLiteral("Veza sa eksternim operaterom"));
        auto* body = new QLabel(text);
        body->setObjectName(QStringLiteral("externalLinkDetailsText"));
        body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        dialog->setContent(body);
        // Its empty result matches neither choice below, so closing does nothing further.
        dialog->addCloseAction(QStringLiteral("Zatvori"), QString(), ZuvConfirmDialog::ActionStyle::Text, true);
        // Both commands need a live link and the firm's owner; a link the user merely received is
        // shown for reading.
        if (active && mine) {
            dialog->addCloseAction(QStringLiteral("Privilegije"), QStringLiteral("rights"));
            dialog->addCloseAction(QStringLiteral("Raskini vezu"), QStringLiteral("revoke"), ZuvConfirmDialog::ActionStyle::Filled);
        }
        return dialog;
    });
    QCoro::Task<QVariant> choosing = zuvDialogResult(showing);
    const QString chosen = (co_await choosing).toString();
    if (!self)
        co_return;
    if (chosen == u"rights") {
        // The whole editing happens inside run(), so the dialog stays busy until the rights editor
        // is closed and the save has ended.
        QCoro::Task<> editing = run([this, link] { return editRights(link); });
        co_await editing;
    } else if (chosen == u"revoke") {
        QCoro::Task<bool> asking = confirm(QStringLiteral("Raskid veze"), QStringLiteral("Ukinuti pristup operateru ") + n(link, "external_user_id")
                                                                              + u':' + n(link, "external_oper_id") + QStringLiteral(" za firmu ")
                                                                              + n(link, "firm_id") + QStringLiteral("? Istorija ostaje sačuvana."));
        const bool yes = co_await asking;
        if (!self || !yes)
            co_return;
        QCoro::Task<> revoking = run([this, self, link]() -> QCoro::Task<> {
            QCoro::Task<QJsonObject> ending = request("POST", QStringLiteral("/links/") + t(link, "link_id") + QStringLiteral("/revoke"));
            co_await ending;
            if (!self)
                co_return;
            m_changed = true;
            m_info = QStringLiteral("Veza je raskinuta.");
            QCoro::Task<> reloading = load();
            co_await reloading;
        });
        co_await revoking;
    }
}

// With more, the next page is added behind the shown events; otherwise a new list begins. A wrong
// id or date throws before the request, so the shown events stay.
QCoro::Task<> ExternalLinksDialog::showHistory(bool more)
{
    QPointer<ExternalLinksDialog> self(this);
    QUrlQuery q;
    const auto add = [&q](const char* key, const QString& value) {
        if (!value.isEmpty())
            q.addQueryItem(QString::fromLatin1(key), value);
    };
    // In this order, so that a wrong user id is reported before a wrong date.
    add("firm_id", m_historyFirm->text().trimmed());
    // externalId() refuses empty text, so an unused filter must be recognised before the call.
    add("user_id", m_historyUser->text().trimmed().isEmpty() ? QString() : externalId(m_historyUser->text(), 5));
    add("oper_id", m_historyOper->text().trimmed().isEmpty() ? QString() : externalId(m_historyOper->text(), 2));
    add("event_type", m_historyEvent->currentData().toString());
    // A date field holding only its mask is empty.
    const auto typed = [](const QLineEdit* f) { return std::any_of(f->text().begin(), f->text().end(), [](QChar c) { return c.isDigit(); }); };
    add("date_from", typed(m_historyFrom) ? externalDate(m_historyFrom->text(), false) : QString());
    // Moved to the next midnight so that events of the chosen last day fall before the limit.
    add("date_to", typed(m_historyTo) ? externalDate(m_historyTo->text(), true) : QString());
    if (more && m_nextBefore)
        add("before", QString::number(*m_nextBefore));
    QCoro::Task<QJsonObject> reading = request("GET", QStringLiteral("/history"), q);
    const QJsonObject reply = co_await reading;
    if (!self)
        co_return;
    if (more)
        m_events += rowsOf(reply.value(QStringLiteral("events")));
    else
        m_events = rowsOf(reply.value(QStringLiteral("events")));
    const QJsonValue next = reply.value(QStringLiteral("next_before"));
    // Anything but a number ends the paging, and redraw() hides the button. The value passes
    // through a double, which holds whole numbers exactly up to 2 to the 53rd power.
    m_nextBefore = next.isDouble() ? std::optional<qint64>(qint64(next.toDouble())) : std::nullopt;
    fill();
}

QCoro::Task<> ExternalLinksDialog::firmOperatorAction(QJsonObject row)
{
    // An external operator is a link seen from the firm's side, so its row opens that link's
    // details. If no loaded link has the id, nothing happens.
    if (t(row, "kind") == u"external") {
        const QString id = firmRawText(row.value(QStringLiteral("link_id")));
        for (const QJsonObject& link : std::as_const(m_links)) {
            if (firmRawText(link.value(QStringLiteral("link_id"))) == id) {
                // The link is passed by value, as a reload during the details replaces m_links.
                QCoro::Task<> showing = showLinkDetails(link);
                co_await showing;
                // The loop must not go on after the wait: m_links may have been replaced, and the
                // dialog may be gone.
                co_return;
            }
        }
        co_return;
    }
    QCoro::Task<> showing = showText(QStringLiteral("externalRegularOperator"), QStringLiteral("Redovni operater"),
                                     n(row, "identity") + QStringLiteral(" — ") + n(row, "fullname")
                                         + QStringLiteral("\nRedovnim operaterima upravlja se kroz postojeću opciju Supervizor."));
    co_await showing;
}

void ExternalLinksDialog::rowAction(int tab, int row)
{
    if (m_busy || row < 0)
        return;
    // Tab 2, the offers, has no action here: offers are decided through the row commands of
    // offerOptions(). The tests against the list sizes turn away a row number the lists no longer
    // hold.
    if (tab == 0) {
        const QList<QJsonObject> rows = firmOperators();
        if (row < rows.size()) {
            QCoro::Task<> acting = firmOperatorAction(rows[row]);
            Q_UNUSED(acting);
        }
    } else if (tab == 1 && row < m_links.size()) {
        QCoro::Task<> showing = showLinkDetails(m_links[row]);
        Q_UNUSED(showing);
    } else if (tab == 3 && row < m_events.size()) {
        const QJsonObject e = m_events[row];
        // The rights before and after are written out by externalAuditText(); they can be long,
        // hence the width of 650, which turns scrolling on.
        QCoro::Task<> showing = showText(
            QStringLiteral("externalEvent"), QStringLiteral("Događaj veze"),
            QStringLiteral("Događaj: ") + externalStateText(t(e, "event_type")) + QStringLiteral("\nFirma: ") + n(e, "firm_id")
                + QStringLiteral("\nPovezani operater: ") + n(e, "external_user_id") + u':' + n(e, "external_oper_id")
                + QStringLiteral("\nIzvršio: ") + n(e, "actor_user_id") + u':' + n(e, "actor_oper_id") + QStringLiteral("\nDatum i vreme: ")
                + n(e, "occurred_at") + QStringLiteral("\n\nPrethodno stanje:\n") + externalAuditText(e.value(QStringLiteral("old_rights")))
                + QStringLiteral("\n\nNovo stanje:\n") + externalAuditText(e.value(QStringLiteral("new_rights"))),
            650);
        Q_UNUSED(showing);
    }
}

void ExternalLinksDialog::fillGrid(ZuvTable* table, int tab, QList<ZuvTableRow> rows, ZuvTableConfig config)
{
    ZuvTableParams params;
    params.editable = false;
    // Keeps the selected position across a refill, cut to the new length: row 5 of a list that now
    // has 3 rows becomes 2, and an empty list gives 0. Read before build() replaces the table's
    // content.
    params.selectedIndex = std::max(0, std::min(table->selectedIndex(), int(rows.size()) - 1));
    QPointer<ExternalLinksDialog> self(this);
    // Enter and a double click both run the tab's row action.
    params.onActivate = [self, tab](int row) {
        if (self)
            self->rowAction(tab, row);
    };
    params.onKey = [](QKeyEvent*) { return std::optional<bool>(false); };
    // Saving is refused, since the grids are for reading. The co_return after the throw makes the
    // lambda a coroutine, so the error arrives through the task and not at the call.
    params.onSaveRow = [](ZuvTableRow, ZuvTableRow) -> QCoro::Task<void> {
        throw AppError(QStringLiteral("Pregled nije editor."));
        co_return;
    };
    table->build(std::move(rows), std::move(config), std::move(params));
}

QList<ZuvTableOption> ExternalLinksDialog::offerOptions()
{
    QPointer<ExternalLinksDialog> self(this);
    // Looks the offer up when asked and not when the menu is made. A row number outside m_offers
    // gives an empty object, as QList::value() does, and the callers treat that as no offer.
    const auto offerOf = [self](const ZuvTableRow& row) {
        return self ? self->m_offers.value(row.value(kRowIndex).toInt()) : QJsonObject();
    };
    const auto option = [self, offerOf](const char* label, QString action, bool decide) {
        ZuvTableOption o;
        o.label = QString::fromUtf8(label);
        o.enabled = [self, offerOf, decide](const ZuvTableRow& row) {
            const QJsonObject offer = offerOf(row);
            return std::optional<bool>(self && !offer.isEmpty() && (decide ? self->canDecide(offer) : self->canWithdraw(offer)));
        };
        o.action = [self, offerOf, action](ZuvTableRow row) -> QCoro::Task<void> {
            const QJsonObject offer = offerOf(row);
            if (!self || offer.isEmpty())
                co_return;
            QCoro::Task<> deciding = self->decideOffer(offer, action);
            co_await deciding;
        };
        return o;
    };
    return {option("Povuci ponudu", QStringLiteral("withdraw"), false), option("Prihvati", QStringLiteral("accept"), true),
            option("Odbij", QStringLiteral("reject"), true)};
}

// Reads the choices, lets the editor work on a copy and sends the differing members. An exception
// from any step reaches run(), which shows it.
QCoro::Task<> ExternalLinksDialog::editRights(QJsonObject link)
{
    const QString linkId = t(link, "link_id");
    if (linkId.isEmpty())
        co_return;
    QPointer<ExternalLinksDialog> self(this);
    QCoro::Task<QJsonObject> reading = request("GET", QStringLiteral("/links/") + linkId + QStringLiteral("/scope-options"));
    const QJsonObject options = co_await reading;
    if (!self)
        co_return;
    const QJsonValue given = link.value(QStringLiteral("rights"));
    // Missing or null rights count as empty, and the editor opens with defaults; any other kind is
    // refused before begin(), because toObject() would turn it into empty rights unnoticed.
    if (!given.isUndefined() && !given.isNull() && !given.isObject())
        throw std::runtime_error("Prava veze nisu ispravna.");
    QString why;
    std::optional<ExternalLinkRights> rights = ExternalLinkRights::begin(given.toObject(), options, &why);
    if (!rights)
        throw std::runtime_error(why.toStdString());
    const QString title = QStringLiteral("Privilegije — ") + t(link, "firm_id") + u':' + t(link, "effective_oper_id");
    ZuvDialogSurface* editing = showZuvDialog(this, [title, r = *rights](ZuvDialogSurface* s) { return new ExternalRightsEditor(title, r, s); });
    QCoro::Task<QVariant> closed = zuvDialogResult(editing);
    const QVariant result = co_await closed;
    if (!self)
        co_return;
    const QJsonObject changes = result.toJsonObject();
    // Cancelling gives no valid result and an untouched save gives an empty object; neither sends
    // a request.
    if (!result.isValid() || changes.isEmpty())
        co_return;
    QCoro::Task<QJsonObject> patching = request("PATCH", QStringLiteral("/links/") + linkId + QStringLiteral("/rights"), {}, changes);
    co_await patching;
    if (!self)
        co_return;
    m_changed = true;
    m_info = QStringLiteral("Privilegije su sačuvane.");
    QCoro::Task<> reloading = load();
    co_await reloading;
}

// Escape closes as the close button does, and is swallowed while an action runs. Enter presses the
// focused push button; in a text field it does nothing, so a half-filled offer is not sent by
// accident.
void ExternalLinksDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (!m_busy && m_surface)
            m_surface->finish(m_changed);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled())
            button->click();
        return;
    }
    QFrame::keyPressEvent(event);
}

QCoro::Task<bool> showExternalLinksDialog(QWidget* context, QString serverUrl, QString token, QString userId, QString operId)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.constrainToParent = false;
    options.helpId = QStringLiteral("table.external_links");
    ZuvDialogSurface* surface = showZuvDialog(
        context, [=](ZuvDialogSurface* s) { return new ExternalLinksDialog(serverUrl, token, userId, operId, s, s); }, options);
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    const QVariant result = co_await closed;
    // True when something was changed. Closing in a way that gives no value reads as false.
    co_return result.toBool();
}

} // namespace zuv::admin
