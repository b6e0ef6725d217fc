#pragma once

// The local archive of open-item statement PDFs: where they go and how they are named
// (IosArchiveSettings), names safe on every file system, and a writer that never replaces a file:
// the bytes go to a temporary file in the target folder, flushed, and then take the first free
// name by a hard link ("IOS.pdf", "IOS (1).pdf", ...); without links a created empty file under
// an exclusive lock. The dialog forms one PDF per partner off the UI thread, previews files of
// the archive only, and sends one e-mail per partner through the shared e-mail service.

#include "app/session/app_session.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zuv {

class ZuvTable;
class ZuvBusyIndicator;

struct IosArchiveSettings
{
    QString directory;
    QString base = QStringLiteral("IOS");
    bool expanded = true;
    bool date = true;
    bool pib = true;
    bool email = false;
    bool partnerName = false;
    bool nameFirst = false;
    bool partnerCode = false;
    bool firmFolder = false;
    bool yearFolder = true;
    bool dateFolder = true;

    // Missing members take their defaults; a switch that is no truth value makes the whole record
    // the defaults (`ok` false), so stored settings a user cannot mend never keep the dialog shut.
    static IosArchiveSettings fromJson(const QJsonObject& json, bool* ok = nullptr);
    // The stored text read: not JSON, or a bad switch, gives the defaults.
    static IosArchiveSettings fromText(const QString& text);
    QJsonObject toJson() const;
    // The nine switches by JSON key, in the order of the dialog.
    QList<std::pair<QString, bool>> switches() const;
    void setSwitch(const QString& key, bool on);
    QString folder(const QString& firmName, const QString& year, const QString& issueDate) const;
    QString filename(const QJsonObject& info, const QString& code, const QString& issueDate) const;
};

// The labels of the switches, by key, in order.
const QList<std::pair<QString, QString>>& iosArchiveSwitchLabels();
// "IOS" in the user's Documents folder.
QString iosDefaultDirectory();
QString iosFilePart(const QString& text);
bool iosHasEmail(const QJsonValue& value);
// The Base64url key of a statement: [konto, datum_od, datum_do, form, issue date] as compact JSON.
QString iosStatementKey(const QJsonObject& reply, const QString& form, const QString& issueDate);
QString iosSettingsKey(const QString& operId);
QString iosLegacySettingsKey(const QString& firmId, const QString& operId);
QString iosFilesKey(const AppSession& session, const QString& statementKey);

// Writes the bytes under `name` in `folder` (made when missing), or under the first free "(n)"
// variant; never over an existing file. AppError with the file system's words, or
// "Nema slobodnog naziva IOS fajla." when 10,000 names are taken. Returns the path written.
QString writeIosArchive(const QString& folder, const QString& name, const QByteArray& bytes);
// The last name tried before giving up (for tests of the exhausted case).
inline constexpr int kIosArchiveNames = 10000;

// Whether `path` lies inside `root` (both made absolute and clean, links resolved where they exist).
bool iosInsideFolder(const QString& root, const QString& path);

using IosPdfBuilder = std::function<QByteArray(const QString& form, const QString& code, const std::function<void()>& checkpoint)>;

class FinIosArchiveDialog : public QDialog
{
    Q_OBJECT
public:
    FinIosArchiveDialog(AppSession session, QJsonObject reply, QStringList partners, QString form, QString issueDate, IosPdfBuilder buildPdf,
                        QWidget* parent = nullptr);
    ~FinIosArchiveDialog() override;

    const IosArchiveSettings& settings() const { return m_settings; }
    QString form() const { return m_form; }
    bool busy() const { return m_busy; }
    bool loaded() const { return m_loaded; }
    QString statusLine() const;
    QString status(const QString& code) const;
    QString file(const QString& code) const { return m_files.value(code); }
    const QMap<QString, QString>& files() const { return m_files; }
    QStringList selected() const;
    bool isSelected(const QString& code) const { return m_selected.contains(code); }
    QString cell(int row, const QString& key) const;
    ZuvTable* table() const { return m_table; }
    QCheckBox* markAllBox() const { return m_markAll; }
    QWidget* markAllHeading() const { return m_markHeading; }
    QLineEdit* folderField() const { return m_folder; }
    QLineEdit* baseField() const { return m_base; }
    QComboBox* formBox() const { return m_formBox; }
    QPushButton* generateButton() const { return m_generate; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* previewButton() const { return m_preview; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* markEmailButton() const { return m_markEmail; }
    QCheckBox* switchBox(const QString& key) const;

    void toggle(const QString& code);
    void markWithEmail();
    void setForm(const QString& form);
    QCoro::Task<void> generate();
    QCoro::Task<void> preview(QString code);
    QCoro::Task<void> send();
    // The e-mail form of one partner, for tests; nothing when cancelled.
    using EmailForm = std::function<QCoro::Task<std::optional<QJsonObject>>(QString name, QString to, QString subject, QString body, QString pdf)>;
    void setEmailForm(EmailForm form) { m_emailForm = std::move(form); }
    // The last preview's file, for tests.
    QString previewedFile() const { return m_previewed; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void restore();
    void restoreFiles();
    bool remember();
    void persist();
    void saveFiles();
    QJsonObject info(const QString& code) const;
    void refresh();
    void fillTable();
    void markAll();
    void setStatusLine(const QString& text);
    QCoro::Task<std::optional<QJsonObject>> askEmail(QString name, QString to, QString subject, QString body, QString pdf);

    AppSession m_session;
    QJsonObject m_reply;
    QStringList m_partners;
    QString m_form;
    QString m_issueDate;
    IosPdfBuilder m_buildPdf;
    IosArchiveSettings m_settings;
    QMap<QString, QString> m_files;
    QStringList m_fileOrder;
    QMap<QString, QString> m_status;
    QSet<QString> m_selected;
    bool m_busy = false;
    bool m_loaded = false;
    QString m_previewed;
    EmailForm m_emailForm;
    QLabel* m_statusLine = nullptr;
    QLabel* m_formLine = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QWidget* m_panel = nullptr;
    QPushButton* m_expand = nullptr;
    QComboBox* m_formBox = nullptr;
    QLineEdit* m_folder = nullptr;
    QLineEdit* m_base = nullptr;
    QList<std::pair<QString, QCheckBox*>> m_switches;
    QPushButton* m_markEmail = nullptr;
    QPushButton* m_saveSettings = nullptr;
    ZuvTable* m_table = nullptr;
    QWidget* m_markHeading = nullptr;
    QCheckBox* m_markAll = nullptr;
    int m_current = 0;
    QPushButton* m_close = nullptr;
    QPushButton* m_generate = nullptr;
    QPushButton* m_openFolder = nullptr;
    QPushButton* m_preview = nullptr;
    QPushButton* m_send = nullptr;
    std::shared_ptr<bool> m_alive;
};

} // namespace zuv
