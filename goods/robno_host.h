#pragma once

// What the parts of the goods window (its lists, its operations) share: the records and flags the
// window shows, and what the window does for them.

#include "app/session/app_session.h"
#include "goods/rob_api.h"
#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>

#include <array>
#include <functional>
#include <optional>

class QKeyEvent;
class QTimer;
class QWidget;

namespace zuv {

struct RobnoServices;

class RobMainInlineTable;
class RobPanel;
class ZuvFocusNode;
class ZuvTableController;

// The window's records and flags. Everything runs on the UI thread.
struct RobnoState
{
    explicit RobnoState(AppSession s)
        : session(std::move(s))
        , api(session.displayWorkServerUrl())
    {
    }

    bool canWrite() const { return !session.firmReadOnly; }
    bool hasMainEditor() const { return editing[0] || editing[1] || editing[2]; }
    bool idle() const { return !inMainOperation && !busy && !hasMainEditor(); }
    bool loading() const { return loadingVrste || loadingNalozi || loadingDokumenti; }
    // A kind may go only while it has no orders, and its orders have been read to say so.
    bool canDeleteVrsta() const
    {
        const auto kind = selectedVnal();
        return !loadingVrste && !loadingNalozi && kind && kind->nalogCount == 0 && naloziVnal == kind->vnal && nalozi.isEmpty();
    }
    std::optional<RobVrstaNaloga> selectedVnal() const
    {
        if (vrstaIndex < 0 || vrstaIndex >= vrste.size())
            return std::nullopt;
        return vrste[vrstaIndex];
    }
    std::optional<RobNalog> selectedNal() const
    {
        if (nalogIndex < 0 || nalogIndex >= nalozi.size())
            return std::nullopt;
        return nalozi[nalogIndex];
    }
    std::optional<RobDokument> selectedDok() const
    {
        if (dokIndex < 0 || dokIndex >= dokumenti.size())
            return std::nullopt;
        return dokumenti[dokIndex];
    }

    AppSession session;
    RobApi api;

    QList<RobVrstaNaloga> vrste;
    QList<RobNalog> nalozi;
    QList<RobDokument> dokumenti;
    int vrstaIndex = -1;
    int nalogIndex = -1;
    int dokIndex = -1;
    bool loadingVrste = true;
    bool loadingNalozi = false;
    bool loadingDokumenti = false;
    std::optional<QString> naloziVnal;
    // Every load carries a generation; a reply whose generation is gone changes nothing.
    int vrsteLoad = 0;
    int naloziLoad = 0;
    int dokumentiLoad = 0;
    QTimer* vrstaTimer = nullptr;
    QTimer* nalogTimer = nullptr;
    QTimer* stockTimer = nullptr;
    std::array<ZuvTableController*, 3> controllers{};
    std::array<bool, 3> editing{false, false, false};
    bool busy = false;
    bool inMainOperation = false;
    QString error;

    std::array<ZuvFocusNode*, 3> focus{};
    std::array<RobMainInlineTable*, 3> lists{};
    std::array<RobPanel*, 3> panels{};
};

// The goods window as its parts see it; the window goes together with its parts.
class RobnoHost
{
public:
    virtual ~RobnoHost() = default;
    // The widget the parts' dialogs open over.
    virtual QWidget* hostWidget() = 0;
    // The three lists and the panels, drawn again from the state.
    virtual void redraw() = 0;
    // The panels only: their titles, busy marks and menus.
    virtual void updatePanels() = 0;
    // The services the window was given (none: an empty set).
    virtual const RobnoServices& services() const = 0;
    // False, logged and shown in the error strip when a service the window needs was not given.
    virtual bool given(bool present, const char* service) = 0;
    virtual void showNotice(const QString& text) = 0;
    virtual QCoro::Task<bool> confirm(QString title, QString text, QString cancelText = QStringLiteral("Odustani")) = 0;
    // Runs `action` as the window's one operation: the lists and keys wait until it ends.
    virtual QCoro::Task<void> mainOperation(std::function<QCoro::Task<void>()> action) = 0;
    virtual void openReports(const QString& kind) = 0;
    virtual QCoro::Task<void> loadVrste(std::optional<QString> keep = std::nullopt) = 0;
    virtual QCoro::Task<void> loadNalozi(QString vnal, std::optional<QString> keep = std::nullopt,
                                         std::optional<RobDokument> keepDocument = std::nullopt) = 0;
    virtual QCoro::Task<void> loadDokumenti(QString vnal, QString nalog, std::optional<RobDokument> keepDocument = std::nullopt,
                                            bool refreshOrderCounters = false) = 0;
    virtual QCoro::Task<void> refreshOrderCounters(QString vnal) = 0;
    // A key in the list of `level`: true when used, nothing when the list may use it itself.
    virtual std::optional<bool> mainKeys(int level, QKeyEvent* event) = 0;
    // The writes of the lists' grids and their own options.
    virtual QCoro::Task<void> saveMainInline(int level, ZuvTableRow stored, ZuvTableRow edited) = 0;
    virtual QCoro::Task<void> deleteMainInline(int level, ZuvTableRow row, bool returnErac = false) = 0;
    virtual QCoro::Task<void> returnAllDocuments() = 0;
    virtual QCoro::Task<void> addDocument() = 0;
    virtual QCoro::Task<void> openDocument() = 0;
};

} // namespace zuv
