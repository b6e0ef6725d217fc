#pragma once

// "Prenos podataka iz ZUV-a na WEB": the open firm's legacy e-invoice and e-dispatch registers and
// their XML files moved to the central server as a job: the chosen files uploaded one by one, the
// job started and followed, the local replicas of the transferred modules emptied, a summary.

#include "app/server/api_client.h"
#include "app/session/app_session.h"

#include <QFrame>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zuv {
class ZuvDialogSurface;
}

namespace zuv::admin {

// The e-dispatch folder beside the e-invoices' Inbox: three folders up and "eOtprem"; empty when
// a root is reached first.
QString zuvImportSuggestedZevaFolder(const QString& eracFolder);
// The reduced e-invoice documents and day files directly in the folder, sorted by path.
QStringList zuvImportEracFiles(const QString& folder);
// The .xml files of the SEF and SEFD folders anywhere below the folder, sorted by path.
QStringList zuvImportZevaFiles(const QString& folder);
// The file's path inside the base folder with "/" between its parts (letter case aside), else its name.
QString zuvImportRelativePath(const QString& base, const QString& file);

// How the dialog asks for a folder when its window's ZuvServices hold one (a test's): the chosen
// folder, or empty when none was chosen. Without it the platform's folder dialog asks.
struct ZuvImportFolderChooser
{
    std::function<QString(QWidget* parent, const QString& title, const QString& start)> choose;
};

class ZuvImportDialog : public QFrame
{
    Q_OBJECT
public:
    ZuvImportDialog(AppSession session, QJsonObject status, QString suggestedEracFolder, ZuvDialogSurface* surface,
                    QWidget* parent = nullptr);

    QCoro::Task<> run();
    void stop();
    bool running() const { return m_running; }
    QString statusText() const { return m_status; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void setStatus(const QString& text, std::optional<double> progress);
    void pickFolder(bool erac);
    // Empties the local replicas of what the job transferred; on failure only this is tried again.
    QCoro::Task<bool> clearReplicas();
    QCoro::Task<> message(QString title, QString text);

    AppSession m_session;
    server::ApiClient m_api;
    QJsonObject m_statusReply;
    QPointer<ZuvDialogSurface> m_surface;
    bool m_erac = false;
    bool m_zeva = false;
    bool m_running = false;
    bool m_stop = false;
    QString m_status;
    std::optional<double> m_progress;
    // After a finished job whose local clearing failed: what is still to clear and the summary.
    std::optional<std::pair<bool, bool>> m_pendingClear;
    QStringList m_summary;

    QCheckBox* m_eracCheck = nullptr;
    QCheckBox* m_zevaCheck = nullptr;
    QCheckBox* m_eracXml = nullptr;
    QCheckBox* m_zevaXml = nullptr;
    QLineEdit* m_eracFolder = nullptr;
    QLineEdit* m_zevaFolder = nullptr;
    QPushButton* m_eracPick = nullptr;
    QPushButton* m_zevaPick = nullptr;
    QLabel* m_statusLabel = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_close = nullptr;
};

// Opens the dialog over the settings dialog (a press beside it does not close it) and waits for it.
QCoro::Task<> showZuvImportDialog(QWidget* context, AppSession session, QJsonObject status, QString suggestedEracFolder);

} // namespace zuv::admin
