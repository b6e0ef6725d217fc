#pragma once

#include "app/session/app_session.h"
#include "goods/rob_api.h"
#include "ui/table/zuv_table_config.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zuv {

class ZuvFocusNode;
class ZuvTable;
class ZuvTableController;

// The row a typed code stands for among a look-up's rows: the code-list rules of the table first
// (the exact code, the typed code in the table's format, the only code it pads to), else the row
// whose code without blanks is the typed text without blanks.
std::optional<RobLookupRow> robResolveLookup(const AppSession& session, const QString& table, const QList<RobLookupRow>& rows,
                                             const QString& typed);

// What the document page gives its item grid at every rebuild; the grid saves nothing itself.
struct RobDocumentInlineSetup
{
    QStringList footerValues;
    QList<ZuvTableOption> options;
    RobDocumentDetail detail;
    RobDokument document;
    ZuvTableController* controller = nullptr;
    QPointer<ZuvFocusNode> focusNode;
    int selectedIndex = -1;
    bool editable = false;
    std::function<QCoro::Task<void>(ZuvTableRow stored, ZuvTableRow edited)> onSave;
    std::function<QCoro::Task<void>(ZuvTableRow stored, ZuvTableRow edited)> onSaveExtras;
    std::function<QCoro::Task<void>(ZuvTableRow row)> onDelete;
    std::function<void(int index)> onSelectIndex;
    std::function<void(const std::optional<ZuvTableRow>& row)> onSelectRow;
    std::function<std::optional<bool>(QKeyEvent* event)> onKey;
};

// The items of one goods document, edited in place: the server's columns, then the document
// kind's extra item fields; every cell checked as it is typed (the article by its code, the
// tariff, the tax rate, text lengths), numbers read exactly, F2 pickers for article and tariff.
class RobDocumentInlineTable : public QWidget
{
    Q_OBJECT
public:
    RobDocumentInlineTable(RobApi api, AppSession session, QWidget* parent = nullptr);

    void build(RobDocumentInlineSetup setup);
    ZuvTable* table() const { return m_table; }

    // The header's extra item fields (name to its description), empty when there are none.
    static QVariantMap extras(const RobDocumentDetail& detail);
    // The values a new item starts with.
    static ZuvTableRow defaults(const RobDocumentDetail& detail);
    // The input mode a tip field starts in, from the kind's item settings.
    static QString defaultTip(const QString& defUs, const QString& tipField);
    // A typed number: blanks dropped, "," the decimal mark (dots then group thousands); empty is 0.
    // Throws AppError "Neispravan broj." for anything else.
    static QVariant number(const QString& text);
    // Why a typed quantity cannot stand, or nothing: an empty cell is no quantity; where the kind's
    // item settings say the quantity is entered (first "D"), their second mark allows a zero ("D",
    // a negative still refused) or any quantity ("-"), else only a quantity above zero.
    static std::optional<QString> quantityRefusal(const QString& defUs, const QVariant& value);
    // A stored mark of an extra item field: true, the number 1, or a text the goods truth rule
    // reads as true ("1", "D", "T", "Y" in either case, the character with code 1).
    static bool storedTruth(const QVariant& value);

    // The check of one cell: an error text, or nothing when accepted.
    QCoro::Task<std::optional<QString>> validate(ZuvTableRow& row, QString key, QVariant value);

private:
    ZuvTableConfig config() const;
    QCoro::Task<ZuvLookupAnswer> lookup(QWidget* anchor, QString key, QString text);

    RobApi m_api;
    AppSession m_session;
    RobDocumentInlineSetup m_setup;
    ZuvTable* m_table = nullptr;
};

} // namespace zuv
