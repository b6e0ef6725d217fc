#pragma once

#include "app/session/app_session.h"
#include "pos/pos_repository.h"

#include <QDialog>
#include <QJsonObject>
#include <QMap>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zuv {
class ZuvBusyIndicator;
}

namespace zuv::pos {

// "Fiskalna komunikacija — kasa ...": the IN and OUT folders, the secure element's UID, the device
// time-out and the PIN of one register as the server keeps them; the PIN test, the device's
// parameters and the unblocking of a channel held for review. The supervisor ("00") changes the
// configuration; any writer may type a PIN for the check, test it and unblock the channel.
class PosFiscalSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    PosFiscalSettingsDialog(const AppSession& session, const PosRepository& repository, QJsonObject cashArguments, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool writable() const { return m_writable; }
    bool supervisor() const { return m_supervisor; }
    const std::optional<QJsonObject>& data() const { return m_data; }
    QLineEdit* field(const QString& key) const { return m_fields.value(key); }
    QCheckBox* check(const QString& key) const { return m_checks.value(key); }
    QToolButton* eyeButton() const { return m_eye; }
    QPushButton* button(const QString& name) const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* errorLine() const { return m_error; }
    QLabel* infoLine() const { return m_info; }
    QLabel* pinNote() const { return m_pinNote; }
    QWidget* blockSection() const { return m_block; }
    // The parameters dialog of the last "Parametri kase", while it is open.
    QDialog* parametersDialog() const { return m_parameters; }

    // "save", "pin/test", "parameters" or "unblock".
    QCoro::Task<void> run(QString operation);
    QCoro::Task<void> togglePin();

    void reject() override;
    QSize sizeHint() const override { return QSize(780, 680); }

private:
    QCoro::Task<void> load();
    QJsonObject values(bool withPin) const;
    void redraw();
    void showParameters(const QJsonObject& reply);

    PosRepository m_repository;
    AppSession m_session;
    QJsonObject m_cash;
    bool m_writable;
    bool m_supervisor;
    std::optional<QJsonObject> m_data;
    bool m_loading = true;
    bool m_busy = false;
    bool m_pinShown = false;
    std::optional<QString> m_revealedPin;
    std::optional<QString> m_errorText;
    std::optional<QString> m_infoText;

    QLabel* m_title = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_info = nullptr;
    QWidget* m_body = nullptr;
    QLabel* m_tin = nullptr;
    QLabel* m_pinNote = nullptr;
    QToolButton* m_eye = nullptr;
    QWidget* m_block = nullptr;
    QLabel* m_supervisorNote = nullptr;
    QMap<QString, QLineEdit*> m_fields;
    QMap<QString, QCheckBox*> m_checks;
    QMap<QString, QPushButton*> m_buttons;
    QDialog* m_parameters = nullptr;
};

// True after a save, false after "Otkaži"; none when closed otherwise.
QCoro::Task<std::optional<bool>> showPosFiscalSettings(QWidget* context, AppSession session, PosRepository repository,
                                                       QJsonObject cashArguments);

} // namespace zuv::pos
