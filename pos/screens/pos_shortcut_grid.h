#pragma once

#include "app/session/app_session.h"

#include "pos/pos_picture_cache.h"
#include "pos/pos_repository.h"
#include "pos/pos_shortcuts.h"

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QJsonObject>

#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace zuv {
class ZuvBusyIndicator;
}

namespace zuv::pos {

// The articles of one shortcut group as pages of large cards: arrows move over the cards (and
// on over page borders), Page Up and Down, Home and End change pages, Enter or a double click
// chooses an article that may be sold.
class PosShortcutGrid : public QDialog
{
    Q_OBJECT

public:
    // Pictures are kept in `pictureFolder` (none: fetched every time, never stored).
    PosShortcutGrid(const PosRepository& repository, QString posId, int group, PosShortcutLayout layout,
                    std::optional<QString> pictureFolder = std::nullopt, QWidget* parent = nullptr);

    const std::optional<QString>& chosen() const { return m_chosen; }
    bool loading() const { return m_loading; }
    int selection() const { return m_selection; }
    int page() const;
    QList<QPushButton*> cards() const { return m_cards; }
    QLabel* pageLabel() const { return m_pageLabel; }
    QLabel* titleLabel() const { return m_title; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    // The pictures of the page shown, by article code.
    const QHash<QString, std::optional<QByteArray>>& pictures() const { return m_pictures; }

    QCoro::Task<void> load(int page, int selection = 0);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    void choose();
    void step(int delta);
    PosShortcutMetrics metrics() const;

    PosRepository m_repository;
    QString m_posId;
    int m_group;
    PosShortcutLayout m_layout;
    PosPictureCache m_cache;
    QHash<QString, std::optional<QByteArray>> m_pictures;
    QHash<QString, QImage> m_images;
    std::optional<QJsonObject> m_reply;
    std::optional<QString> m_error;
    std::optional<QString> m_chosen;
    bool m_loading = true;
    int m_request = 0;
    int m_selection = 0;
    int m_perPage = 0; // the cards per page of the last load

    QLabel* m_title = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_errorLine = nullptr;
    QWidget* m_body = nullptr;
    QGridLayout* m_grid = nullptr;
    QLabel* m_empty = nullptr;
    QList<QPushButton*> m_cards;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QLabel* m_pageLabel = nullptr;
};

// The chosen article's code, none when closed without a choice.
QCoro::Task<std::optional<QString>> showPosShortcutArticles(QWidget* context, AppSession session, const PosRepository& repository,
                                                           QString posId, int group, PosShortcutLayout layout,
                                                           std::optional<QString> pictureFolder = std::nullopt);

} // namespace zuv::pos
