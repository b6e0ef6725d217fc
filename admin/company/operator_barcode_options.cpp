/*
 * Reads and writes the two barcode permissions of one operator and shows them as check boxes. The
 * controller holds the current values beside the stored ones, and the widget keeps no state of its
 * own. Every change in the controller emits changed(), on which the widget redraws itself, while a
 * click on a box goes the other way through a setter. Neither constructor starts a load, so the
 * boxes stay disabled until load() has been called and has succeeded. The widget itself starts
 * only reloads; save() is left to the code that uses the controller.
 */
#include "admin/company/operator_barcode_options.h"

#include "app/session/login_http.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv::admin {

OperatorBarcodeController::OperatorBarcodeController(const AppSession& session, QString operId, QObject* parent)
    : QObject(parent)
    , m_client(session.workServerUrl, session.token, session.firmId(), session.displayPosGod())
    , m_operId(std::move(operId))
{}

// Fetches both flags and the revision, replacing any unsaved choice on success. On failure the
// values and the loaded flag stay as they were and only the error is set.
QCoro::Task<> OperatorBarcodeController::load()
{
    QPointer<OperatorBarcodeController> self(this);
    m_loading = true;
    m_error.clear();
    // Emitted before the request so that the widget shows its progress bar and turns the boxes
    // off.
    emit changed();
    QString failure;
    QJsonObject reply;
    try {
        QCoro::Task<QJsonObject> reading = m_client.call(QStringLiteral("operator/read"), {{"oper_id", m_operId}});
        reply = co_await reading;
        // save() has to send the revision back, so a reply where it is missing or is not text
        // counts as a failed load, even if the flags are there.
        if (!reply.value(QStringLiteral("revision")).isString())
            failure = QStringLiteral("Neispravan odgovor: nedostaje revizija barkod dozvola.");
    } catch (...) {
        failure = cleanErrorMessage(std::current_exception()).trimmed();
    }
    // The controller may be destroyed during the wait, and then no member may be touched.
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        m_revision = reply.value(QStringLiteral("revision")).toString();
        // Only JSON true is on: "1" or "true" as text reads as off.
        m_pos = m_storedPos = reply.value(QStringLiteral("barcode_pos")) == QJsonValue(true);
        m_rob = m_storedRob = reply.value(QStringLiteral("barcode_rob")) == QJsonValue(true);
        m_loaded = true;
    } else {
        m_error = failure;
    }
    m_loading = false;
    emit changed();
}

// Returns true when nothing is left to write, which includes the case where nothing was loaded.
// Switching a flag on and off again therefore sends no request.
QCoro::Task<bool> OperatorBarcodeController::save()
{
    QPointer<OperatorBarcodeController> self(this);
    if (!m_loaded || (m_pos == m_storedPos && m_rob == m_storedRob))
        co_return true;
    m_saving = true;
    m_error.clear();
    emit changed();
    QString failure;
    try {
        // Both flags are sent even if only one differs, together with the revision that load()
        // received.
        QCoro::Task<QJsonObject> writing =
            m_client.call(QStringLiteral("operator/save"), {{"oper_id", m_operId}, {"revision", m_revision},
                                                            {"changes", QJsonObject{{"barcode_pos", m_pos}, {"barcode_rob", m_rob}}}});
        co_await writing;
    } catch (...) {
        failure = cleanErrorMessage(std::current_exception()).trimmed();
    }
    // Returns false because the result can no longer be recorded, whatever the server has
    // answered.
    if (!self)
        co_return false;
    if (failure.isEmpty()) {
        // The sent values become the stored ones, so another save() without a new change does
        // nothing. After a failure they stay apart, and the next call tries again.
        m_storedPos = m_pos;
        m_storedRob = m_rob;
    } else {
        m_error = failure;
    }
    m_saving = false;
    emit changed();
    co_return failure.isEmpty();
}

// Changes only the current value; the stored one moves on a load or a successful save.
void OperatorBarcodeController::setPos(bool on)
{
    m_pos = on;
    emit changed();
}

void OperatorBarcodeController::setRob(bool on)
{
    m_rob = on;
    emit changed();
}

OperatorBarcodeOptions::OperatorBarcodeOptions(OperatorBarcodeController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("operatorBarcodeOptions"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(QStringLiteral("Unos artikala preko barkoda:"), this);
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    column->addWidget(heading);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    column->addWidget(m_progress);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("barcodeError"));
    m_error->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_error->setWordWrap(true);
    column->addWidget(m_error);
    m_reload = new QPushButton(QStringLiteral("Ponovo učitaj barkod dozvole"), this);
    m_reload->setObjectName(QStringLiteral("barcodeReload"));
    column->addWidget(m_reload);
    m_pos = new QCheckBox(QStringLiteral("Koristi barkod u KASI"), this);
    m_pos->setObjectName(QStringLiteral("barcodePos"));
    column->addWidget(m_pos);
    m_rob = new QCheckBox(QStringLiteral("Koristi barkod u Robnom"), this);
    m_rob->setObjectName(QStringLiteral("barcodeRob"));
    column->addWidget(m_rob);
    // redraw() sets the boxes from the controller, which also emits toggled. When a load turns the
    // flag on, the box follows with toggled(true), finds the controller already at true and stops,
    // so no loop arises.
    connect(m_pos, &QCheckBox::toggled, this, [this](bool on) {
        if (on != m_controller->pos())
            m_controller->setPos(on);
    });
    connect(m_rob, &QCheckBox::toggled, this, [this](bool on) {
        if (on != m_controller->rob())
            m_controller->setRob(on);
    });
    connect(m_reload, &QPushButton::clicked, this, [this] {
        QCoro::Task<> loading = m_controller->load();
        Q_UNUSED(loading);
    });
    connect(m_controller, &OperatorBarcodeController::changed, this, [this] { redraw(); });
    // Shows the state the controller already has, since it may have been loaded before this widget
    // was made.
    redraw();
}

// Safe to repeat, as it copies the state of the controller into the controls and changes nothing
// there.
void OperatorBarcodeOptions::redraw()
{
    const bool busy = m_controller->loading() || m_controller->saving();
    m_progress->setRunning(m_controller->loading());
    m_error->setText(m_controller->error());
    m_error->setVisible(!m_controller->error().isEmpty());
    // Offered after a failed save as well as a failed load; in both cases pressing it reads the
    // values from the server again.
    m_reload->setVisible(!m_controller->error().isEmpty());
    m_reload->setEnabled(!busy);
    const bool editable = m_controller->loaded() && !busy;
    m_pos->setEnabled(editable);
    m_rob->setEnabled(editable);
    m_pos->setChecked(m_controller->pos());
    m_rob->setChecked(m_controller->rob());
}

} // namespace zuv::admin
