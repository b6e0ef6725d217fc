#pragma once

// "PDV parametri — PDV.INI": the firm's VAT parameter file as the server's "config" action gives
// it (the firm's version, else the user's, else the shared file), its parameters one per line and
// the file a save would write. A save goes to the firm's or the user's version, never over the
// shared file; a delete removes one of them; both carry the revision the user was shown, so a file
// changed meanwhile is refused by the server. Completes with true when a save or delete succeeded.
//
//   const bool changed = co_await showPdvConfigDialog(this, desktopSession, api);

#include "platform/zuv_ordered_json.h"
#include "ui/desktop/zuv_desktop_session.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;

namespace zuv {
class ZuvBusyIndicator;

class PdvApi;

// A parameter's text as the dialog shows it: a "code" value loses its quotes (doubled quotes inside
// become single); any other kind unchanged.
QString pdvConfigDisplay(const QString& kind, const QString& value);
// The file a save writes: the shown file's lines with line i replaced by parameter i (a "code"
// between single quotes, empty when empty), missing lines added, the file's own line ends kept.
QString pdvConfigPreview(const QString& text, const QList<std::pair<QString, QString>>& kindsAndTexts);
// "FIRMA", "USER", "APL — osnovni fajl", else the scope itself.
QString pdvConfigScopeLabel(const QString& scope);

class PdvConfigForm : public QWidget
{
    Q_OBJECT
public:
    PdvConfigForm(std::shared_ptr<PdvApi> api, QWidget* parent = nullptr);
    ~PdvConfigForm() override;

    bool busy() const { return m_busy; }
    bool dirty() const { return m_dirty; }
    bool changed() const { return m_changed; }
    bool loaded() const { return m_config.has_value(); }
    QString message() const { return m_message; }
    QString preview() const;
    bool writable() const;
    QWidget* parameter(int index) const;
    QPushButton* reloadButton() const { return m_reload; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* deleteButton(const QString& scope) const;
    QPushButton* closeButton() const { return m_closeButton; }
    QLabel* sourceLine() const { return m_source; }
    QTabWidget* tabs() const { return m_tabs; }
    QPlainTextEdit* fileView() const { return m_file; }

    QCoro::Task<void> load();
    QCoro::Task<void> save();
    QCoro::Task<void> remove(QString scope);
    QCoro::Task<void> close();
    // Whether the dialog may go: asks when edits would be lost.
    QCoro::Task<bool> mayClose();

signals:
    void closeRequested(bool changed);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void accept(const ZuvJsonMap& reply);
    void refresh();
    QCoro::Task<bool> confirm(QString text);
    QCoro::Task<std::optional<QString>> chooseScope();
    QCoro::Task<void> write(ZuvJsonMap body);

    std::shared_ptr<PdvApi> m_api;
    std::optional<ZuvJsonMap> m_config;
    QList<std::pair<QString, QString>> m_kinds; // kind and label of every parameter
    QList<QWidget*> m_controls;
    QList<QString> m_texts;
    bool m_busy = false;
    bool m_dirty = false;
    bool m_changed = false;
    bool m_closing = false;
    bool m_fieldFocused = false;
    QString m_message;

    QPushButton* m_closeButton = nullptr;
    QLabel* m_source = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_messageLine = nullptr;
    QStackedWidget* m_body = nullptr;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_parameters = nullptr;
    QVBoxLayout* m_parameterRows = nullptr;
    QPlainTextEdit* m_file = nullptr;
    QPushButton* m_reload = nullptr;
    QPushButton* m_deleteFirm = nullptr;
    QPushButton* m_deleteUser = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_closeAction = nullptr;
};

QCoro::Task<bool> showPdvConfigDialog(QWidget* context, ZuvDesktopSession session, std::shared_ptr<PdvApi> api);

} // namespace zuv
