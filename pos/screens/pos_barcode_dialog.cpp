/*
 * Builds the barcode settings form of one register and keeps it open until its save has succeeded.
 * The constructor makes a text field and an error line for every row of kFields, and both are
 * later found by that row's key. save() checks all the texts together, then either shows the
 * errors beside their fields or hands the built settings to the caller's action, and closes only
 * when that action ends without an exception. While it runs, m_saving locks the form, and redraw()
 * brings the widgets in line with it.
 */
#include "pos/screens/pos_barcode_dialog.h"

#include "pos/pos_repository.h"
#include "pos/pos_settings.h"
#include "pos/screens/pos_screen_support.h"
#include "ui/desktop/zuv_drag_handle.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuv::pos {

namespace {

struct Field
{
    const char* key;
    const char* label;
};

// The key serves as the settings name, the object name and the index in m_fields and
// m_fieldErrors. save() looks the five keys up literally and uses the result without a null test,
// so a key renamed here must be renamed there too.
const Field kFields[] = {{"threshold", "Prepoznaj barkod ako je šifra duža od (0 = isključeno)"},
                         {"suggested_quantity", "Predlog količine pri skeniranju"},
                         {"prefixes", "Prefiksi količinskog barkoda, odvojeni zarezom"},
                         {"quantity_digits", "Broj poslednjih cifara za količinu"},
                         {"decimals", "Broj decimala količine"}};

} // namespace

PosBarcodeDialog::PosBarcodeDialog(const QString& cashCode, const QJsonObject& settings, Save save, QWidget* parent)
    : QDialog(parent)
    , m_onSave(std::move(save))
{
    setObjectName(QStringLiteral("posBarcodeSettings"));
    const QString title = QStringLiteral("Barkod — kasa ") + cashCode;
    setWindowTitle(title);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    body->setMinimumWidth(560);
    auto* layout = new QVBoxLayout(body);
    auto* caption = new QLabel(title, body);
    caption->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(caption, 18);
    zuvMoveDialogByTitle(caption);
    layout->addWidget(caption);
    auto* note = new QLabel(QStringLiteral("Početne vrednosti su preuzete iz ZUV.INI. Sačuvane izmene važe samo za ovu kasu."), body);
    note->setWordWrap(true);
    layout->addWidget(note);
    for (const Field& f : kFields) {
        const QString key = QLatin1String(f.key);
        layout->addWidget(new QLabel(QString::fromUtf8(f.label), body));
        QString shown;
        if (key == u"prefixes") {
            QStringList parts;
            // The prefixes are stored as an array but edited as one line: 27 and 28 are shown as
            // "27, 28".
            for (const QJsonValue& p : settings.value(key).toArray())
                parts.append(posValueText(p));
            shown = parts.join(QStringLiteral(", "));
        } else {
            shown = posValueText(settings.value(key));
        }
        auto* edit = new QLineEdit(shown, body);
        edit->setObjectName(key);
        layout->addWidget(edit);
        m_fields.insert(key, edit);
        auto* error = posErrorLine(body);
        error->setObjectName(key + QStringLiteral("Error"));
        layout->addWidget(error);
        m_fieldErrors.insert(key, error);
    }
    m_error = posErrorLine(body);
    layout->addWidget(m_error);
    m_progress = posProgressBar(body);
    layout->addWidget(m_progress);
    layout->addStretch(1);
    // The scroll area takes ownership of body, which was made without a parent. The layout has to
    // be set before this call, or the contents stay invisible.
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
    buttons->addWidget(m_cancel);
    m_save = new QPushButton(QStringLiteral("Sačuvaj"), this);
    m_save->setDefault(true);
    buttons->addWidget(m_save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { this->save(); });
    outer->addLayout(buttons);
    redraw();
    m_fields.value(QStringLiteral("threshold"))->setFocus();
}

void PosBarcodeDialog::redraw()
{
    for (QLineEdit* edit : std::as_const(m_fields))
        edit->setEnabled(!m_saving);
    m_cancel->setEnabled(!m_saving);
    m_save->setEnabled(!m_saving);
    m_progress->setRunning(m_saving);
    posShowError(m_error, m_failure);
}

// Escape and the window's close button also end up here, so a running save cannot lose its dialog
// through them.
void PosBarcodeDialog::reject()
{
    if (!m_saving)
        QDialog::reject();
}

QCoro::Task<void> PosBarcodeDialog::save()
{
    if (m_saving)
        co_return;
    const PosBarcodeCheck check = posCheckBarcode({m_fields.value("threshold")->text(), m_fields.value("suggested_quantity")->text(),
                                                   m_fields.value("prefixes")->text(), m_fields.value("quantity_digits")->text(),
                                                   m_fields.value("decimals")->text()});
    for (auto it = m_fieldErrors.cbegin(); it != m_fieldErrors.cend(); ++it)
        posShowError(it.value(), check.errors.contains(it.key()) ? std::optional<QString>(check.errors.value(it.key())) : std::nullopt);
    if (!check.errors.isEmpty()) {
        // firstKey() follows the map's key order, not the order on screen: with errors in
        // "threshold" and "decimals" the focus goes to "decimals".
        m_fields.value(check.errors.firstKey())->setFocus();
        co_return;
    }
    // The dialog may be destroyed while the action is awaited. Until self has been tested, the
    // code after the await uses only locals: onSave keeps the action alive and failure holds the
    // outcome.
    QPointer<PosBarcodeDialog> self(this);
    m_saving = true;
    m_failure.reset();
    redraw();
    const Save onSave = m_onSave;
    std::optional<QString> failure;
    try {
        const QJsonObject settings = check.settings;
        co_await onSave(settings);
    } catch (const std::exception& error) {
        failure = posFailureText(error);
    }
    if (!self)
        co_return;
    m_saving = false;
    if (!failure) {
        accept();
        co_return;
    }
    m_failure = failure;
    redraw();
    // The button is enabled again only by redraw(), and a disabled widget cannot take the focus.
    m_save->setFocus();
}

QCoro::Task<bool> showPosBarcodeSettings(QWidget* context, QString cashCode, QJsonObject settings, PosBarcodeDialog::Save save)
{
    auto* dialog = new PosBarcodeDialog(cashCode, settings, std::move(save));
    const int result = co_await zuvExecDialog(dialog, context);
    co_return result == QDialog::Accepted;
}

} // namespace zuv::pos
