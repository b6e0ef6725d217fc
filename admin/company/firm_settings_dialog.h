#pragma once

// "Osnovna podešavanja firme": the main operator keeps the open firm's settings on the central
// server. "Podaci o firmi" and "SEF" edit one firm row (master data, the state service keys, demo
// switches, article linking), "Ostalo" opens the goods document links, "Dozvole operaterima" lists
// the user's operators linked to the firm and links, edits and removes them.

#include "app/server/api_client.h"
#include "app/session/app_session.h"

#include <QFrame>
#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <optional>

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

namespace zuv {
class ZuvDialogSurface;
}

namespace zuv::admin {

class FirmBasicDataForm;

class FirmSettingsDialog : public QFrame
{
    Q_OBJECT
public:
    FirmSettingsDialog(AppSession session, ZuvDialogSurface* surface, QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> save();
    // Esc: closes, after asking when typed changes would be dropped.
    QCoro::Task<> leave();
    QCoro::Task<> reloadLinks();
    QCoro::Task<> editLink(QString operId);
    QCoro::Task<> deleteLink(QString operId);
    QCoro::Task<> addOneOperator();
    QCoro::Task<> addAllOperators();
    // "Izveštaj": the rights of the linked operators as a PDF, from what the dialog holds now.
    QCoro::Task<> previewReport();
    // "Prenos eRačuna iz ZUV-a na WEB": the legacy transfer, then the dialog reads everything again.
    QCoro::Task<> openZuvImport();

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }
    QString ownerApl() const { return m_ownerApl; }
    const QList<QJsonObject>& links() const { return m_links; }
    QTabWidget* tabs() const { return m_tabs; }
    QTableWidget* linksTable() const { return m_table; }
    int selectedLink() const { return m_dozIndex; }
    QString notice() const;
    FirmBasicDataForm* form() const { return m_form; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void fillLinks();
    // While the question of leaving is asked, a second Esc asks nothing more.
    bool m_leaving = false;
    QJsonObject operById(const QString& operId) const;
    QList<QJsonObject> freeOperators() const;
    QString firmLabel() const;
    // The table's selection: an index into the rows (a reload or a delete leaves it), moved by keys.
    void selectLink(int index);
    void moveLink(int delta);
    bool handleTableKey(QKeyEvent* event);
    void showNotice(const QString& text);
    // One write of the permissions tab: busy while it runs, then the reload when it succeeded,
    // else its failure in the error line.
    QCoro::Task<> writeOne(QFuture<QJsonObject> call);

    AppSession m_session;
    server::ApiClient m_api;
    QPointer<ZuvDialogSurface> m_surface;
    FirmBasicDataForm* m_form = nullptr;
    QJsonObject m_firm;
    QList<QJsonObject> m_opers;
    QList<QJsonObject> m_links;
    QString m_ownerApl = QStringLiteral("RFKZrfeox");
    bool m_loading = true;
    bool m_saving = false;
    bool m_firmLoaded = false;
    QString m_error;

    QStackedWidget* m_pages = nullptr;
    QTabWidget* m_tabs = nullptr;
    QList<QLabel*> m_errorLabels;
    QLabel* m_heading = nullptr;
    QLabel* m_noLinks = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_documentLinks = nullptr;
    QPushButton* m_report = nullptr;
    QPushButton* m_zuvImport = nullptr;
    QFrame* m_zuvImportLine = nullptr;
    std::optional<QJsonObject> m_importStatus;
    QPushButton* m_addAll = nullptr;
    QPushButton* m_addOne = nullptr;
    QLabel* m_notice = nullptr;
    int m_dozIndex = -1;
    bool m_filling = false;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

// Opens the dialog for the session's firm (a press beside it does not close it); true after a save.
QCoro::Task<bool> showFirmSettingsDialog(QWidget* context, AppSession session);

} // namespace zuv::admin
