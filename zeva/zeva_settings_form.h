/*
 * Declares the settings form, which edits the period and option of a page it does not own and
 * hands longer work to two callbacks.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zuv {

class ZevaTabsPage;

// The content of "Podešavanja eOtpremnica", working on its page's period and option.
class ZevaSettingsForm : public QWidget
{
    Q_OBJECT
public:
    explicit ZevaSettingsForm(ZevaTabsPage* page, QWidget* parent = nullptr);
    QPushButton* fromButton() const { return m_from; }
    QPushButton* toButton() const { return m_to; }
    QPushButton* syncButton() const { return m_sync; }
    // Operator 00 only; null for the others.
    QPushButton* firmSettingsButton() const { return m_firmSettings; }
    QCheckBox* redownload() const { return m_redownload; }
    // Text of the last sync row, empty if that row was not built.
    QString statusText() const;
    void redraw();
    // Both callbacks may stay empty; the buttons then do nothing.
    std::function<void()> onFull;
    std::function<void()> onFirmSettings;

private:
    QCoro::Task<void> pickDate(bool from);

    // Clears itself when the page is deleted.
    QPointer<ZevaTabsPage> m_page;
    QPushButton* m_from = nullptr;
    QPushButton* m_to = nullptr;
    QPushButton* m_sync = nullptr;
    QCheckBox* m_redownload = nullptr;
    QPushButton* m_firmSettings = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace zuv
