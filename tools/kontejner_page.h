#pragma once

// "Zajednička dokumenta": the files a firm keeps on the central server for its people, before
// any firm is opened. The page chooses the firm, the order and a name search; the panel lists the
// firm's files and adds, opens, saves, renames and deletes them.

#include "app/server/api_client.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace zuv {

// A container file row as the server lists it; every value read as text.
struct KontejnerFile
{
    QString name;
    QString size;
    QString modified;
};

// "1023 B", "1.5 KB", "1.0 MB"; a size that is no number counts as 0.
QString kontejnerSizeText(const QString& size);
// The rows shown: those whose name holds the search (trimmed, any letter case), by name, or by
// date with the newest first and equal dates in name order.
QList<KontejnerFile> kontejnerVisibleRows(const QList<KontejnerFile>& rows, const QString& search, const QString& sortKey);
// The name split for a rename: the base and the extension kept ("a.b.txt" -> "a.b", ".txt";
// ".env" -> ".env", "").
std::pair<QString, QString> kontejnerNameParts(const QString& name);
// The local name of a downloaded file: every character but letters A-Z, digits, ".", "_", blank
// and "-" becomes "_".
QString kontejnerLocalName(const QString& name);
// Files whose kind is a document, a picture or a text open without a question; anything else
// (a program, a script, an unknown kind) only after the user agreed.
bool kontejnerIsDocumentType(const QString& name);
bool kontejnerIsTextFile(const QString& name);
bool kontejnerIsImageFile(const QString& name);
// The user-only folder of the local copies of one firm (temporary folder, ARVEN/Kontejner/<firm id
// cleaned>); made when missing, and removed with its files when the program ends.
QString kontejnerLocalFolder(const QString& firmId);

// What the documents panel uses of the desktop when its window's ZuvServices hold this (a test's):
// each member set takes the place of the system's file dialogs or of the opening with the default
// program; without it (or a member unset) the system's own.
struct KontejnerDocumentsDesktop
{
    std::function<QStringList(QWidget*)> pickFiles;
    std::function<QString(QWidget*, const QString& suggested)> saveLocation;
    std::function<bool(const QString& path, QString* message)> openWithSystem;
};

class KontejnerDocumentsPanel : public QWidget
{
    Q_OBJECT
public:
    KontejnerDocumentsPanel(server::ApiClient api, QString authorization, QWidget* parent = nullptr);
    // Downloads still running are stopped; their files are not left half written.
    ~KontejnerDocumentsPanel() override;

    // The page's choices; another firm reloads the list, sort and search only redraw it.
    void setFirm(const QString& firmId);
    void setView(const QString& sortKey, const QString& search);

    bool loading() const { return m_loading; }
    QString errorText() const { return m_error; }
    const QList<KontejnerFile>& rows() const { return m_rows; }
    QList<KontejnerFile> visibleRows() const;
    std::optional<QString> selectedName() const { return m_selected; }
    QListWidget* list() const { return m_list; }
    bool dragging() const { return m_dragging; }

    QCoro::Task<void> load();
    QCoro::Task<void> uploadFiles(QStringList paths);
    QCoro::Task<void> openDocument(QString name);
    QCoro::Task<void> download(QString name);
    QCoro::Task<void> rename(QString name);
    QCoro::Task<void> remove(QString name);
    void selectVisibleIndex(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void redraw();
    void redrawRows();
    void notice(const QString& text);
    int selectedVisibleIndex() const;
    void moveVisibleSelection(int step);
    bool handleKey(QKeyEvent* event);
    QCoro::Task<QString> downloadToTemporaryFile(QString name);
    QCoro::Task<void> showText(QString name, QString path);
    QCoro::Task<void> showImage(QString name, QString path);

    server::ApiClient m_api;
    QString m_authorization;
    QString m_firmId;
    QString m_sortKey = QStringLiteral("name");
    QString m_search;
    QList<KontejnerFile> m_rows;
    std::optional<QString> m_selected;
    bool m_loading = false;
    bool m_dragging = false;
    QString m_error;
    quint64 m_generation = 0;
    server::AbortFlag m_downloadAbort = std::make_shared<std::atomic_bool>(false);

    QLabel* m_header = nullptr;
    QToolButton* m_refresh = nullptr;
    QPushButton* m_add = nullptr;
    QStackedWidget* m_area = nullptr;
    QWidget* m_progress = nullptr; // the loading circle's page
    QLabel* m_message = nullptr;
    QListWidget* m_list = nullptr;
};

class KontejnerPage : public QWidget
{
    Q_OBJECT
public:
    KontejnerPage(QString centralUrl, QString authorization, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    QString sortKey() const { return m_sortKey; }
    QString search() const { return m_search; }
    KontejnerDocumentsPanel* panel() const { return m_panel; }
    QString selectedFirmId() const;

    QCoro::Task<void> loadFirms();
    void selectFirmId(const QString& firmId);
    QCoro::Task<void> searchByName();

private:
    void redraw();

    server::ApiClient m_api;
    QString m_authorization;
    QList<QJsonObject> m_firms;
    std::optional<QJsonObject> m_selected;
    bool m_loading = true;
    QString m_error;
    QString m_sortKey = QStringLiteral("name");
    QString m_search;

    QStackedWidget* m_content = nullptr;
    QWidget* m_progress = nullptr; // the loading circle's page
    QLabel* m_message = nullptr;
    QWidget* m_main = nullptr;
    QComboBox* m_firmChoice = nullptr;
    QLabel* m_firmLine = nullptr;
    QComboBox* m_sortChoice = nullptr;
    QToolButton* m_searchButton = nullptr;
    QStackedWidget* m_panelArea = nullptr;
    QLabel* m_noFirm = nullptr;
    KontejnerDocumentsPanel* m_panel = nullptr;
};

} // namespace zuv
