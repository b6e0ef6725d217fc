#pragma once

#include "app/desktop/app_appearance_controller.h"
#include "ui/desktop/zuv_desktop_session.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>
#include <tuple>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace zuv {

class AppDisplayScaleController;
class ZuvAppearanceDepthPreview;

// A palette strip: the given colours, the standard ones and the current colour, each once.
QList<QRgb> zuvPaletteColours(const QList<QRgb>& first, QRgb current);

// "Podešavanje prikaza": how the program looks and opens on this workstation. The appearance is
// edited on a copy and handed to the controller on "Sačuvaj"; the display scale, the remembered
// window size and "Vrati podrazumevano" act at once. The scale takes effect at the next start.
class AppDisplaySettingsDialog : public QFrame
{
    Q_OBJECT
public:
    AppDisplaySettingsDialog(AppDisplayScaleController* scale, std::optional<ZuvDesktopSession> session,
                             QWidget* parent = nullptr);

    const AppAppearanceValues& pending() const { return m_values; }
    // 0 "Klasičan", 1 "3D neutralan", 2 "3D u boji".
    int styleChoice() const;
    void chooseStyle(int choice);
    void chooseColour(const QString& palette, QRgb colour);
    void restoreStandardColours();
    void save();
    // "Zatvori", Esc and every other close: after a change it asks "Sačuvaj promene?" first
    // (Da saves and closes, Ne drops the changes and closes).
    QCoro::Task<> requestClose();
    // Something is pending that only "Sačuvaj" stores.
    bool hasChanges() const;
    void reset();
    void rememberWindowSize();
    // "Sačuvaj trenutno radno okruženje": the open desktop's layout, with restoring switched on.
    void rememberWorkspace();
    QString lastMessage() const { return m_message; }

signals:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The title row drags the dialog sideways; the window's height caps the content's.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void loadFromController();
    void fitToWindow(QWidget* window);
    void rebuild();
    // The dialog's sections, made top to bottom as the keyboard passes through them.
    void clearBody();
    void addScaleSection();
    void addDesktopSection();
    void addBackgroundAndStyle();
    void addFontSection();
    void showSamples();
    void addSlider(const QString& name, const QString& text, int low, int high, double value, std::function<void(int)> set);
    void addPaletteGroup(const QString& title, const QList<std::tuple<QString, QList<QRgb>, QRgb>>& palettes);
    void addColourSections();
    QWidget* palette(const QString& label, const QList<QRgb>& first, QRgb current);
    // A passing message at the dialog's foot for 4 s.
    void showMessage(const QString& text);

    AppDisplayScaleController* m_scale;
    std::optional<ZuvDesktopSession> m_session;
    AppAppearanceValues m_values;
    bool m_desktopMode = false;
    bool m_desktopModeLoaded = false;
    bool m_restoreWorkspace = false;
    bool m_restoreWorkspaceLoaded = false;
    bool m_savingWorkspace = false;
    bool m_closing = false;
    bool m_saving = false;
    qreal m_dragOffset = 0;
    std::optional<qreal> m_dragFrom;
    QPointer<QPushButton> m_saveButton;
    QString m_message;

    QVBoxLayout* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_messageLabel = nullptr;
    QPointer<ZuvAppearanceDepthPreview> m_preview;
};

// Opens the dialog over the context, keeping the main window as it was; completes when it closes.
QCoro::Task<> showAlatiPodesavanjePrikaza(QWidget* context, AppDisplayScaleController* scale,
                                          std::optional<ZuvDesktopSession> session);

} // namespace zuv
