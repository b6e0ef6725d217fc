#pragma once

#include "app/session/app_session.h"
#include "zeva/zeva_editor_items.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QEvent;
class QLineEdit;
class QPoint;
class QScrollArea;
class QTableWidget;
class QToolButton;
class QWidget;

namespace zuv {

class SefUnitField;

// The editor's "Roba" tab: the items beside their menu, number and article choice, the quantity
// between its steps, the excise rules, the firm's extra columns and the article from the code list.
class ZevaEditorGoodsTab : public QObject
{
public:
    // What the tab asks of the editor: an article of the code list, a message, a question.
    struct Services
    {
        std::function<QCoro::Task<std::optional<QVariantMap>>()> pickRoba;
        std::function<QCoro::Task<void>(QString text)> message;
        std::function<QCoro::Task<bool>(QString title, QString text, bool outsideCloses)> confirm;
        // Runs a change the tab makes by itself (the firm's extra columns read at opening), so the
        // editor can tell it from what the user typed.
        std::function<void(const std::function<void()>& change)> automatic;
    };
    // editor: the widget the items' menu and pickers open over, whose focus chain Tab leaves by.
    ZevaEditorGoodsTab(const AppSession& session, Services services, QWidget* editor);
    QWidget* build();

    QTableWidget* table() const { return m_goods; }
    // The columns before the item values, row by row beside the goods table: the item menu
    // ("Akcija"), the row number ("Rbr") and the article choice ("Izbor").
    QTableWidget* lead() const { return m_goodsLead; }
    static constexpr int kAkcijaColumn = 0;
    static constexpr int kRbrColumn = 1;
    static constexpr int kIzborColumn = 2;
    // The area that scrolls both tables sideways as one, under its one bar.
    QScrollArea* sideways() const { return m_goodsSideways; }
    QLabel* countLabel() const { return m_goodsCount.data(); }
    bool goodsBlank() const;
    void addGoodsRow(const QString& sifra = {}, const QString& naziv = {}, const QString& jm = {}, const QString& kolicina = {});
    // A row's values from an item of the initial data or a draft (extra values by column name).
    void setGoodsRow(int row, const QVariantMap& item);
    // An article of the goods code list into an item (target row) or a new one (none): code, name,
    // unit in the unit list's form; a blank or zero quantity becomes 1.
    QCoro::Task<void> chooseRoba(std::optional<int> target);
    // F2 on an item's unit: the units an e-dispatch note can carry, the chosen one in the list's form.
    QCoro::Task<void> chooseJm(int row);
    void fillRoba(std::optional<int> target, const QVariantMap& article);
    static QString normalizeJm(const QString& text);
    // The goods columns: the nine item values (the buyer code shown only when the firm asks for
    // it), then the firm's extra columns.
    static const QStringList& goodsKeys();
    int goodsColumn(const QString& keyOrExtraName) const;
    QString goodsText(int row, const QString& keyOrExtraName) const;
    void setGoodsText(int row, const QString& keyOrExtraName, const QString& text);
    // One item as the payload sends it (all texts trimmed, extra_props as JSON text).
    QJsonObject goodsRowJson(int row) const;
    const ZevaItemExtraSettings& itemExtraSettings() const { return m_extra; }
    // The firm's extra item settings: the columns follow, values of the same name stay.
    void applyItemExtraSettings(const ZevaItemExtraSettings& settings);
    bool itemExtraSettingsLoaded() const { return m_extraLoaded; }
    QCoro::Task<void> loadItemExtraSettings();
    // The units, excise categories, packaging types and brand-code rule of this opening.
    const ZevaGoodsOptions& goodsOptions() const { return m_goodsOptions; }
    // "Umetni stavku": a new empty item before this row; "Obriši stavku": this row's item, at once.
    void insertGoodsRow(int row);
    void removeGoodsRow(int row);
    QToolButton* goodsMenuButton(int row) const;
    QToolButton* goodsChooseButton(int row) const;
    // The quantity cell: "−", the field, "+".
    QLineEdit* kolicinaField(int row) const;
    // The row's unit field in the "jm *" cell.
    SefUnitField* unitField(int row) const;
    QToolButton* kolicinaButton(int row, int delta) const;
    // "+" and "−": one more or less; at 0 or below the item goes after the deletion question.
    QCoro::Task<void> changeKolicina(int row, int delta);
    // Enter in the quantity field: a quantity of exactly 0 asks whether the item goes.
    QCoro::Task<void> checkKolicinaZero(int row);
    // The quantity as a number ("," read as "."; empty or unreadable is 0) and written back.
    static double kolicinaValue(const QString& text);
    static QString formatKolicina(double value);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void onCategoryChanged(int row);
    // The menu, choice and quantity cells of new rows, the row numbers and the item count.
    void decorateGoodsRows(int first, int last);
    void renumberGoods();
    void fitGoodsWidth();
    // The cell brought into the sideways view, as the keyboard reaches it.
    void showGoodsCell(int row, int column);
    int goodsRowOf(const QTableWidget* table, const QWidget* cell, int column) const;
    void syncKolicinaField(int row);
    void syncUnitField(int row);
    QCoro::Task<bool> confirmDeleteRobaRow(int row);
    void showGoodsMenu(int row, const QPoint& globalPos);
    // The field that stands in the quantity or the unit cell, else none.
    QLineEdit* goodsCellField(int row, int column) const;
    void tabInGoods(int row, int column, bool forward, bool edit);
    void leaveGoods(bool forward);

    AppSession m_session;
    Services m_services;
    QWidget* m_editor;
    QTableWidget* m_goods = nullptr;
    QTableWidget* m_goodsLead = nullptr;
    QScrollArea* m_goodsSideways = nullptr;
    QPointer<QLabel> m_goodsCount; // gone before the table while the editor closes
    QObject* m_goodsTabOut = nullptr;
    ZevaItemExtraSettings m_extra;
    ZevaGoodsOptions m_goodsOptions = zevaLoadGoodsOptions();
    bool m_extraLoaded = false;
};

} // namespace zuv
