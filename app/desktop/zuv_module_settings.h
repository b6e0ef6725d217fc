#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace zuv::server {
class ModuleUiClient;
}

namespace zuv {

// A legacy logical value as stored ("D", "1", "TRUE", ".T.", "T" and their false forms), written
// back in the stored form.
class ZuvLogicalSetting
{
public:
    ZuvLogicalSetting(QString stored, QString columnType)
        : m_stored(std::move(stored))
        , m_type(std::move(columnType))
    {}

    std::optional<bool> value() const;
    // Throws AppError("Nepoznata logička vrednost") when the stored text is no logical value.
    QString encode(bool wanted) const;

private:
    QString m_stored;
    QString m_type;
};

// One group of the firm's module settings ("global", "fields", "header", "switches") loaded from
// and saved to the work server (/rob/ui/settings). Supervisors edit, everyone else views.
class ZuvModuleSettings : public QWidget
{
    Q_OBJECT

public:
    ZuvModuleSettings(ZuvDesktopSession session, QString group, QString title, QWidget* parent = nullptr);
    ~ZuvModuleSettings() override;

    QCoro::Task<void> load();
    // Shows a group as the server replied it ("fields", "readonly", "nalog_types").
    void applyLoaded(const QJsonObject& reply);
    // True when the server kept the values.
    QCoro::Task<bool> save();

    bool busy() const { return m_busy; }
    // A save of the values is under way (a load is not).
    bool saving() const { return m_saving; }
    bool readonly() const { return m_readonly; }
    bool dirty() const;
    QString error() const { return m_error; }
    QStringList keys() const { return m_texts.keys(); }
    QString text(const QString& key) const;
    void setText(const QString& key, const QString& text);
    QWidget* field(const QString& key) const;
    int requestTimeoutMs = 20000;

signals:
    void stateChanged();

private:
    server::ModuleUiClient client() const;
    void rebuild();
    void addField(QGroupBox* box, QFormLayout* form, const QJsonObject& row, QLineEdit*& previous);

    ZuvDesktopSession m_session;
    QString m_group;
    QString m_title;
    std::shared_ptr<std::atomic_bool> m_abort;
    bool m_busy = true;
    bool m_saving = false;
    bool m_readonly = true;
    QString m_error;
    QJsonArray m_rows;
    QJsonArray m_kinds;
    QMap<QString, QString> m_texts;
    QMap<QString, QString> m_saved;
    QMap<QString, QPointer<QWidget>> m_fields;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_readonlyLabel = nullptr;
    QVBoxLayout* m_body = nullptr;
};

// The title of the section a setting belongs to in the "fields" and "switches" groups.
QString zuvSettingsSection(const QString& key);

// The settings of one group in a dialog of their own; completes when the dialog closes.
QCoro::Task<void> showZuvModuleSettings(QWidget* context, ZuvDesktopSession session, QString group, QString title);

// A button of one group's settings dialog that opens a screen of a module above this library
// ("Veze dokumenata" of the goods operations); the module registers it once at start-up.
struct ZuvSettingsDialogAction
{
    QString group;
    QString label;
    std::function<void(QWidget* context, const ZuvDesktopSession& session)> open;
};
void addZuvSettingsDialogAction(ZuvSettingsDialogAction action);

// Where the session's copy of the firm's global settings is cached (ZuvGlobalVariables).
QString zuvGlobalVariablesKey(const ZuvDesktopSession& session);

} // namespace zuv

namespace zuv {

struct ZuvUnifiedSettingsHooks
{
    // For the supervisor: "Podešavanja firme" and "Podesi ZUV.INI" of their own subsystems.
    std::function<void(QWidget* context)> firmSettings;
    std::function<void(QWidget* context)> iniEditor;
};

// Those two screens live above this library: the place that opens the combined settings is given
// them as a service (ZuvServices; the module selector gives its own, which a module's bar over it
// finds too). The hooks of `opener` are the nearest on its way up; none where no place gave them.
ZuvUnifiedSettingsHooks zuvUnifiedSettingsHooks(QWidget* opener);

// "Setup": the four settings groups under tabs (each loaded when first shown) and the operator's
// own switch; closing asks once whether to save what changed. A supervisor's button whose hook is
// missing says so when pressed. The "Ostalo" page's group "EMail" holds the operator's e-mail
// settings of the window's services (zuvEmailSettingsGroup).
QCoro::Task<void> showZuvUnifiedSettings(QWidget* context, ZuvDesktopSession session, ZuvUnifiedSettingsHooks hooks = {});

} // namespace zuv
