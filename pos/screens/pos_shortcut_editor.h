#pragma once

#include "app/session/app_session.h"
#include "pos/pos_picture_cache.h"
#include "pos/pos_repository.h"
#include "pos/pos_shortcuts.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QTimer>

#include <functional>
#include <optional>

class QComboBox;
class QGridLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace zuv {
class ZuvBusyIndicator;
class ZuvTable;
class ZuvTableController;
} // namespace zuv

namespace zuv::pos {

class PosArticleCard;
class PosCardDragLook;

// The picture folder of the session's firm beside the local legacy program folder; none when
// the workstation has no such folder (pictures are then fetched every time and never stored).
std::optional<QString> posSessionPictureFolder(const AppSession& session);

// Asks whether the prepared picture goes into the code list ("SLIKA1 artikla", the picture fitted
// into 320 x 320); true on "Sačuvaj sliku u šifarniku".
QCoro::Task<bool> posConfirmPicture(QWidget* parent, QByteArray picture);

// The ordered articles of one shortcut group as pages of cards, as the cashier will see them.
// Articles are added from the goods list, replaced, removed, given a new picture, and moved by
// dragging (held at the grid's left or right edge, the pages turn every 700 ms) or with the
// keyboard ("Pomeri"). "Sačuvaj" gives the codes in their new order; nothing of the group is sent.
class PosGroupArticlesDialog : public QDialog
{
    Q_OBJECT

public:
    // A picker of one article code from the goods list; none when closed without a choice.
    using Pick = std::function<QCoro::Task<std::optional<QString>>(QString startCode)>;
    // A picture file chosen for an article; none when cancelled.
    using ChooseFile = std::function<std::optional<QString>()>;
    // The prepared picture shown for a yes or no before it is stored.
    using Confirm = std::function<QCoro::Task<bool>(QByteArray picture)>;

    PosGroupArticlesDialog(const PosRepository& repository, QString title, QStringList codes, PosShortcutLayout layout,
                           std::optional<QString> pictureFolder, QWidget* parent = nullptr);

    void setPicker(Pick pick) { m_pick = std::move(pick); }
    void setFileChooser(ChooseFile choose) { m_chooseFile = std::move(choose); }
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }

    QStringList codes() const;
    const QList<QJsonObject>& articles() const { return m_articles; }
    bool busy() const { return m_busy; }
    bool loaded() const { return m_loaded; }
    bool loadingPictures() const { return m_loadingPictures; }
    int page() const { return m_page; }
    int pages() const;
    int perPage() const;
    PosShortcutMetrics metrics() const;
    std::optional<int> movingIndex() const { return m_moving; }
    bool dragging() const { return m_dragged.has_value(); }
    int edgeDirection() const { return m_edgeDirection; }
    const QList<PosArticleCard*>& cards() const { return m_cards; }
    QWidget* gridArea() const { return m_gridArea; }
    PosCardDragLook* dragLook() const { return m_dragLook; }
    QLabel* errorLine() const { return m_errorLine; }
    QLabel* pageLabel() const { return m_pageLabel; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QLabel* moveHint() const { return m_moveHint; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* saveButton() const { return m_save; }
    const QHash<QString, std::optional<QByteArray>>& pictures() const { return m_pictures; }

    void changePage(int page);
    void beginMove(int index);
    void swapTo(int target);
    void finishMove(bool cancel);
    void remove(int index);
    QCoro::Task<void> choose(std::optional<int> replace = std::nullopt);
    QCoro::Task<void> changePicture(int index);
    QCoro::Task<void> loadPictures();
    // The card menu at a cell ("Ukloni iz grupe", "Izmeni sliku", "Zameni artikal", "Pomeri").
    void openMenu(int index, const QPoint& globalPosition);

    // The pointer drag of a card, as the cards report it.
    // `grabbed`: the global point where the card was pressed, which stays under the pointer.
    void startDrag(int index, const QPoint& grabbed);
    void dragMoved(const QPoint& globalPosition);
    void dragReleased(const QPoint& globalPosition);

    void reject() override;
    // One full page of the layout.
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> load(QStringList codes);
    // The catalogue row of one code; fails unless there is exactly one.
    QCoro::Task<QJsonObject> catalogRow(QString code) const;
    // An operation ended: input again, focus back on the grid.
    void endOperation();
    void redraw();
    void checkDragEdge();
    void stopEdgePaging();
    void endDrag();
    std::optional<int> cellAt(const QPoint& globalPosition) const;

    PosRepository m_repository;
    PosShortcutLayout m_layout;
    PosPictureCache m_cache;
    Pick m_pick;
    ChooseFile m_chooseFile;
    Confirm m_confirm;

    QList<QJsonObject> m_articles;
    bool m_busy = true;
    bool m_loaded = false;
    std::optional<QString> m_error;
    QHash<QString, std::optional<QByteArray>> m_pictures;
    // The same pictures decoded once for the cards.
    QHash<QString, QImage> m_images;
    int m_page = 0;
    int m_generation = 0;
    bool m_loadingPictures = false;
    int m_lastPerPage = 0;
    std::optional<int> m_moving;
    std::optional<QList<QJsonObject>> m_snapshot;
    std::optional<QString> m_dragged;
    bool m_dragCancelled = false;
    std::optional<QPoint> m_pointer;
    QTimer m_edgeTimer;
    int m_edgeDirection = 0;

    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_errorLine = nullptr;
    QLabel* m_moveHint = nullptr;
    QToolButton* m_refresh = nullptr;
    QWidget* m_gridArea = nullptr;
    PosCardDragLook* m_dragLook = nullptr;
    QGridLayout* m_grid = nullptr;
    QLabel* m_empty = nullptr;
    QList<PosArticleCard*> m_cards;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QLabel* m_pageLabel = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_finishMove = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

// The ten shortcut groups of one warehouse and its card layout: names typed in the table, each
// named group's articles opened by a double click, the layout and picture size chosen below.
// "Sačuvaj" hands all of it to the caller's save action and closes only when that succeeds.
class PosGroupsDialog : public QDialog
{
    Q_OBJECT

public:
    using Save = std::function<QCoro::Task<void>(QList<PosShortcutGroup> groups, PosShortcutLayout layout)>;
    // Told of every articles editor it opens, before it is shown.
    using ArticlesOpened = std::function<void(PosGroupArticlesDialog*)>;

    PosGroupsDialog(AppSession session, const PosRepository& repository, QString warehouse, const QJsonValue& storedGroups,
                    PosShortcutLayout layout, Save save, QWidget* parent = nullptr);
    const AppSession& session() const { return m_session; }
    ~PosGroupsDialog() override;

    void setArticlesOpened(ArticlesOpened opened) { m_opened = std::move(opened); }

    const QList<PosShortcutGroup>& groups() const { return m_groups; }
    const PosShortcutLayout& layout() const { return m_view; }
    const std::optional<QList<PosShortcutGroup>>& result() const { return m_result; }
    bool saving() const { return m_saving; }
    ZuvTable* table() const { return m_table; }
    QComboBox* layoutChoice() const { return m_layoutChoice; }
    QComboBox* sizeChoice() const { return m_sizeChoice; }
    QLabel* errorLine() const { return m_errorLine; }
    QPushButton* saveButton() const { return m_save; }

    QCoro::Task<void> openArticles(int index);
    QCoro::Task<void> save();

    void reject() override;
    QSize sizeHint() const override { return QSize(750, 650); }

private:
    void fillTable();
    void redraw();

    AppSession m_session;
    PosRepository m_repository;
    QString m_warehouse;
    Save m_onSave;
    ArticlesOpened m_opened;
    QList<PosShortcutGroup> m_groups;
    PosShortcutLayout m_view;
    int m_selected = 0;
    bool m_saving = false;
    std::optional<QString> m_error;
    std::optional<QList<PosShortcutGroup>> m_result;

    ZuvTableController* m_controller = nullptr;
    ZuvTable* m_table = nullptr;
    QComboBox* m_layoutChoice = nullptr;
    QComboBox* m_sizeChoice = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_errorLine = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The warehouses whose shortcuts the settings keep: "code — name", a green mark for those that
// have named groups; a double click opens the warehouse's groups when `onOpen` is given.
// Opens the groups of one warehouse; the groups as saved, none when cancelled.
QCoro::Task<std::optional<QList<PosShortcutGroup>>> editPosShortcuts(QWidget* context, PosGroupsDialog* dialog);

QListWidget* posWarehouseShortcutList(QWidget* parent, const QList<QJsonObject>& warehouses, const QSet<QString>& configured,
                                      std::function<void(QString warehouse)> onOpen);

} // namespace zuv::pos
