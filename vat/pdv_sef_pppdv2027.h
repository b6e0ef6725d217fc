#pragma once

// The data of the 2027 return XML: the firm's submitter ("pdv-submitter", one page, saved as the
// firm's standing data) or one return ("pdv-xml2027", twelve fields a page, as many pages as the
// fields need); the server checks the entries and names the wrong fields; a valid return's XML is
// saved where the operator chooses and archived in the period's folder.

#include "app/session/app_session.h"
#include "platform/zuv_ordered_json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zuv {

class PdvApi;

// Pages of a return's editor: (editable fields + 11) / 12, at least 1.
int pdvPppdvPages(int editableFields);
// The server's file name as a bare ".xml" name; separators, "..", drive and absolute names are
// refused ("Server je predložio neispravan naziv XML datoteke.").
QString pdvBareXmlName(const QString& name);
// The folder for return XML files: <export root>/XML_PDV/<year>/<firm>, created.
QString pdvXmlFolder(const AppSession& session);

QCoro::Task<void> showPdvPppdv2027(QWidget* context, std::shared_ptr<PdvApi> api, std::optional<QString> id, ZuvJsonMap period,
                                   AppSession session, bool submitted);

// Tests answer the choosers: the save location for a suggested path, the attachment to open.
void pdvSetPppdvChoosers(std::function<QString(const QString& suggested)> save, std::function<QString()> open);

} // namespace zuv
