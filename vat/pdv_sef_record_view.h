#pragma once

// The SEF record screens' shared views: any JSON a record or a send's answer brought, shown as its
// paths and values ("pdv-sef-record") with a PDF of the same list, and the grid the record
// screens show their rows in.

#include "platform/zuv_ordered_json.h"
#include "ui/desktop/zuv_desktop_session.h"

#include <QSizeF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace zuv {

class PdvApi;

// One VAT request on a worker, awaited on the caller's thread; its failure rethrown.
QCoro::Task<ZuvJsonMap> pdvRequest(std::shared_ptr<PdvApi> api, QString action, ZuvJsonMap body);

class ZuvTable;
struct ZuvTableParams;

struct PdvGridColumn
{
    QString key;
    QString title;
    int width = 120;
    bool right = false;
    std::function<QString(const ZuvJsonValue&)> display; // a non-null cell's text; none: its plain text
};

// A cell's text as the grid and its PDF show it: "" for a missing or null value.
QString pdvGridCell(const PdvGridColumn& column, const ZuvJsonMap& row);
// (Re)builds a grid over the rows' shown texts, read-only: nothing is added, edited, inserted or
// deleted; `params` brings the owner's selection and callbacks.
void pdvFillTable(ZuvTable* grid, const std::vector<PdvGridColumn>& columns, const QList<ZuvJsonMap>& rows,
                  ZuvTableParams params);
// A read-only ZuvTable of the rows' shown texts, the first row selected.
ZuvTable* pdvReadOnlyTable(QWidget* parent, const QString& name, const std::vector<PdvGridColumn>& columns, const QList<ZuvJsonMap>& rows);
// The rows as a table PDF (the VAT tables' DejaVu Sans layout).
QByteArray pdvGridPdf(const QString& title, const std::vector<PdvGridColumn>& columns, const QList<ZuvJsonMap>& rows);

// A record screen's dialog: the frame with the content `content` makes (given its close action);
// ends when the dialog closes. outsideCloses: a click beside it closes it.
QCoro::Task<void> pdvShowSefDialog(QWidget* context, ZuvDesktopSession session, QString geometryId, QSizeF initialSize, bool outsideCloses,
                                   std::function<QWidget*(QWidget* parent, std::function<void()> close)> content);
// The PDF in the viewer, awaited until the viewer closes.
QCoro::Task<void> pdvShowSefPdf(QWidget* context, ZuvDesktopSession session, QByteArray pdf, QString fileName, QString title);

// "Polje" / "Vrednost" of a record; "PDF" files it as PDV_SEF_pregled.pdf. Ends when closed.
QCoro::Task<void> showPdvRecord(QWidget* context, ZuvDesktopSession session, QString title, ZuvJsonValue document);

} // namespace zuv
