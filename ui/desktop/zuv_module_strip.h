#pragma once

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QPushButton;
class QScrollArea;

namespace zuv {

struct ZuvModuleChip
{
    QString id;
    QString label;
    QIcon icon;
    std::function<void()> onPressed; // none: the chip is disabled
};

// The row of module buttons under the desktop's app bar. Dragging a chip with the left button while
// Ctrl is held reorders the chips; the order is stored under orderKey and shown the same next time.
class ZuvModuleStrip : public QWidget
{
    Q_OBJECT

public:
    ZuvModuleStrip(QList<ZuvModuleChip> chips, QString orderKey, QList<QWidget*> trailing, QWidget* parent = nullptr);
    ~ZuvModuleStrip() override;

    // The chip ids in display order.
    QStringList displayOrder() const;
    QStringList storedOrder() const { return m_order; }
    QPushButton* chip(const QString& id) const;
    void setChipsEnabled(bool enabled);

    // The display order of chips for a stored order: stored ids first, the rest in the caller's order.
    static QList<ZuvModuleChip> ordered(const QList<ZuvModuleChip>& chips, const QStringList& order);

signals:
    // A save of the order was refused; the text is the notice to show.
    void notice(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void rebuild();
    void startDrag(const QString& id);
    void moveDrag(double globalX);
    void finishDrag();
    void cancelDrag();
    void setCtrl(bool down);

    QList<ZuvModuleChip> m_chips;
    QString m_orderKey;
    QList<QPointer<QWidget>> m_trailing;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rowWidget = nullptr;
    QHBoxLayout* m_row = nullptr;
    QList<QPushButton*> m_buttons;
    QStringList m_order;
    QStringList m_orderBeforeDrag;
    bool m_loaded = false;
    bool m_ctrlDown = false;
    bool m_suppressTap = false;
    bool m_enabled = true;
    std::optional<QString> m_dragging;
};

} // namespace zuv
