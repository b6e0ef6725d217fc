#pragma once

// The goods window's three lists: their rows, their grids, their loading and the selection that
// follows from one list to the next.

#include "goods/robno_host.h"

#include <QObject>

namespace zuv {

class RobnoLists : public QObject
{
    Q_OBJECT
public:
    RobnoLists(RobnoHost& host, RobnoState& state, QObject* parent);

    // The rows the lists show, made afresh from the records.
    static ZuvTableRow kindRow(const RobVrstaNaloga& v);
    static ZuvTableRow orderRow(const RobNalog& n);
    static ZuvTableRow documentRow(const RobDokument& d);
    // The new-row values of a level.
    ZuvTableRow newRowTemplate(int level) const;

    void rebuildList(int level);
    // The panels' busy marks and titles.
    void updateTitles();

    QCoro::Task<void> loadVrste(std::optional<QString> keep = std::nullopt);
    QCoro::Task<void> loadNalozi(QString vnal, std::optional<QString> keep = std::nullopt,
                                 std::optional<RobDokument> keepDocument = std::nullopt);
    QCoro::Task<void> loadDokumenti(QString vnal, QString nalog, std::optional<RobDokument> keepDocument = std::nullopt,
                                    bool refreshCounters = false);
    QCoro::Task<void> refreshOrderCounters(QString vnal);
    void cancelLoads();
    void selectVrsta(int index);
    void selectNalog(int index);
    void selectDok(int index);
    void navigateMain(int level, int step);
    // The fiscal-sales document behind a document's "SEF" cell; a failure is told at the window's foot.
    void openFiscalSales(const QString& id);

private:
    int selectionAfterReload(int level, int count, int preferred) const;

    RobnoHost& m_host;
    RobnoState& m_s;
    std::optional<ZuvTableRow> m_documentDraft;
};

} // namespace zuv
