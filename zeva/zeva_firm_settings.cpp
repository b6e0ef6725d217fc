/*
 * Lets the user edit a buyer-code rule and a list of extra columns, which it reads from and writes
 * to the server. m_model is the source for the widgets: handlers write typed text into it at once,
 * and rebuildLines() draws the column lines from it, so lines and columns share one index. load()
 * and save() run as coroutines, block input through setWorking() and put a failure into the error
 * label. After a wait they check that the form still exists before touching it.
 */
#include "zeva/zeva_firm_settings.h"

#include "app/server/api_client.h"
#include "zeva/zeva_async.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// A failure's text as the dialog shows it: trimmed, without a leading "Exception:".
QString cleanExceptionText(const std::exception& e)
{
    // "Exception:" has 10 characters, so "Exception: timeout" becomes "timeout". One leading
    // prefix is cut, and the comparison minds case.
    QString t = zeva::failureText(e).trimmed();
    if (t.startsWith(QStringLiteral("Exception:")))
        t = t.mid(10).trimmed();
    return t;
}

} // namespace

ZevaFirmSettingsForm::ZevaFirmSettingsForm(AppSession session, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
{
    setObjectName(QStringLiteral("ZevaFirmSettingsForm"));
    // The column lines keep their three fields readable; the dialog's area scrolls past 500.
    setMinimumWidth(660);
    auto* v = new QVBoxLayout(this);
    m_buyerCode = new QCheckBox(QStringLiteral("Šifra kupca"));
    v->addWidget(m_buyerCode);
    auto* subtitle = new QLabel(QStringLiteral("Automatsko punjenje iz šifarnika robe"));
    subtitle->setStyleSheet(QStringLiteral("color: #616161;"));
    subtitle->setContentsMargins(22, 0, 0, 0);
    v->addWidget(subtitle);
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(new QLabel(QStringLiteral("Izvor šifre kupca:")));
    m_source = new QLineEdit;
    m_source->setPlaceholderText(QStringLiteral("partija"));
    sourceRow->addWidget(m_source, 1);
    v->addLayout(sourceRow);
    // toggled also fires when setModel() changes the box, and then writes back the value the model
    // already has. The source field can be used only with the rule on and no request running.
    connect(m_buyerCode, &QCheckBox::toggled, this, [this](bool on) {
        m_model.buyerCode = on;
        m_source->setEnabled(on && !m_working);
    });
    connect(m_source, &QLineEdit::textEdited, this, [this](const QString& t) { m_model.buyerCodeSource = t; });

    auto* headingRow = new QHBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Dodatne kolone stavki"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    headingRow->addWidget(heading, 1);
    m_add = new QPushButton(QStringLiteral("Dodaj"));
    connect(m_add, &QPushButton::clicked, this, [this] {
        // rebuildLines() runs at once, so the last line is the one just added and its name field
        // can take the focus.
        m_model.columns.append(ZevaExtraColumn{});
        rebuildLines();
        QLineEdit* name = m_lines.last().fields[0];
        name->setFocus();
        // Once the new line is laid out, the dialog's area scrolls it into view.
        QTimer::singleShot(0, name, [this, name] {
            // The nearest scroll area among the parents is used; without one nothing scrolls. The
            // name field is the timer's context, so the call is dropped if a rebuild deletes the
            // field first.
            for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
                if (auto* area = qobject_cast<QScrollArea*>(p)) {
                    area->ensureWidgetVisible(name);
                    break;
                }
            }
        });
    });
    headingRow->addWidget(m_add);
    v->addLayout(headingRow);
    // The headings on a grey line, set off from the dialog's own background.
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("zevaFirmSettingsHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#zevaFirmSettingsHeader { background: #dcdcdc; }"));
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(4, 2, 4, 2);
    hl->addWidget(new QLabel(QStringLiteral("Naziv kolone")), 3);
    hl->addWidget(new QLabel(QStringLiteral("Izvor iz s_roba")), 3);
    hl->addWidget(new QLabel(QStringLiteral("Dužina")), 1);
    hl->addWidget(new QLabel(QString()), 0);
    v->addWidget(header);
    m_linesLayout = new QVBoxLayout;
    v->addLayout(m_linesLayout);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("zevaFirmSettingsError"));
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_error->setWordWrap(true);
    m_error->hide();
    v->addWidget(m_error);
    v->addStretch(1);
    // Comes last, because setModel() writes to the widgets made above and fills m_linesLayout.
    setModel({});
}

void ZevaFirmSettingsForm::setModel(const ZevaItemExtraSettings& model)
{
    m_model = model;
    m_buyerCode->setChecked(model.buyerCode);
    m_source->setText(model.buyerCodeSource);
    // Set by hand, because setChecked() raises toggled only when the state changes.
    m_source->setEnabled(model.buyerCode && !m_working);
    rebuildLines();
}

// Deletes and remakes every line, because the handlers below hold the column's index: after a
// column is removed, the old handlers would write to the wrong entry. Deleting is immediate, so
// this must not run inside a signal of one of these lines' widgets.
void ZevaFirmSettingsForm::rebuildLines()
{
    for (const Line& l : std::as_const(m_lines))
        delete l.row;
    m_lines.clear();
    for (int i = 0; i < m_model.columns.size(); ++i) {
        Line line;
        line.row = new QWidget;
        auto* h = new QHBoxLayout(line.row);
        h->setContentsMargins(0, 0, 0, 0);
        const ZevaExtraColumn& c = m_model.columns[i];
        const QString texts[3] = {c.name, c.source, QString::number(c.length)};
        const char* hints[3] = {"RGN / LOT / Datum isteka roka", "matbr ili prazno", ""};
        for (int f = 0; f < 3; ++f) {
            auto* edit = new QLineEdit(texts[f]);
            edit->setPlaceholderText(QString::fromUtf8(hints[f]));
            edit->setEnabled(!m_working);
            h->addWidget(edit, f == 2 ? 1 : 3);
            line.fields[f] = edit;
            connect(edit, &QLineEdit::textEdited, this, [this, i, f](const QString& t) {
                // The column is looked up at every keystroke; a reference kept from the build
                // could dangle once the list changes.
                ZevaExtraColumn& column = m_model.columns[i];
                if (f == 0)
                    column.name = t;
                else if (f == 1)
                    column.source = t;
                else {
                    // "12" gives 12, while text that is no number, such as an emptied field,
                    // stores 20. The field itself stays as typed until the next rebuild.
                    bool ok = false;
                    const int n = t.trimmed().toInt(&ok);
                    column.length = ok ? n : 20;
                }
            });
        }
        // The validator lets an empty text and a lone minus through as unfinished input, which the
        // handler above then reads as 20. Owned by the field, it goes with the line.
        line.fields[2]->setValidator(new QIntValidator(-9999, 9999, line.fields[2]));
        line.remove = new QPushButton;
        zuvSetIconOnly(line.remove, ZuvIcon::Delete, QStringLiteral("Obriši kolonu"));
        line.remove->setEnabled(!m_working);
        connect(line.remove, &QPushButton::clicked, this, [this, i] {
            m_model.columns.removeAt(i);
            // The lines are rebuilt after the click has finished with its button.
            QMetaObject::invokeMethod(this, [this] { rebuildLines(); }, Qt::QueuedConnection);
        });
        h->addWidget(line.remove, 0);
        m_linesLayout->addWidget(line.row);
        // A line added to a form already on screen is shown by hand.
        line.row->show();
        m_lines.append(line);
    }
}

QLineEdit* ZevaFirmSettingsForm::columnField(int i, int field) const
{
    return i >= 0 && i < m_lines.size() && field >= 0 && field < 3 ? m_lines[i].fields[field] : nullptr;
}

QPushButton* ZevaFirmSettingsForm::deleteButton(int i) const
{
    return i >= 0 && i < m_lines.size() ? m_lines[i].remove : nullptr;
}

QString ZevaFirmSettingsForm::errorText() const
{
    return m_error->text();
}

// setWorking() runs again so that a button handed over during a request is disabled and captioned
// at once. The pointer is plain: the button has to live as long as the form may change its state.
void ZevaFirmSettingsForm::setSaveButton(QPushButton* button)
{
    m_saveButton = button;
    setWorking(m_working);
}

// The source field follows two conditions, so ending the work enables it only when the rule is on.
// Lines rebuilt while a request runs read m_working themselves.
void ZevaFirmSettingsForm::setWorking(bool on)
{
    m_working = on;
    m_buyerCode->setEnabled(!on);
    m_source->setEnabled(!on && m_model.buyerCode);
    m_add->setEnabled(!on);
    for (const Line& l : std::as_const(m_lines)) {
        for (QLineEdit* e : l.fields)
            e->setEnabled(!on);
        l.remove->setEnabled(!on);
    }
    if (m_saveButton) {
        m_saveButton->setEnabled(!on);
        m_saveButton->setText(on ? QStringLiteral("Radim...") : QStringLiteral("Snimi"));
    }
}

void ZevaFirmSettingsForm::setError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.trimmed().isEmpty());
}

// On failure the local model is still the default one, and setModel() puts it over whatever the
// form showed.
QCoro::Task<void> ZevaFirmSettingsForm::load()
{
    QPointer<ZevaFirmSettingsForm> self(this);
    setError({});
    setWorking(true);
    ZevaItemExtraSettings model;
    QString error;
    try {
        const server::ApiClient api(m_session.displayWorkServerUrl());
        auto read = zeva::awaited(api.getSetting(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken()));
        const QJsonObject reply = co_await read;
        model = ZevaItemExtraSettings::fromJson(reply.value(QStringLiteral("vrednost")));
    } catch (const std::exception& e) {
        error = cleanExceptionText(e);
    }
    if (!self)
        co_return;
    // Comes first, so that the lines setModel() rebuilds are enabled.
    setWorking(false);
    setModel(model);
    setError(error);
}

// The lines are rebuilt right after the nameless columns are dropped, or their indexes would no
// longer match the model. Returns true only when the request ended without an exception.
QCoro::Task<bool> ZevaFirmSettingsForm::save()
{
    QPointer<ZevaFirmSettingsForm> self(this);
    setError({});
    m_model.columns = m_model.namedColumns();
    rebuildLines();
    setWorking(true);
    try {
        const server::ApiClient api(m_session.displayWorkServerUrl());
        auto write = zeva::awaited(api.setSetting(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), m_model.toJson()));
        co_await write;
        // The success path touches no member after the wait, so it needs no check of self. The
        // form stays in its working state; only a failure opens it for input again.
        co_return true;
    } catch (const std::exception& e) {
        if (!self)
            co_return false;
        setError(cleanExceptionText(e));
    }
    setWorking(false);
    co_return false;
}

} // namespace zuv
