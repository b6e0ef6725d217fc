/*
 * Shows and saves groups of settings that the server describes as rows of key, label, type and
 * value. A pane loads one group, keeps the edited texts beside the last saved ones, and redraws
 * its whole body from that state, emitting stateChanged so that the surrounding dialog can follow.
 * Two dialogs use the pane: one holds a single group behind an exit guard with its own save
 * button, the other holds four groups and a personal page under tabs and saves on closing.
 * Requests are coroutines that may outlive their pane, so each looks whether the pane still exists
 * before it touches a member.
 */
#include "app/desktop/zuv_module_settings.h"

#include "app/server/module_ui_client.h"
#include "app/server/zuv_global_variables.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_sifarnik_exit_guard.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace zuv {

namespace {

// A reply, or the text of why there is none (status 0).
struct SettingsReply
{
    int status = 0;
    QByteArray body;
    QString failure;
};

// Turns a failed request into an ordinary value, so that load() and save() can tell the cases
// apart by status alone. Only AppError is caught; another exception passes on to whoever awaits.
// The future is taken by value and so lives in the coroutine's frame until the reply is there.
QCoro::Task<SettingsReply> exchange(QFuture<server::HttpResponse> sending)
{
    try {
        const server::HttpResponse reply = co_await sending;
        co_return SettingsReply{reply.status, reply.body, {}};
    } catch (const AppError& error) {
        co_return SettingsReply{0, {}, error.message()};
    }
}

// Keys that addField() draws as a check box when the group is "switches". Other rows of that group
// stay a text field or a list. The comparison is made in upper case, so entries here must be upper
// case too.
const QStringList kSwitchKeys = {"GSW_NUM_OJ", "GSW_NUM_PP", "GSW_NUM_RO", "GSW_M11_OJ", "GSW_M11_PP", "GSW_M11_RO",
                                 "GSW_TSTDAT", "GSW_F2_MSG", "GSW_GLK_OJ", "GSW_BEEP",   "GSW_MKOL_I", "GSW_ROWS2",
                                 "GSW_S_ERR1", "GSW_S_ERR2", "GSW_BARKOD", "GSW_RDDUPS", "GSW_NIV_NL"};
// Keys that applyLoaded() leaves out of the "global" group; in other groups they are kept.
const QStringList kIdentityKeys = {"GNAZIV", "GPIB", "GMATBR", "GZ_PIME", "GADRESA", "GPOSTA", "GTEL1", "GEMAIL", "GWEB"};

QString withoutExceptionPrefix(QString text)
{
    // 11 is the length of the prefix with its colon and space: "Exception: Nema prava" becomes
    // "Nema prava". One prefix is removed, and a text without it passes unchanged.
    if (text.startsWith(QLatin1String("Exception: ")))
        text.remove(0, 11);
    return text;
}

} // namespace

// Reads the stored text without regard to case or surrounding spaces, so " d " is true and ".f."
// is false. Anything else, an empty text or "2" included, gives no value; addField() then draws a
// disabled check box instead of guessing a state.
std::optional<bool> ZuvLogicalSetting::value() const
{
    const QString t = m_stored.trimmed().toUpper();
    if (t == QLatin1String("D") || t == QLatin1String("1") || t == QLatin1String("TRUE") || t == QLatin1String(".T.")
        || t == QLatin1String("T"))
        return true;
    if (t == QLatin1String("N") || t == QLatin1String("0") || t == QLatin1String("FALSE") || t == QLatin1String(".F.")
        || t == QLatin1String("F"))
        return false;
    return std::nullopt;
}

// Writes the wanted state in the spelling the stored text already uses, so that other readers of
// the setting keep recognising it. The case and the spaces around the word are kept as well:
// stored " n " with true wanted has trimmed "n", gives "D", then "d", and is put back at position
// 1 as " d ".
QString ZuvLogicalSetting::encode(bool wanted) const
{
    const std::optional<bool> current = value();
    // An empty optional equals neither true nor false, so an unknown value falls through to the
    // exception. A state that is already right returns the stored text untouched, which keeps the
    // setting from counting as changed.
    if (current == wanted)
        return m_stored;
    if (!current)
        throw AppError(QStringLiteral("Nepoznata logička vrednost"));
    const QString type = m_type.toLower();
    // The column type wins over the spelling. Matching by prefix also covers types with a length,
    // such as "tinyint(1)"; these get a bare digit, without the spaces of the stored text.
    for (const char* numeric : {"tinyint", "smallint", "mediumint", "int", "bigint", "bit", "decimal", "numeric", "float", "double"}) {
        if (type.startsWith(QLatin1String(numeric)))
            return wanted ? QStringLiteral("1") : QStringLiteral("0");
    }
    const QString trimmed = m_stored.trimmed();
    const QString t = trimmed.toUpper();
    QString result;
    if (t == QLatin1String("D") || t == QLatin1String("N"))
        result = wanted ? QStringLiteral("D") : QStringLiteral("N");
    else if (t == QLatin1String("TRUE") || t == QLatin1String("FALSE"))
        result = wanted ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    else if (t == QLatin1String(".T.") || t == QLatin1String(".F."))
        result = wanted ? QStringLiteral(".T.") : QStringLiteral(".F.");
    else if (t == QLatin1String("T") || t == QLatin1String("F"))
        result = wanted ? QStringLiteral("T") : QStringLiteral("F");
    else
        result = wanted ? QStringLiteral("1") : QStringLiteral("0");
    // Digits equal their own lower case and pass through here unharmed; the step matters for words
    // such as "true" or ".f.".
    if (trimmed == trimmed.toLower())
        result = result.toLower();
    const qsizetype lead = m_stored.indexOf(trimmed);
    return m_stored.left(lead) + result + m_stored.mid(lead + trimmed.size());
}

// Sets up the two fixed labels and an empty body; nothing is requested until load() is called. The
// abort flag is shared with the requests rather than owned by the pane alone, so a request still
// running can read it after the pane is gone.
ZuvModuleSettings::ZuvModuleSettings(ZuvDesktopSession session, QString group, QString title, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_group(std::move(group))
    , m_title(std::move(title))
    , m_abort(std::make_shared<std::atomic_bool>(false))
{
    setObjectName(QStringLiteral("zuvModuleSettings"));
    auto* column = new QVBoxLayout(this);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("zuvModuleSettingsError"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_errorLabel->setWordWrap(true);
    column->addWidget(m_errorLabel);
    m_readonlyLabel = new QLabel(QStringLiteral("Samo pregled - izmena zahteva pravo supervizora i upisa."), this);
    column->addWidget(m_readonlyLabel);
    // The changing part has its own layout, so rebuild() can empty it without touching the error
    // and read-only labels above.
    m_body = new QVBoxLayout;
    column->addLayout(m_body, 1);
    rebuild();
}

ZuvModuleSettings::~ZuvModuleSettings()
{
    // A request still under way is abandoned; its coroutine sees the page gone and stops.
    m_abort->store(true);
}

// Made anew for each request, so the bearer token is asked for at that moment and not kept from
// when the pane was built.
server::ModuleUiClient ZuvModuleSettings::client() const
{
    return server::ModuleUiClient(zuvWithoutTrailingSlashes(m_session.workServerUrl), m_session.firmId, m_session.posGod,
                                  m_session.bearerToken());
}

// Shows the busy indicator, asks for the group and ends in one redraw, either here with an error
// or in applyLoaded() with the rows. After a failure the rows and texts stay as they were before
// the call.
QCoro::Task<void> ZuvModuleSettings::load()
{
    QPointer<ZuvModuleSettings> self(this);
    m_busy = true;
    rebuild();
    QCoro::Task<SettingsReply> reading = exchange(client().settings(m_group, requestTimeoutMs, m_abort));
    const SettingsReply reply = co_await reading;
    // The pane may have been destroyed during the await; from here on `this` is usable only
    // because the pointer still holds.
    if (!self)
        co_return;
    const int status = reply.status;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    // The order matters: a request without a reply has an empty body, which would otherwise be
    // reported as an invalid answer. A body that is no JSON object is reported as invalid whatever
    // its status, since there is no "detail" to read from it.
    if (status == 0) {
        m_error = reply.failure;
    } else if (!document.isObject()) {
        m_error = QStringLiteral("Neispravan odgovor servera.");
    } else if (status != 200) {
        // The server's own words, without a runtime's prefix.
        m_error = withoutExceptionPrefix(document.object().value(QLatin1String("detail")).toString());
    } else {
        applyLoaded(document.object());
        co_return;
    }
    m_busy = false;
    rebuild();
}

// Replaces the pane's state with what the server sent. Rows dropped here are neither shown nor
// sent back by save(), which works from m_rows. Keys are compared in upper case, but the texts are
// stored under the key exactly as it arrived, so that is the spelling text(), setText() and
// field() need.
void ZuvModuleSettings::applyLoaded(const QJsonObject& body)
{
    m_rows = {};
    for (const QJsonValue& row : body.value(QLatin1String("fields")).toArray()) {
        const QString key = row.toObject().value(QLatin1String("key")).toString().toUpper();
        if (key == QLatin1String("GSW_S_ERR1") || (m_group == QLatin1String("global") && kIdentityKeys.contains(key)))
            continue;
        m_rows.append(row);
    }
    // Only a JSON true makes the pane read-only; a missing member or a value of another type
    // leaves it editable.
    m_readonly = body.value(QLatin1String("readonly")) == QJsonValue(true);
    m_kinds = body.value(QLatin1String("nalog_types")).toArray();
    m_texts.clear();
    for (const QJsonValue& row : std::as_const(m_rows))
        m_texts.insert(row.toObject().value(QLatin1String("key")).toString(), row.toObject().value(QLatin1String("value")).toString());
    // The baseline must be set before rebuild(), because that emits stateChanged and its listeners
    // ask dirty() at once.
    m_saved = m_texts;
    m_error.clear();
    m_busy = false;
    rebuild();
}

// Names the cached copy by token, server, firm and posGod together, so a save updates the copy of
// its own session and not that of another firm.
QString zuvGlobalVariablesKey(const ZuvDesktopSession& session)
{
    return ZuvGlobalVariables::key(session.token, session.workServerUrl, session.firmId, session.posGod);
}

// Sends the whole group, not just the changed rows, and returns true only when the server answered
// 200. While a request runs or the pane is read-only it returns false at once and leaves the error
// text alone. After a failure the edited texts are kept, so the pane stays dirty and saving can be
// tried again.
QCoro::Task<bool> ZuvModuleSettings::save()
{
    if (m_busy || m_readonly)
        co_return false;
    QPointer<ZuvModuleSettings> self(this);
    m_busy = true;
    // Kept apart from m_busy, which is also set while loading: the exit guard holds the user back
    // during a save but not during a load.
    m_saving = true;
    rebuild();
    QJsonObject values;
    QJsonObject before;
    for (const QJsonValue& row : std::as_const(m_rows)) {
        const QString key = row.toObject().value(QLatin1String("key")).toString();
        values.insert(key, m_texts.value(key));
        // The earlier value goes out as the JSON value that was received, beside the new text. If
        // a row was loaded as "D" and is now "N", the request carries "N" in values and "D" in
        // before.
        before.insert(key, row.toObject().value(QLatin1String("value")));
    }
    const QByteArray body = QJsonDocument(QJsonObject{{"values", values}, {"before", before}}).toJson(QJsonDocument::Compact);
    QCoro::Task<SettingsReply> writing = exchange(client().saveSettings(m_group, body, requestTimeoutMs, m_abort));
    const SettingsReply reply = co_await writing;
    if (!self)
        co_return false;
    const int status = reply.status;
    bool saved = false;
    if (status == 200) {
        // The saved values are the new baseline, also of what the server compares with next time.
        QJsonArray rows;
        // The texts read here are still the ones that were sent, because the busy redraw took the
        // fields off the screen. After "D" was saved as "N", the row itself holds "N", and the
        // next save sends that as its before value.
        for (const QJsonValue& row : std::as_const(m_rows)) {
            QJsonObject object = row.toObject();
            object.insert(QStringLiteral("value"), m_texts.value(object.value(QLatin1String("key")).toString()));
            rows.append(object);
        }
        m_rows = rows;
        m_saved = m_texts;
        m_error.clear();
        saved = true;
        // The session's cached copy follows, so screens that depend on it (the VAT entry of the
        // finance menu) see the new values; without a cached copy there is nothing to follow.
        const QString cacheKey = zuvGlobalVariablesKey(m_session);
        if (std::optional<QVariantMap> cached = ZuvGlobalVariables::read(cacheKey)) {
            // The cached record uses upper-case names, while the keys here are spelled as the
            // server sent them.
            for (auto it = values.constBegin(); it != values.constEnd(); ++it)
                cached->insert(it.key().toUpper(), it.value().toString());
            try {
                ZuvGlobalVariables::replace(cacheKey, *cached);
            } catch (const AppError&) {
                // A cached copy without its ID=* row is not the firm's record; it stays as it was.
            }
        }
    } else if (status == 0) {
        m_error = reply.failure;
    } else {
        m_error = withoutExceptionPrefix(QJsonDocument::fromJson(reply.body).object().value(QLatin1String("detail")).toString());
    }
    // Both flags are cleared before the redraw: its stateChanged makes the dialogs enable their
    // buttons and lift the exit block, and they read the flags as they are at that moment.
    m_busy = false;
    m_saving = false;
    rebuild();
    co_return saved;
}

// Compares contents rather than remembering that something was typed, so a text changed from "5"
// to "6" and back to "5" is no longer dirty.
bool ZuvModuleSettings::dirty() const
{
    return m_texts != m_saved;
}

QString ZuvModuleSettings::text(const QString& key) const
{
    return m_texts.value(key);
}

// The one way an edit reaches the pane's state, used by the fields' own signals and by callers
// outside. A key that the load did not bring is ignored, so save() and dirty() never meet an
// unknown one. It does not redraw: a line edit is brought in step here, a check box or list only
// by the next rebuild().
void ZuvModuleSettings::setText(const QString& key, const QString& text)
{
    if (!m_texts.contains(key))
        return;
    m_texts[key] = text;
    // When the text comes from typing, the field already holds it; setting it again would throw
    // the cursor to the end.
    if (auto* edit = qobject_cast<QLineEdit*>(m_fields.value(key).data()); edit && edit->text() != text)
        edit->setText(text);
    emit stateChanged();
}

QWidget* ZuvModuleSettings::field(const QString& key) const
{
    return m_fields.value(key);
}

// Sorts a key into the heading it is shown under. Both user field prefixes are 7 characters long,
// so the letter at index 7 decides: "SW_LKP_R1" has 'R' there and belongs to "Šifarnik robe". A
// key that ends with the prefix has no such letter and falls to "Ostala polja". Unlike the other
// key checks, this one is case-sensitive.
QString zuvSettingsSection(const QString& key)
{
    if (key.startsWith(QLatin1String("SW_LKP_")) || key.startsWith(QLatin1String("SW_NKP_"))) {
        const QChar kind = key.size() > 7 ? key.at(7) : QChar();
        if (kind == u'R')
            return QStringLiteral("Šifarnik robe");
        if (kind == u'D')
            return QStringLiteral("Zaglavlje dokumenta");
        if (kind == u'S')
            return QStringLiteral("Stavke dokumenta");
        if (kind == u'T')
            return QStringLiteral("Tarifni brojevi");
        return QStringLiteral("Ostala polja");
    }
    if (key.startsWith(QLatin1String("GSW_NUM_")))
        return QStringLiteral("Numeričke šifre");
    if (key.startsWith(QLatin1String("GSW_M11_")))
        return QStringLiteral("Provera po modulu 11");
    static const QStringList posting = {"GSW_GLK_OJ", "GSW_VNAL", "GSW_PSNAL", "GSW_S_ERR1", "GSW_S_ERR2", "GSW_NIV_NL"};
    if (posting.contains(key))
        return QStringLiteral("Kontiranje");
    return QStringLiteral("Ostala podešavanja");
}

// Draws everything anew from the pane's state, so a change of rows, flags or error needs no
// separate update of widgets. Each path ends with stateChanged. Widget pointers taken from field()
// before the call must not be used as the current field afterwards.
void ZuvModuleSettings::rebuild()
{
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_readonlyLabel->setVisible(m_readonly && !m_busy && m_error.isEmpty());
    while (QLayoutItem* item = m_body->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Deletion is put off because the redraw can be started by a signal of one of these
            // very widgets, as a check box does; deleting it at once would destroy the sender in
            // the middle of its signal. Hiding first takes the old content off the screen
            // meanwhile.
            widget->deleteLater();
        }
        delete item;
    }
    // From here until the fields are drawn field() returns null, and it stays so for as long as
    // the pane is busy.
    m_fields.clear();
    if (m_busy) {
        auto* busy = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Circle, this);
        busy->setObjectName(QStringLiteral("zuvModuleSettingsBusy"));
        m_body->addWidget(busy, 0, Qt::AlignHCenter);
        busy->start();
        emit stateChanged();
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("zuvModuleSettingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("zuvModuleSettingsContent"));
    content->setStyleSheet(QStringLiteral("QGroupBox { font-weight: 600; border: 1px solid palette(mid); border-radius: 6px;"
                                          " margin-top: 1.4ex; padding-top: 1.2ex; }"
                                          "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; }"));
    auto* list = new QVBoxLayout(content);
    scroll->setWidget(content);

    // Shared by all boxes of one redraw, so Enter leads from the last text field of a box to the
    // first one of the next box. Check boxes and lists are passed over.
    QLineEdit* previous = nullptr;
    const auto addBox = [&](const QString& title, const QList<QJsonObject>& rows) {
        auto* box = new QGroupBox(title, content);
        auto* form = new QFormLayout(box);
        for (const QJsonObject& row : rows)
            addField(box, form, row, previous);
        list->addWidget(box);
    };
    QList<QJsonObject> rows;
    for (const QJsonValue& value : std::as_const(m_rows))
        rows.append(value.toObject());
    if (m_group != QLatin1String("fields") && m_group != QLatin1String("switches")) {
        addBox(m_title, rows);
    } else {
        // Sections in the order of their first field, each under its heading.
        QStringList sections;
        QHash<QString, QList<QJsonObject>> rowsOf;
        for (const QJsonObject& row : std::as_const(rows)) {
            const QString section = zuvSettingsSection(row.value(QLatin1String("key")).toString());
            // The list keeps the order, since a QHash has none. With GSW_BEEP, GSW_NUM_OJ and
            // GSW_ROWS2 in that order, "Ostala podešavanja" comes first with two rows and
            // "Numeričke šifre" second with one.
            if (!rowsOf.contains(section))
                sections.append(section);
            rowsOf[section].append(row);
        }
        for (const QString& section : std::as_const(sections)) {
            QList<std::pair<QString, QList<QJsonObject>>> boxes;
            if (m_group == QLatin1String("switches")) {
                boxes.append({section, rowsOf.value(section)});
            } else {
                // Only the logical and numeric user fields are the firm's to name and fill.
                QList<QJsonObject> logical;
                QList<QJsonObject> numeric;
                // A row with neither prefix is not drawn, but it remains in m_rows, so save()
                // still sends it with the text it was loaded with.
                for (const QJsonObject& row : rowsOf.value(section)) {
                    const QString key = row.value(QLatin1String("key")).toString();
                    if (key.startsWith(QLatin1String("SW_LKP_")))
                        logical.append(row);
                    else if (key.startsWith(QLatin1String("SW_NKP_")))
                        numeric.append(row);
                }
                if (!logical.isEmpty())
                    boxes.append({QStringLiteral("Logičke promenljive"), logical});
                if (!numeric.isEmpty())
                    boxes.append({QStringLiteral("Numeričke promenljive"), numeric});
            }
            // A section whose rows were all left out gets no heading either.
            if (boxes.isEmpty())
                continue;
            auto* heading = new QLabel(section, content);
            heading->setObjectName(QStringLiteral("zuvModuleSettingsSection"));
            QFont font = heading->font();
            font.setBold(true);
            font.setPointSizeF(font.pointSizeF() * 1.2);
            heading->setFont(font);
            QPalette colours = heading->palette();
            colours.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
            heading->setPalette(colours);
            if (list->count() > 0)
                list->addSpacing(10);
            list->addWidget(heading);
            for (const auto& [title, boxRows] : std::as_const(boxes))
                addBox(title, boxRows);
        }
    }
    list->addStretch(1);
    m_body->addWidget(scroll);
    emit stateChanged();
}

// Adds one row as a check box, a list or a text field, and registers the widget in m_fields under
// its key. `previous` comes in as the last text field drawn and is moved on only when this row is
// a text field too.
void ZuvModuleSettings::addField(QGroupBox* box, QFormLayout* form, const QJsonObject& row, QLineEdit*& previous)
{
    const QString key = row.value(QLatin1String("key")).toString();
    const QString label = row.value(QLatin1String("label")).toString();
    if (m_group == QLatin1String("switches") && kSwitchKeys.contains(key.toUpper())) {
        // `stored` is the last loaded or saved value and `now` the edited one. Encoding from
        // `stored` keeps its spelling across repeated toggles: from " n ", switching on gives " d
        // ", and switching off returns the original " n ", so the pane is clean again.
        const ZuvLogicalSetting stored(row.value(QLatin1String("value")).toString(), row.value(QLatin1String("type")).toString());
        const ZuvLogicalSetting now(m_texts.value(key), row.value(QLatin1String("type")).toString());
        auto* check = new QCheckBox(now.value() ? (*now.value() ? QStringLiteral("Uključeno") : QStringLiteral("Isključeno"))
                                                : QStringLiteral("Nedefinisana vrednost"),
                                    box);
        check->setObjectName(key);
        check->setChecked(now.value().value_or(false));
        check->setEnabled(now.value().has_value() && !m_readonly);
        // Connected after setChecked(), otherwise giving the box its first state would already
        // count as a toggle and start a redraw within the redraw.
        connect(check, &QCheckBox::toggled, this, [this, key, stored](bool on) {
            setText(key, stored.encode(on));
            // Has to be read before rebuild(), which hides the old check box and so takes the
            // focus from it.
            const bool focused = QApplication::focusWidget() == m_fields.value(key).data();
            rebuild();
            // The switch is drawn anew; the keys stay on it, so Space and Esc keep working.
            if (QWidget* again = m_fields.value(key); again && focused)
                again->setFocus(Qt::OtherFocusReason);
        });
        form->addRow(label, check);
        m_fields.insert(key, check);
        return;
    }
    if (key.toUpper() == QLatin1String("GZ_BR_PPP") || key.toUpper() == QLatin1String("GSW_PSNAL")) {
        auto* combo = new QComboBox(box);
        combo->setObjectName(key);
        if (key.toUpper() == QLatin1String("GZ_BR_PPP")) {
            combo->addItem(QStringLiteral("0 - Nije učesnik PDV-a"), QStringLiteral("0"));
            combo->addItem(QStringLiteral("1 - Mesečni obveznik"), QStringLiteral("1"));
            combo->addItem(QStringLiteral("3 - Kvartalni obveznik"), QStringLiteral("3"));
        } else {
            // The entry with empty data lets the user clear the setting.
            combo->addItem(QStringLiteral("—"), QString());
            for (const QJsonValue& kind : std::as_const(m_kinds)) {
                const QString code = kind.toObject().value(QLatin1String("code")).toString();
                if (!code.isEmpty())
                    combo->addItem(code + QStringLiteral(" — ") + kind.toObject().value(QLatin1String("name")).toString(), code);
            }
            // A stored value that is no order kind (any more) stays as it is until it is changed.
            const QString current = m_texts.value(key).trimmed();
            if (!current.isEmpty() && combo->findData(current) < 0)
                combo->addItem(current, current);
        }
        // A text that matches no entry gives index -1, so the list shows no choice while the text
        // itself is kept. For GZ_BR_PPP, which offers 0, 1 and 3, a stored "2" would appear that
        // way until the user picks something.
        combo->setCurrentIndex(combo->findData(m_texts.value(key).trimmed()));
        combo->setEnabled(!m_readonly);
        // `activated` comes from the user's choice alone, so the setCurrentIndex() above cannot
        // change the setting.
        connect(combo, &QComboBox::activated, this, [this, key, combo](int index) { setText(key, combo->itemData(index).toString()); });
        form->addRow(key.toUpper() == QLatin1String("GZ_BR_PPP") ? QStringLiteral("Učesnik PDV-a") : label, combo);
        m_fields.insert(key, combo);
        return;
    }
    auto* edit = new QLineEdit(m_texts.value(key), box);
    edit->setObjectName(key);
    const int length = row.value(QLatin1String("length")).toInt();
    // A missing or zero length means that no limit is set here.
    if (length > 0)
        edit->setMaxLength(length);
    edit->setReadOnly(m_readonly);
    // `textEdited` is not emitted by QLineEdit::setText(), so setText() can update the field
    // without being called back through this connection.
    connect(edit, &QLineEdit::textEdited, this, [this, key](const QString& text) { setText(key, text); });
    if (previous)
        connect(previous, &QLineEdit::returnPressed, edit, [edit] { edit->setFocus(Qt::TabFocusReason); });
    previous = edit;
    // A user field is known by its number, which stands above its text.
    static const QRegularExpression trailingDigits(QStringLiteral("(\\d+)$"));
    // For a key such as "SW_LKP_R12" the match is "12" and the caption reads "12."; the server's
    // label is not shown for these rows. The field then takes a whole form row below its caption.
    const QRegularExpressionMatch number = trailingDigits.match(key);
    if (m_group == QLatin1String("fields") && number.hasMatch()) {
        auto* caption = new QLabel(number.captured(1) + u'.', box);
        caption->setBuddy(edit);
        form->addRow(caption);
        form->addRow(edit);
    } else {
        form->addRow(label, edit);
    }
    m_fields.insert(key, edit);
}

namespace {

// A static inside a function is built on its first use, so an action can be registered during
// start-up whatever order the program's static objects are initialised in.
QList<ZuvSettingsDialogAction>& settingsDialogActions()
{
    static QList<ZuvSettingsDialogAction> actions; // filled at start-up, read on the UI thread
    return actions;
}

} // namespace

// Actions are kept in the order they are added, which is also the order of their buttons between
// "Zatvori" and "Sačuvaj". The same action added twice gives two buttons.
void addZuvSettingsDialogAction(ZuvSettingsDialogAction action)
{
    settingsDialogActions().append(std::move(action));
}

namespace {

// The settings dialog's content: the pane behind the exit guard, whose saved values follow the
// pane's (after its load and after each save) and which is blocked while the pane saves.
class ModuleSettingsExit : public QWidget, public ZuvSifarnikExitGuard
{
public:
    explicit ModuleSettingsExit(ZuvModuleSettings* pane)
        : ZuvSifarnikExitGuard(this)
        , m_pane(pane)
    {
        // The wrapper now stands where the dialog would see the pane, so it has to carry the
        // pane's property itself.
        setProperty("zuvFillsArea", pane->property("zuvFillsArea"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(guardSifarnikExit(pane));
        // A clean pane is reported as saved on any state change, so a finished load, a successful
        // save and an edit taken back by hand all reset the guard's baseline. The block is
        // refreshed each time, because the start and the end of a save arrive through this same
        // signal.
        QObject::connect(pane, &ZuvModuleSettings::stateChanged, this, [this] {
            if (m_pane && !m_pane->dirty())
                markSifarnikSaved();
            refreshSifarnikBlock();
        });
    }

    QVariantMap sifarnikValues() const override
    {
        QVariantMap values;
        if (m_pane) {
            for (const QString& key : m_pane->keys())
                values.insert(key, m_pane->text(key));
        }
        return values;
    }
    // Asks saving() and not busy(), so a load that hangs does not hold the exit guard.
    bool sifarnikBusy() const override { return m_pane && m_pane->saving(); }

private:
    QPointer<ZuvModuleSettings> m_pane;
};

} // namespace

// Opens one group in its own dialog and finishes when that dialog has closed. The builder below
// captures by reference, which holds because `session`, `group`, `title` and `settings` live in
// this coroutine's frame. What outlives the building, such as the button handlers, captures copies
// or pointers instead.
QCoro::Task<void> showZuvModuleSettings(QWidget* context, ZuvDesktopSession session, QString group, QString title)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvModuleSettings> settings;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* pane = new ZuvModuleSettings(session, group, title);
            settings = pane;
            ZuvResizableAlertConfig config;
            config.session = session;
            config.geometryId = QStringLiteral("settings.") + group + QStringLiteral(".editor");
            config.title = title;
            config.keyboardActions = true;
            // Esc, "Zatvori" and the window's close are the guarded exit: with unsaved changes
            // they ask first, and while a save runs they wait.
            auto* guarded = new ModuleSettingsExit(pane);
            auto* dialog = new ZuvResizableAlertDialog(parent, config, guarded);
            const auto leave = [guarded = QPointer<ModuleSettingsExit>(guarded)] {
                if (guarded)
                    guarded->requestSifarnikExit();
            };
            dialog->confirmDialog()->setOnEscape(leave);
            QPushButton* close = dialog->confirmDialog()->addAction(QStringLiteral("Zatvori"));
            // The pane serves as the connection's context, so the handler is dropped together with
            // the pane it leads to.
            QObject::connect(close, &QPushButton::clicked, pane, leave);
            for (const ZuvSettingsDialogAction& extra : settingsDialogActions()) {
                // An action registered without a function gets no button.
                if (extra.group != group || !extra.open)
                    continue;
                QPushButton* button = dialog->confirmDialog()->addAction(extra.label);
                QObject::connect(button, &QPushButton::clicked, pane, [pane, open = extra.open, session] { open(pane, session); });
            }
            QPushButton* save = dialog->confirmDialog()->addAction(QStringLiteral("Sačuvaj"), ZuvConfirmDialog::ActionStyle::Filled);
            save->setObjectName(QStringLiteral("zuvModuleSettingsSave"));
            // The returned task is dropped on purpose: a QCoro task goes on running without its
            // handle, and the outcome reaches the dialog through stateChanged and the pane's error
            // label.
            QObject::connect(save, &QPushButton::clicked, pane, [pane] { pane->save(); });
            QObject::connect(pane, &ZuvModuleSettings::stateChanged, save, [pane, save, close] {
                save->setVisible(!pane->readonly());
                save->setEnabled(!pane->busy());
                close->setEnabled(!pane->busy());
            });
            return dialog;
        },
        options);
    // Started only now that the dialog is built, so the first stateChanged already finds the
    // buttons connected and disables them during the load. It is not awaited; if the dialog closes
    // first, the pane's destructor abandons the request.
    if (settings)
        settings->load();
    co_await zuvDialogResult(surface);
}

} // namespace zuv

#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_services.h"
#include "app/desktop/zuv_module_services.h"
#include "ui/widgets/zuv_icon.h"

#include <QStackedWidget>
#include <functional>
#include <QIcon>
#include <QTabBar>
#include <QToolButton>

namespace zuv {

namespace {

// A supervisor's button of the combined settings: its hook, or the failure of the missing one.
void openSettingsHook(const std::function<void(QWidget*)>& hook, QWidget* context, const QString& service)
{
    if (hook) {
        hook(context);
        return;
    }
    // Not awaited either, so the click handler returns at once while the message stays open.
    QCoro::Task<void> told = ZuvConfirmDialog::inform(context, ZuvServices::missing(context, service).message(),
                                                      QStringLiteral("Greška"));
    Q_UNUSED(told);
}

} // namespace

// Returns a copy, which the dialog can keep however long the opener lives. Without a given set the
// hooks are empty, and each supervisor button then reports its own missing service.
ZuvUnifiedSettingsHooks zuvUnifiedSettingsHooks(QWidget* opener)
{
    const ZuvUnifiedSettingsHooks* given = ZuvServices::find<ZuvUnifiedSettingsHooks>(opener);
    return given ? *given : ZuvUnifiedSettingsHooks{};
}

// Builds the combined dialog and finishes when it has closed. There is no save button: "Zatvori"
// and Esc share one routine that asks about changes, saves the dirty groups one after another and
// closes only if all went well. The state that routine and the tabs need is held in a shared Pages
// object, since their closures can outlast the building of the dialog.
QCoro::Task<void> showZuvUnifiedSettings(QWidget* context, ZuvDesktopSession session, ZuvUnifiedSettingsHooks hooks)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    struct Pages
    {
        // One place per group, by page number: 0 global, 1 fields, 2 header, 3 switches. A place
        // stays null until its page is first shown, and a null group has nothing to save.
        QList<QPointer<ZuvModuleSettings>> groups{nullptr, nullptr, nullptr, nullptr};
        QPointer<QCheckBox> personal;
        bool personalSaved = false;
        QPointer<QLabel> error;
        // Set from the first close request until it fails, so a second Esc or click during the
        // question or the saving does nothing.
        bool closing = false;
        // While the close saves, the content ignores the pointer and these buttons wait.
        QPointer<QWidget> body;
        QList<QPointer<QWidget>> idleOnly;
        // Shows a group's page (0 to 3), as its tab does.
        std::function<void(int)> bringToFront;
        void setSaving(bool saving)
        {
            if (body)
                body->setAttribute(Qt::WA_TransparentForMouseEvents, saving);
            for (const QPointer<QWidget>& widget : std::as_const(idleOnly)) {
                if (widget)
                    widget->setEnabled(!saving);
            }
        }
    };
    auto pages = std::make_shared<Pages>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* body = new QWidget;
            pages->body = body;
            auto* column = new QVBoxLayout(body);
            // The frame's own insets (20 at the sides, 12 above and below) are the content's.
            column->setContentsMargins(0, 0, 0, 0);
            // A set permissionOperator decides alone; operId counts only when that is empty. With
            // permissionOperator "05" and operId "00" the buttons are therefore not shown.
            if (session.permissionOperator == QLatin1String("00") || (session.permissionOperator.isEmpty() && session.operId == QLatin1String("00"))) {
                auto* row = new QHBoxLayout;
                auto* firm = new QPushButton(QStringLiteral("Podešavanja firme"), body);
                auto* ini = new QPushButton(QStringLiteral("Podesi ZUV.INI"), body);
                QObject::connect(firm, &QPushButton::clicked, body,
                                 [body, hooks] { openSettingsHook(hooks.firmSettings, body, QStringLiteral("Podešavanja firme")); });
                QObject::connect(ini, &QPushButton::clicked, body,
                                 [body, hooks] { openSettingsHook(hooks.iniEditor, body, QStringLiteral("Podesi ZUV.INI")); });
                row->addWidget(firm);
                row->addStretch(1);
                row->addWidget(ini);
                // Assigned, not appended, so it must stay ahead of the places below that append
                // the check box and the close button.
                pages->idleOnly = {firm, ini};
                column->addLayout(row);
            }
            auto* error = new QLabel(body);
            error->setObjectName(QStringLiteral("zuvUnifiedSettingsError"));
            error->setStyleSheet(QStringLiteral("color: #b3261e;"));
            error->hide();
            pages->error = error;
            column->addWidget(error);
            auto* top = new QTabBar(body);
            top->setObjectName(QStringLiteral("zuvUnifiedSettingsTabs"));
            for (const char* title : {"Osnovno", "Prekidači", "Ostalo"})
                top->addTab(QString::fromUtf8(title));
            auto* sub = new QTabBar(body);
            sub->setObjectName(QStringLiteral("zuvUnifiedSettingsSubTabs"));
            for (const char* title : {"Osnovni podaci", "Korisnička polja", "Zaglavlje dokumenta"})
                sub->addTab(QString::fromUtf8(title));
            column->addWidget(top);
            column->addWidget(sub);
            // The page stands 12 below the tabs, the column's own spacing included.
            column->addSpacing(12 - std::max(0, column->spacing()));
            auto* stack = new QStackedWidget(body);
            stack->setObjectName(QStringLiteral("zuvUnifiedSettingsPages"));
            column->addWidget(stack, 1);
            // Position is the link between these two lists, the stack's pages and Pages::groups,
            // so a change of order has to be made in all of them and in the tab handlers.
            const QStringList groups{"global", "fields", "header", "switches"};
            const QStringList titles{"Osnovni podaci", "Korisnička polja", "Zaglavlje dokumenta", "Prekidači"};
            // Empty placeholders hold positions 0 to 3, so the personal page is number 4 from the
            // start, whichever groups have been opened.
            for (int i = 0; i < 4; ++i)
                stack->addWidget(new QWidget);
            auto* personalPage = new QWidget;
            auto* personalColumn = new QVBoxLayout(personalPage);
            // "EMail" opens and closes its entries in place; Enter or Space on it does so too. It
            // keeps its mail icon; the chevron after it tells whether the group is open.
            auto* toggle = new QToolButton(personalPage);
            toggle->setObjectName(QStringLiteral("zuvEmailSettingsGroup"));
            toggle->setText(QStringLiteral("EMail"));
            toggle->setIcon(zuvIcon(ZuvIcon::Email));
            toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            toggle->setCheckable(true);
            auto* chevron = new QLabel(personalPage);
            chevron->setObjectName(QStringLiteral("zuvEmailSettingsGroupState"));
            const auto showState = [chevron, toggle](bool open) {
                chevron->setPixmap(zuvIcon(open ? ZuvIcon::ExpandMore : ZuvIcon::ChevronRight).pixmap(toggle->iconSize(), chevron->devicePixelRatioF()));
            };
            showState(false);
            // The lookup starts from `context`, because the new body has no parent yet and so
            // belongs to no window that was given services.
            QWidget* entries = zuvEmailSettingsGroup(context, session, personalPage);
            entries->setVisible(false);
            QObject::connect(toggle, &QToolButton::toggled, entries, [entries, showState](bool open) {
                showState(open);
                entries->setVisible(open);
            });
            auto* head = new QHBoxLayout;
            head->setContentsMargins(0, 0, 0, 0);
            head->addWidget(toggle);
            head->addWidget(chevron);
            head->addStretch(1);
            personalColumn->addLayout(head);
            personalColumn->addWidget(entries);
            auto* personal = new QCheckBox(QStringLiteral("Prilikom poziva izveštaja vrati se na prethodni korak (meni)"), personalPage);
            personal->setObjectName(QStringLiteral("zuvReturnReportMenu"));
            // Remembered as the baseline: closing compares the check box with it, so ticking and
            // unticking the box counts as no change.
            pages->personalSaved = ZuvOperatorPreferences::returnReportMenu(session);
            personal->setChecked(pages->personalSaved);
            pages->personal = personal;
            pages->idleOnly.append(personal);
            personalColumn->addWidget(personal);
            personalColumn->addStretch(1);
            stack->addWidget(personalPage);
            // A group page is built and loaded the first time it is shown, then kept.
            const auto show = [=](int page) {
                if (page < 4 && !pages->groups[page]) {
                    auto* pane = new ZuvModuleSettings(session, groups[page], titles[page]);
                    QWidget* placeholder = stack->widget(page);
                    // Inserting before removing keeps the numbering: for page 1 the pane goes in
                    // at 1 and pushes the placeholder to 2, and removing the placeholder moves the
                    // later pages back to their numbers.
                    stack->insertWidget(page, pane);
                    stack->removeWidget(placeholder);
                    placeholder->deleteLater();
                    // Recording the pane is what stops a second build when the tab is shown again,
                    // so edits made on it survive switching tabs.
                    pages->groups[page] = pane;
                    pane->load();
                }
                stack->setCurrentIndex(page);
                sub->setVisible(page < 3);
            };
            // The upper tabs map to pages as follows: "Osnovno" to whichever of pages 0 to 2 the
            // lower bar stands on, "Prekidači" to 3 and "Ostalo" to 4.
            QObject::connect(top, &QTabBar::currentChanged, stack, [=](int index) { show(index == 0 ? sub->currentIndex() : index == 1 ? 3 : 4); });
            QObject::connect(sub, &QTabBar::currentChanged, stack, [=](int index) {
                top->setCurrentIndex(0);
                show(index);
            });
            // Both bars already stand on their first tab, so no change signal will come for it and
            // the first page has to be shown by hand.
            show(0);
            // Goes through the tab bars so that tab and page stay in step. The function is stored
            // inside Pages, so it holds guarded pointers and not the shared Pages itself, which
            // would keep that object alive for ever.
            pages->bringToFront = [top = QPointer<QTabBar>(top), sub = QPointer<QTabBar>(sub)](int page) {
                if (!top || !sub)
                    return;
                if (page == 3) {
                    top->setCurrentIndex(1);
                    return;
                }
                top->setCurrentIndex(0);
                sub->setCurrentIndex(page);
            };
            ZuvResizableAlertConfig config;
            config.session = session;
            config.geometryId = QStringLiteral("settings.unified");
            config.title = QStringLiteral("Setup");
            config.size = QSizeF(840, 680);
            config.showGeometryHint = false;
            config.keyboardActions = false;
            auto* dialog = new ZuvResizableAlertDialog(parent, config, body);
            // Parameters, not captures: the closure lives in a connection that may go while it waits.
            const auto close = [](std::shared_ptr<Pages> pages, QPointer<ZuvDialogSurface> guard, ZuvDesktopSession session,
                                  QWidget* body) -> QCoro::Task<void> {
                if (pages->closing)
                    co_return;
                pages->closing = true;
                // Taken before the question is asked and used again after the groups are saved, so
                // both steps decide on the same answer.
                const bool personalChanged = pages->personal && pages->personal->isChecked() != pages->personalSaved;
                bool changed = personalChanged;
                for (const auto& pane : pages->groups)
                    changed = changed || (pane && pane->dirty());
                // The question comes only when something changed. A false answer skips the saving
                // and goes on to close, which discards the edits.
                if (changed && co_await ZuvConfirmDialog::ask(body, QStringLiteral("Sačuvaj promene?"), true)) {
                    pages->setSaving(true);
                    for (int page = 0; page < pages->groups.size(); ++page) {
                        // A guarded copy, because the dialog and its panes may be gone when the
                        // save returns; the pointer is tested again before its error is read.
                        const QPointer<ZuvModuleSettings> pane = pages->groups[page];
                        if (!pane || !pane->dirty())
                            continue;
                        QCoro::Task<bool> saving = pane->save();
                        // The first failure stops the closing, but groups saved before it stay
                        // saved and are clean. If pages 0 and 3 were dirty and 3 is refused, the
                        // next attempt saves page 3 alone. Both flags are reset, otherwise the
                        // buttons would stay disabled and further close requests would be ignored.
                        if (!co_await saving) {
                            if (pages->error && pane) {
                                pages->error->setText(pane->error());
                                pages->error->show();
                            }
                            // The group that did not save comes to the front.
                            if (pages->bringToFront)
                                pages->bringToFront(page);
                            pages->setSaving(false);
                            pages->closing = false;
                            co_return;
                        }
                    }
                    // The personal choice is stored last, after the groups, so a refused group
                    // leaves it unsaved and it is still seen as changed at the next attempt.
                    if (personalChanged) {
                        try {
                            ZuvOperatorPreferences::setReturnReportMenu(session, pages->personal->isChecked());
                        } catch (const AppError& failure) {
                            if (pages->error) {
                                pages->error->setText(failure.message());
                                pages->error->show();
                            }
                            pages->setSaving(false);
                            pages->closing = false;
                            co_return;
                        }
                    }
                }
                // Ends the dialog and with it the await at the bottom of the function. `closing`
                // stays set, so a late click cannot finish it twice.
                if (guard)
                    guard->finish();
            };
            dialog->confirmDialog()->setOnEscape([close, pages, parent, session, body] { close(pages, parent, session, body); });
            QPushButton* closeButton = dialog->confirmDialog()->addAction(QStringLiteral("Zatvori"));
            closeButton->setObjectName(QStringLiteral("zuvUnifiedSettingsClose"));
            closeButton->setFocusPolicy(Qt::NoFocus);
            // Added to the waiting buttons so that it is disabled while the groups are being
            // saved.
            pages->idleOnly.append(closeButton);
            QObject::connect(closeButton, &QPushButton::clicked, body, [close, pages, parent, session, body] { close(pages, parent, session, body); });
            dialog->confirmDialog()->setActionsAlignment(Qt::AlignHCenter);
            return dialog;
        },
        options);
    co_await zuvDialogResult(surface);
}

} // namespace zuv
