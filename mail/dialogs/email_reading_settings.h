#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QSet>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zuv {
class ZuvBusyIndicator;
}

namespace zuv::mail {

class EmailReadingStoreWorker;

// Where the intake's evidence lies for a session: <LOCALAPPDATA>/ZUVWEB.
QString emailReadingBaseDir();

// "Prijem — IMAP · sve dostupne firme": the mailbox of this workstation, its password in the
// credential store, the devices allowed to read, and the TEST.
QCoro::Task<void> showEmailReadingSettings(QWidget* context, ZuvDesktopSession session);

class EmailReadingSettingsForm : public QWidget
{
    Q_OBJECT
public:
    EmailReadingSettingsForm(ZuvDesktopSession session, QString baseDir);
    ~EmailReadingSettingsForm() override;

    void setActions(QPushButton* test, QPushButton* close, QPushButton* save);
    // The height the settings stand in (a part of the window); more content scrolls.
    void setPanelHeight(int height) { m_panelHeight = height; }
    bool isBusy() const { return m_busy; }
    // "Zatvori" and Esc close unless a request waits, but never wait for the keyring.
    bool mayClose() const { return !m_busy || m_keyringWait; }
    // Shown while the credential store is asked (the keyring may wait for the user).
    QLabel* keyringWaitLabel() const { return m_keyringLine; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* successLabel() const { return m_success; }
    QLineEdit* field(const QString& name) const;
    QList<QCheckBox*> deviceBoxes() const { return m_deviceBoxes; }

    // At least the panel's height: the pane that scrolls the settings asks for it.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void saved();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> save();
    QCoro::Task<void> test();
    QJsonObject typedConfig(int port) const;
    void refresh();
    void setKeyringWait(bool waiting);

    ZuvDesktopSession m_session;
    std::unique_ptr<EmailReadingStoreWorker> m_store;
    bool m_busy = true;
    bool m_enabled = false;
    bool m_keyringWait = false;
    int m_panelHeight = 0;
    QSet<QString> m_allowed;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_keyringLine = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_success = nullptr;
    QLabel* m_notAllowed = nullptr;
    QCheckBox* m_bank = nullptr;
    QCheckBox* m_fiscal = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_folder = nullptr;
    QVBoxLayout* m_devices = nullptr;
    QList<QCheckBox*> m_deviceBoxes;
    QPushButton* m_test = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace zuv::mail
