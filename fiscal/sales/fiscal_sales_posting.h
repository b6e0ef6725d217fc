#pragma once

#include "fiscal/sales/fiscal_sales_plan.h"
#include "platform/zuv_ordered_json.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <memory>

namespace zuv {

class RobKontiranjeEngine;

// The article the posting dialog chose for a document line, with its packing factor.
struct FiscalLineChoice
{
    QString sifra;
    QString factor; // decimal text; empty counts as 1
};

// The goods items of a fiscal-sales document with the legacy item fields the goods calculation
// reads (RBR, SIFRA, KOLICINA, POREZ, CENA, TIP_CEN, CENA2, TIP_CEN2) and where each came from.
// `choices` is keyed by line number ("1", "2" ...); `dependency` is the server's answer for the
// document (its `definition` row and the warehouse `prices`). Throws FiscalSalesFormatError.
QList<ZuvJsonMap> fiscalSalesPostingItems(const FiscalSalesDocument& document, const QHash<QString, FiscalLineChoice>& choices,
                                          const QJsonObject& dependency);

struct FiscalDocumentLine;

// The article a document line most likely is, from the goods list (`S_ROBA`) and the article links
// (`S_ROBA_PP`) of `codeLists` (rows with upper-case keys): by EAN first where the options ask,
// then by code or name, through the warehouse's links where the options use them. An empty code
// when no single article is found; the factor is a link's packing, else "1". Never fails.
FiscalLineChoice fiscalSalesRecognizeGoods(const FiscalSalesDocument& document, const FiscalDocumentLine& line,
                                           const QJsonObject& codeLists);

// Whether the warehouse document definition keeps an own price list (switch 21 of its TEL).
bool fiscalSalesOwnPriceList(const QJsonObject& definition);

// A goods calculation engine over the code lists for an unofficial run, with the server's
// document definition in place of the warehouse's own S_MAG_D row (changed in `codeLists`).
std::unique_ptr<RobKontiranjeEngine> fiscalSalesPostingEngine(QJsonObject& codeLists, const FiscalSalesDocument& document,
                                                              const QJsonObject& dependency);

} // namespace zuv
