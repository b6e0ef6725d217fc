/*
 * Builds the display settings dialog around m_values, a pending copy of the appearance settings. A
 * fixed frame holds the title, messages and buttons, while the scrolling body is thrown away and
 * built again by rebuild() after most choices; the font and row height sliders refresh the samples
 * in place through showSamples(). save() hands the copy to AppAppearanceController, and
 * requestClose() asks first when something pending differs. The display scale, the remembered
 * window size and the saved workspace bypass the copy and act at once.
 * showAlatiPodesavanjePrikaza() opens the dialog and waits for its end.
 */
#include "app/shell/app_display_settings_dialog.h"

#include "app/desktop/app_appearance_theme.h"
#include "app/login/zuv_dialog_wait.h"
#include "app/shell/app_display_scale.h"
#include "app/shell/app_window_preferences.h"
#include "app/shell/zuv_appearance_depth_preview.h"
#include "app/shell/zuv_diagnostics_log.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_desktop_background_picker.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_workspace_layout.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

// Colours are written as alpha, red, green, blue. These short lists are the suggestions put at the
// front of a palette; zuvPaletteColours() adds kStandardColours behind them.
const QList<QRgb> kStyleColours{0xFF1565C0, 0xFF2E7D32, 0xFF7B1FA2, 0xFFBF360C, 0xFF00695C};
const QList<QRgb> kTextColours{0xFF20242C, 0xFF000000, 0xFF174A7E, 0xFF1B5E20, 0xFF7F1D1D, 0xFFFFFFFF};
const QList<QRgb> kWindowColours{0xFFF8F9FF, 0xFFFFFFFF, 0xFFF2F4F7, 0xFFEFF6FF, 0xFFF2F8F2, 0xFFFFF8E8, 0xFF20242C};
const QList<QRgb> kPanelColours{0xFFEFF1FA, 0xFFE3E8F2, 0xFFDCEEFF, 0xFFDDEFE0, 0xFFFFE8C8, 0xFFCADCF2, 0xFF3C4655};
const QList<QRgb> kStandardColours{
    0xFFFFFFFF, 0xFF000000, 0xFF607D8B, 0xFF9E9E9E, 0xFFD32F2F, 0xFFEF9A9A, 0xFFC2185B, 0xFFF8BBD0, 0xFF7B1FA2, 0xFFE1BEE7,
    0xFF303F9F, 0xFFC5CAE9, 0xFF1976D2, 0xFFBBDEFB, 0xFF00838F, 0xFFB2EBF2, 0xFF00796B, 0xFFB2DFDB, 0xFF388E3C, 0xFFC8E6C9,
    0xFFAFB42B, 0xFFF0F4C3, 0xFFFBC02D, 0xFFFFF9C4, 0xFFF57C00, 0xFFFFE0B2, 0xFF795548, 0xFFD7CCC8};
// "__default__" is a marker and not a font name: it stands for an empty fontFamily in the values.
// It must stay first, because addFontSection() falls back to index 0.
const QStringList kFontFamilies{QStringLiteral("__default__"), QStringLiteral("Segoe UI"), QStringLiteral("Arial"),
                                QStringLiteral("Tahoma"),      QStringLiteral("Verdana"),  QStringLiteral("Times New Roman"),
                                QStringLiteral("Courier New")};
// The first text is the key in the stored table palette, the second the label shown.
// chooseColour() finds the role again by that label, after comparing it with its fixed names, so a
// label must differ from those and from the other labels here.
const QList<QPair<QString, QString>> kTableRoles{
    {QStringLiteral("background"), QStringLiteral("Pozadina tabele")},
    {QStringLiteral("inactive"), QStringLiteral("Osenčeni red bez fokusa")},
    {QStringLiteral("selected"), QStringLiteral("Selektovani red sa fokusom")},
    {QStringLiteral("header"), QStringLiteral("Zaglavlje kolona")},
    {QStringLiteral("footer"), QStringLiteral("Futer — ukupno")},
    {QStringLiteral("title"), QStringLiteral("Red iznad zaglavlja")},
};

// Derives the suggestions from the button backgrounds, in the same order. The colour
// chooseColour() sets along with a background from kPanelColours is therefore among the first
// swatches.
QList<QRgb> selectedButtonColours()
{
    QList<QRgb> out;
    for (QRgb c : kPanelColours)
        out.append(AppAppearanceController::suggestedSelectedButtonColor(QColor::fromRgba(c)).rgba());
    return out;
}

QString css(QRgb c)
{
    // fromRgba() keeps the alpha, which the QColor constructor for a QRgb ignores. 0xFF1565C0
    // becomes rgba(21,101,192,255).
    const QColor color = QColor::fromRgba(c);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// Looks in the pending palette first, then in the default one, and ends with a fixed light colour
// for a role found in neither. A palette that lacks some roles can therefore still be shown in
// full.
QRgb tableColour(const AppTablePalette& palette, const QString& role)
{
    for (const auto& [name, colour] : palette) {
        if (name == role)
            return colour;
    }
    for (const auto& [name, colour] : AppAppearanceController::defaultTablePalette()) {
        if (name == role)
            return colour;
    }
    return 0xFFF8F9FF;
}

QLabel* heading(const QString& text)
{
    auto* label = new QLabel(text);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QString percentText(double scale)
{
    // Rounded and not truncated, since 1.15 * 100 comes out slightly below 115 in binary and would
    // show as 114%.
    return QString::number(int(std::lround(scale * 100))) + u'%';
}

} // namespace

// Joins the suggestions and the standard colours, keeping the first place of a repeated one: white
// and black from kTextColours do not come up again with the standard colours. A current colour
// found in neither list goes to the end, so the palette always has a swatch to mark.
QList<QRgb> zuvPaletteColours(const QList<QRgb>& first, QRgb current)
{
    QList<QRgb> out;
    for (const QList<QRgb>* list : {&first, &kStandardColours}) {
        for (QRgb c : *list) {
            if (!out.contains(c))
                out.append(c);
        }
    }
    if (!out.contains(current))
        out.append(current);
    return out;
}

// Both the scale controller and the session may be absent, and their sections are then left out.
// The frame is built once here; the values and switches are read before the first rebuild(),
// because the sections display them.
AppDisplaySettingsDialog::AppDisplaySettingsDialog(AppDisplayScaleController* scale, std::optional<ZuvDesktopSession> session,
                                                   QWidget* parent)
    : QFrame(parent)
    , m_scale(scale)
    , m_session(std::move(session))
{
    setObjectName(QStringLiteral("displaySettings"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    // The title row: the display-settings icon, then the title.
    // Dragging it moves the dialog sideways.
    auto* titleBar = new QWidget(this);
    // eventFilter() recognises the title bar by this name, so the two strings must stay equal or
    // dragging stops working.
    titleBar->setObjectName(QStringLiteral("displaySettingsTitle"));
    titleBar->setCursor(Qt::SizeAllCursor);
    // A press on it keeps the keys in the dialog (Esc, Tab) instead of giving them to the page behind.
    titleBar->setFocusPolicy(Qt::ClickFocus);
    titleBar->installEventFilter(this);
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto* titleIcon = new QLabel(this);
    titleIcon->setObjectName(QStringLiteral("displaySettingsIkona"));
    titleIcon->setPixmap(zuvIcon(ZuvIcon::Display).pixmap(20, 20));
    titleRow->addWidget(titleIcon);
    // At most two lines, the rest cut with an ellipsis.
    auto* title = new ZuvElidedLabel(QStringLiteral("Podešavanje prikaza"));
    title->setObjectName(QStringLiteral("displaySettingsTitleText"));
    title->setMaximumLines(2);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    titleRow->addWidget(title, 1);
    outer->addWidget(titleBar);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    // A bar that is always shown keeps the content's width the same whether or not it overflows.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->verticalScrollBar()->setObjectName(QStringLiteral("displaySettingsScrollBar"));
    m_scroll->verticalScrollBar()->setFixedWidth(12);
    m_scroll->setFixedWidth(int(responsiveDialogWidth(parent, 520)) + 24);
    auto* content = new QWidget;
    m_body = new QVBoxLayout(content);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("displaySettingsMessage"));
    m_messageLabel->hide();
    outer->addWidget(m_messageLabel);

    auto* actions = new QHBoxLayout;
    auto* resetButton = new QPushButton(QStringLiteral("Vrati podrazumevano"), this);
    auto* saveButton = new QPushButton(QStringLiteral("Sačuvaj"), this);
    // Kept as a member so that save() can disable the button while it runs.
    m_saveButton = saveButton;
    auto* closeButton = new QPushButton(QStringLiteral("Zatvori"), this);
    // "Sačuvaj" is the filled button between two text buttons.
    resetButton->setObjectName(QStringLiteral("displaySettingsReset"));
    saveButton->setObjectName(QStringLiteral("displaySettingsSave"));
    closeButton->setObjectName(QStringLiteral("displaySettingsClose"));
    zuvStyleButton(saveButton, ZuvActionLook::Filled);
    zuvStyleButton(resetButton, ZuvActionLook::Text);
    zuvStyleButton(closeButton, ZuvActionLook::Text);
    resetButton->setFlat(true);
    closeButton->setFlat(true);
    actions->addWidget(resetButton);
    actions->addStretch();
    actions->addWidget(saveButton);
    actions->addStretch();
    actions->addWidget(closeButton);
    outer->addLayout(actions);
    connect(resetButton, &QPushButton::clicked, this, &AppDisplaySettingsDialog::reset);
    connect(saveButton, &QPushButton::clicked, this, &AppDisplaySettingsDialog::save);
    // The lambda drops the returned task. requestClose() may go on after this call returns, and it
    // watches over the dialog's lifetime itself.
    connect(closeButton, &QPushButton::clicked, this, [this] { requestClose(); });
    zuvSetInitialFocus(closeButton);

    loadFromController();
    if (m_session) {
        // Read once per opening; a failure leaves both switches off and is noted in the log.
        try {
            // The shown and the loaded value start out equal, so hasChanges() and save() react to
            // a switch only when its state differs from what was read.
            m_desktopMode = m_desktopModeLoaded = ZuvOperatorPreferences::windowOptions(*m_session).value(QStringLiteral("applications"));
            m_restoreWorkspace = m_restoreWorkspaceLoaded = ZuvWorkspaceLayout::enabled(*m_session);
        } catch (const std::exception& e) {
            ZuvDiagnosticsLog::write(QStringLiteral("Display settings: ") + QString::fromUtf8(e.what()));
        }
    }
    // Any change of the scale, from the slider here or from elsewhere, brings the percentage and
    // the slider position up to date.
    if (m_scale)
        connect(m_scale, &AppDisplayScaleController::changed, this, &AppDisplaySettingsDialog::rebuild);
    rebuild();
}

void AppDisplaySettingsDialog::keyPressEvent(QKeyEvent* event)
{
    // Esc closes like "Zatvori".
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Takes the same way out as the button, so unsaved changes are asked about here too.
        requestClose();
        return;
    }
    QFrame::keyPressEvent(event);
}

// Serves two watched objects. Resize and show events of the surface adjust the height limit and
// are passed on; left-button presses, drags and releases on the title bar are used up here.
bool AppDisplaySettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    ZuvDialogSurface* surface = ZuvDialogSurface::of(this);
    if (watched == surface && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        fitToWindow(surface);
    // Without a surface and its content there is nothing to shift, so the title bar's events are
    // passed on as usual.
    if (watched->objectName() != u"displaySettingsTitle" || !surface || !surface->content())
        return QFrame::eventFilter(watched, event);
    // The cast comes before the type is known, so mouse may be read only after a check for a mouse
    // event type, as in the conditions below.
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        // Holds the pointer's last position, not where the drag began: each move adds its own step
        // to m_dragOffset. Pressed at 500 and moved to 530 and then 520, the offset grows by 30
        // and falls by 10.
        m_dragFrom = mouse->globalPosition().x();
        return true;
    }
    if (event->type() == QEvent::MouseMove && m_dragFrom && (mouse->buttons() & Qt::LeftButton)) {
        // Sideways only, never past the window's sides; the offset is not kept for the next opening.
        const qreal room = std::max(0.0, (surface->width() - responsiveDialogWidth(this, 520) - 48) / 2.0);
        m_dragOffset = std::clamp(m_dragOffset + mouse->globalPosition().x() - *m_dragFrom, -room, room);
        // Follows the pointer even when the offset has hit its limit, so the dialog moves back as
        // soon as the pointer turns round.
        m_dragFrom = mouse->globalPosition().x();
        // Setting a dynamic property lays nothing out. The layout request that follows is
        // delivered directly and not queued, so it is handled within this mouse move; it may live
        // on the stack because sendEvent() does not take it over.
        surface->content()->setProperty("zuvShiftX", m_dragOffset);
        QEvent relayout(QEvent::LayoutRequest);
        QApplication::sendEvent(surface, &relayout);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        // Without a start position, later moves are no longer taken for a drag.
        m_dragFrom.reset();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void AppDisplaySettingsDialog::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // The surface is looked up here and not in the constructor, because the dialog is created
    // without a parent and is placed in the surface afterwards.
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this)) {
        // Removing first leaves a single registration however often the dialog is shown.
        surface->removeEventFilter(this);
        surface->installEventFilter(this);
        fitToWindow(surface);
    }
}

// Called when the dialog is shown and whenever the surface changes size. A window 1000 px high
// allows 520 px; one of 200 px would allow 104 and gets the minimum of 120.
void AppDisplaySettingsDialog::fitToWindow(QWidget* window)
{
    // The content takes at most 52 % of the window's height and scrolls for the rest.
    m_scroll->setMaximumHeight(std::max(120, int(window->height() * 0.52)));
}

// Replaces the pending copy, so unsaved appearance choices are lost. The two desktop switches are
// not part of it and stay as they are.
void AppDisplaySettingsDialog::loadFromController()
{
    m_values = AppAppearanceController::instance().values();
}

// Turns two flags into one of three choices, numbered like the radio buttons in
// addBackgroundAndStyle(). Colour is tested first, because depthPreview may still be set from an
// earlier choice: with both flags on, the result is 2.
int AppDisplaySettingsDialog::styleChoice() const
{
    return m_values.coloredButtons ? 2 : (m_values.depthPreview ? 1 : 0);
}

void AppDisplaySettingsDialog::chooseStyle(int choice)
{
    m_values.coloredButtons = choice == 2;
    if (choice != 2)
        m_values.depthPreview = choice == 1; // "3D u boji" leaves the neutral choice as it was
    rebuild();
}

// Stores a colour in the pending copy, finding its field by the palette's visible label. The texts
// compared here must match those passed to palette() exactly: a label that matches nothing changes
// no value and still rebuilds the body.
void AppDisplaySettingsDialog::chooseColour(const QString& palette, QRgb colour)
{
    AppAppearanceValues& v = m_values;
    if (palette == u"Boja 3D dugmadi")
        v.coloredButtonColor = colour;
    else if (palette == u"Boja teksta")
        v.textColor = colour;
    else if (palette == u"Boja pozadine prozora")
        v.windowColor = colour;
    else if (palette == u"Boja pozadine BOX-a sa vremenom")
        v.toolsBoxColor = colour;
    else if (palette == u"Boja pozadine menija")
        v.menuColor = colour;
    else if (palette == u"Boja odabrane stavke menija")
        v.selectedMenuColor = colour;
    else if (palette == u"Boja pozadine dugmadi") {
        v.buttonColor = colour;
        // A new button background also replaces the selected button's colour, even one picked by
        // hand. A user who wants a different pair has to choose the selected colour second.
        v.selectedButtonColor = AppAppearanceController::suggestedSelectedButtonColor(QColor::fromRgba(colour)).rgba();
    } else if (palette == u"Boja selektovanog dugmeta")
        v.selectedButtonColor = colour;
    else {
        for (const auto& [role, label] : kTableRoles) {
            if (label != palette)
                continue;
            // Overwrites the role's entry or adds one if it is absent. tableColour() returns the
            // first match, so a second entry for the same role would have no effect.
            auto it = std::find_if(v.tableColors.begin(), v.tableColors.end(), [&](const auto& e) { return e.first == role; });
            if (it != v.tableColors.end())
                it->second = colour;
            else
                v.tableColors.append({role, colour});
        }
    }
    rebuild();
}

// Changes the pending copy alone, so it takes effect with the next save. Text, window, button and
// table colours are set; the menu colours, the time box, the style and the fonts keep their
// pending values.
void AppDisplaySettingsDialog::restoreStandardColours()
{
    m_values.textColor = 0xFF20242C;
    m_values.windowColor = 0xFFF8F9FF;
    m_values.buttonColor = 0xFFEFF1FA;
    // Derived from the same background as the line above; the two constants have to be changed
    // together.
    m_values.selectedButtonColor = AppAppearanceController::suggestedSelectedButtonColor(QColor::fromRgba(0xFFEFF1FA)).rgba();
    m_values.tableColors = AppAppearanceController::defaultTablePalette();
    rebuild();
}

// Writes the appearance first, then the two switches, and an exception skips the steps after it.
// The flag and the button are put back after the catch block, so they recover on both paths, and
// the dialog asks to be closed only if no failure was recorded.
void AppDisplaySettingsDialog::save()
{
    // One save at a time: a second press while one runs does nothing.
    if (m_saving)
        return;
    m_saving = true;
    if (m_saveButton)
        m_saveButton->setEnabled(false);
    // A failure keeps the dialog open with its values and says so; what was stored before it stays.
    QString failure;
    try {
        AppAppearanceController::instance().save(m_values);
        // Written only when it differs from the loaded value, so an untouched switch costs no
        // write.
        if (m_session && m_restoreWorkspace != m_restoreWorkspaceLoaded)
            ZuvWorkspaceLayout::setEnabled(*m_session, m_restoreWorkspace);
        if (m_session && m_desktopMode != m_desktopModeLoaded)
            ZuvOperatorPreferences::setWindowOptions(*m_session, m_desktopMode);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        ZuvDiagnosticsLog::write(QStringLiteral("Display settings: ") + failure);
    }
    m_saving = false;
    if (m_saveButton)
        m_saveButton->setEnabled(true);
    if (!failure.isEmpty()) {
        showMessage(failure);
        return;
    }
    emit closeRequested();
}

// Compares with the controller's present values and not with a copy from the opening, so a choice
// that is taken back counts as no change. The scale is left out because its slider applies it at
// once.
bool AppDisplaySettingsDialog::hasChanges() const
{
    return !(m_values == AppAppearanceController::instance().values()) || m_desktopMode != m_desktopModeLoaded
        || m_restoreWorkspace != m_restoreWorkspaceLoaded;
}

// Closes at once if nothing is pending, otherwise after the user's answer. The signal alone does
// not close anything; the handler connected in showAlatiPodesavanjePrikaza() finishes the surface.
QCoro::Task<> AppDisplaySettingsDialog::requestClose()
{
    if (m_closing)
        co_return;
    if (!hasChanges()) {
        emit closeRequested();
        co_return;
    }
    // Set while the question is open, so a second Esc or click does not ask again.
    m_closing = true;
    QPointer<AppDisplaySettingsDialog> self(this);
    QCoro::Task<bool> asking = ZuvConfirmDialog::ask(this, QStringLiteral("Sačuvaj promene?"), true);
    const bool keep = co_await asking;
    // The dialog may have been destroyed during the wait, so this check has to come before any
    // member is touched.
    if (!self)
        co_return;
    m_closing = false;
    if (keep)
        save(); // a failed save keeps the dialog open with its values
    else
        emit closeRequested();
}

// Acts on the stored settings at once, without waiting for a save, and also resets the window's
// default size. The pending copy is read again afterwards; if a step throws, the copy and the body
// stay as they were and the reason goes to the log.
void AppDisplaySettingsDialog::reset()
{
    try {
        AppAppearanceController::instance().reset();
        (void)AppWindowPreferences::resetDefaultSize(AppWindowPreferences::requireWindowOf(this));
    } catch (const std::exception& e) {
        ZuvDiagnosticsLog::write(QStringLiteral("Display settings: ") + QString::fromUtf8(e.what()));
        return;
    }
    loadFromController();
    rebuild();
}

// Stores the size immediately and independently of the save button. If no main window is found,
// the text in missing is shown in place of a result.
void AppDisplaySettingsDialog::rememberWindowSize()
{
    QString missing;
    QWidget* main = AppWindowPreferences::requireWindowOf(this, &missing);
    if (!main) {
        showMessage(missing);
        return;
    }
    showMessage(AppWindowPreferences::saveCurrentSize(main) ? QStringLiteral("Trenutna veličina prozora je zapamćena.")
                                                            : QStringLiteral("Veličina prozora nije mogla da se sačuva."));
}

// Does nothing while a save runs, without a session or when no layout host is available. The
// button is disabled in those states too, but its state dates from the last rebuild, so the
// conditions are tested again here.
void AppDisplaySettingsDialog::rememberWorkspace()
{
    if (m_savingWorkspace || !m_session || !ZuvDesktopWorkspace::layoutHostAvailable(*m_session))
        return;
    m_savingWorkspace = true;
    try {
        m_message = ZuvDesktopWorkspace::layoutHost()->saveLayout();
        // Both values are set, so the switch appears on without counting as an unsaved change, and
        // save() does not write it again.
        m_restoreWorkspace = m_restoreWorkspaceLoaded = true;
    } catch (const AppError& e) {
        m_message = QStringLiteral("Radno okruženje nije sačuvano: ") + e.message();
    }
    // Cleared before rebuild(), which reads it to decide whether the new save button is enabled.
    m_savingWorkspace = false;
    rebuild();
    showMessage(m_message);
}

// The label belongs to the fixed frame and not to the body, so a message stays visible across a
// rebuild.
void AppDisplaySettingsDialog::showMessage(const QString& text)
{
    m_message = text;
    m_messageLabel->setText(text);
    m_messageLabel->show();
    QPointer<QLabel> label(m_messageLabel);
    // The label is also the timer's context object: if it is deleted first, the callback does not
    // run.
    QTimer::singleShot(4000, m_messageLabel, [label] {
        if (label)
            label->hide();
    });
}

// Builds one titled row of swatches with an arrow at each end. The label serves as the title, as
// part of the object name and as the key chooseColour() receives. The widget has no parent yet;
// the layout it is added to gives it one.
QWidget* AppDisplaySettingsDialog::palette(const QString& label, const QList<QRgb>& first, QRgb current)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("palette:") + label);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(label);
    QFont semiBold = title->font();
    semiBold.setWeight(QFont::DemiBold);
    title->setFont(semiBold);
    column->addWidget(title);
    auto* row = new QHBoxLayout;
    auto* left = new QToolButton;
    left->setObjectName(QStringLiteral("paletteLeft"));
    left->setIcon(zuvIcon(ZuvIcon::ChevronLeft));
    left->setToolTip(QStringLiteral("Boje ulevo"));
    auto* right = new QToolButton;
    right->setObjectName(QStringLiteral("paletteRight"));
    right->setIcon(zuvIcon(ZuvIcon::ChevronRight));
    right->setToolTip(QStringLiteral("Boje udesno"));
    auto* strip = new QScrollArea;
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The swatches take 34 px; the rest leaves room for the horizontal scroll bar, which is always
    // shown.
    strip->setFixedHeight(34 + 24);
    strip->setFrameShape(QFrame::NoFrame);
    auto* swatches = new QWidget;
    auto* line = new QHBoxLayout(swatches);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    for (QRgb c : zuvPaletteColours(first, current)) {
        auto* swatch = new QToolButton;
        // Named by its eight hex digits, for example swatch:FF1565C0. The padding keeps the length
        // when the alpha begins with a zero.
        swatch->setObjectName(QStringLiteral("swatch:") + QString::number(c, 16).toUpper().rightJustified(8, u'0'));
        swatch->setFixedSize(34, 34);
        const bool marked = c == current;
        swatch->setCheckable(true);
        swatch->setChecked(marked);
        // The chosen colour carries a check in the colour readable on it.
        swatch->setIcon(marked ? zuvIcon(ZuvIcon::Check, AppAppearanceController::readableForeground(QColor::fromRgba(c))) : QIcon());
        swatch->setIconSize(QSize(20, 20));
        // The swatch shows no text, only its check icon; the font size here sizes nothing a user reads.
        swatch->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 8px; border: %2; color: %3; font-size: 20px; }")
                                  .arg(css(c), marked ? QStringLiteral("3px solid ") + zuvButtonPrimaryColor().name() : QStringLiteral("1px solid rgba(0,0,0,66)"),
                                       AppAppearanceController::readableForeground(QColor::fromRgba(c)).name()));
        // The label and colour are captured by value, since the loop variable and the parameter
        // are gone when the click comes.
        connect(swatch, &QToolButton::clicked, this, [this, label, c] { chooseColour(label, c); });
        line->addWidget(swatch);
    }
    // Set only now that the swatches are in their layout: a scroll area that does not resize its
    // widget sizes it from the size hint, which would be empty before.
    strip->setWidget(swatches);
    // 180 px a press, eased out over 180 ms, never past either end.
    auto* glide = new QPropertyAnimation(strip->horizontalScrollBar(), "value", strip);
    glide->setDuration(180);
    glide->setEasingCurve(QEasingCurve::OutCubic);
    const auto move = [strip, glide](int direction) {
        QScrollBar* bar = strip->horizontalScrollBar();
        // While a glide is running, the next press counts from its target and not from where the
        // bar happens to be. Two quick presses at 0 aim for 180 and then 360, so neither is lost.
        const int from = glide->state() == QAbstractAnimation::Running ? glide->endValue().toInt() : bar->value();
        glide->stop();
        // Starts from the bar's present position, so that an interrupted glide goes on without a
        // jump.
        glide->setStartValue(bar->value());
        glide->setEndValue(std::clamp(from + direction * 180, 0, bar->maximum()));
        glide->start();
    };
    // The strip is the context of both connections. The function holds bare pointers to the strip
    // and its animation, and the connections end together with them.
    connect(left, &QToolButton::clicked, strip, [move] { move(-1); });
    connect(right, &QToolButton::clicked, strip, [move] { move(+1); });
    row->addWidget(left);
    row->addWidget(strip, 1);
    row->addWidget(right);
    column->addLayout(row);
    return box;
}

// Builds the whole body again from the pending values, so a handler only has to change m_values
// and call this. The order of the calls is the order on screen. Widgets fetched from the body
// before the call must not be used as its content afterwards.
void AppDisplaySettingsDialog::rebuild()
{
    const int scrolled = m_scroll->verticalScrollBar()->value();
    clearBody();
    if (m_scale)
        addScaleSection();
    if (m_session)
        addDesktopSection();
    addBackgroundAndStyle();
    addFontSection();
    addColourSections();
    auto* standard = new QPushButton(QStringLiteral("Vrati standardne boje"));
    standard->setObjectName(QStringLiteral("standardColours"));
    zuvStyleButton(standard, ZuvActionLook::Text);
    // Postponed until the click has been dealt with, because the restore rebuilds the body and
    // removes this very button.
    connect(standard, &QPushButton::clicked, this, [this] { QTimer::singleShot(0, this, &AppDisplaySettingsDialog::restoreStandardColours); });
    m_body->addWidget(standard);
    auto* remember = new QPushButton(zuvIcon(ZuvIcon::AspectRatio), QStringLiteral("Zapamti trenutnu veličinu prozora"));
    remember->setObjectName(QStringLiteral("rememberWindowSize"));
    zuvStyleButton(remember, ZuvActionLook::Outlined);
    connect(remember, &QPushButton::clicked, this, &AppDisplaySettingsDialog::rememberWindowSize);
    m_body->addWidget(remember);
    m_body->addStretch();
    // The scroll position is put back in the next turn of the event loop. The new content has not
    // been laid out yet, and a value set now would be cut to a range that does not fit it.
    QTimer::singleShot(0, m_scroll, [scroll = QPointer<QScrollArea>(m_scroll), scrolled] {
        if (scroll)
            scroll->verticalScrollBar()->setValue(scrolled);
    });
}

void AppDisplaySettingsDialog::clearBody()
{
    // The sample window outlives the sections around it.
    if (m_preview) {
        m_preview->hide();
        // Moved to the dialog, because it would otherwise be deleted with the group box it sits
        // in.
        m_preview->setParent(this);
    }
    // takeAt() hands the item over, so it is deleted here. That does not delete its widget, which
    // needs the separate steps; a stretch has no widget at all.
    while (QLayoutItem* item = m_body->takeAt(0)) {
        // Out of the tree at once; deleted later, since the sender of this rebuild may be among them.
        if (QWidget* w = item->widget()) {
            w->hide();
            // Cut off from the dialog so that findChild() no longer reaches it. The old and new
            // rows share their names, and showSamples() could otherwise pick a sampleRow1 that is
            // waiting to be deleted.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

// Needs m_scale, which rebuild() checks. It shows the scale in force, so the automatic value
// appears as long as the user has not chosen one.
void AppDisplaySettingsDialog::addScaleSection()
{
    QVBoxLayout* b = m_body;
    auto* line = new QLabel(QStringLiteral("Veličina prikaza: ") + percentText(m_scale->scaleInForce()));
    line->setObjectName(QStringLiteral("scaleLine"));
    b->addWidget(line);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QStringLiteral("scaleSlider"));
    slider->setRange(14, 27); // steps of 0.05 from 0.70 to 1.35
    // Rounded to the nearest step: an automatic 0.924 gives 18.48 and so position 18, while the
    // line above still reads 92%. The value is set before the handler is connected, so drawing the
    // section does not store a scale as if the user had chosen it.
    slider->setValue(int(std::lround(m_scale->scaleInForce() * 20)));
    slider->setToolTip(percentText(m_scale->scaleInForce()));
    QPointer<AppDisplayScaleController> scale(m_scale);
    connect(slider, &QSlider::valueChanged, this, [scale](int value) {
        if (!scale)
            return;
        try {
            // Position 17 means 0.85. setScale() emits changed(), so rebuild() runs before this
            // call returns; the deferred deletion in clearBody() keeps the sending slider alive
            // meanwhile.
            scale->setScale(value / 20.0);
        } catch (const std::exception& e) {
            // The new scale stays in force for this run; only storing it failed.
            ZuvDiagnosticsLog::write(QStringLiteral("Display scale: ") + QString::fromUtf8(e.what()));
        }
    });
    b->addWidget(slider);
    auto* note = new QLabel(zuvDisplayScaleRestartNote());
    note->setObjectName(QStringLiteral("scaleNote"));
    note->setWordWrap(true);
    b->addWidget(note);
}

// Needs m_session, which is dereferenced without a check here; rebuild() calls it only with one.
// Both switches just record their pending state, and save() writes it.
void AppDisplaySettingsDialog::addDesktopSection()
{
    QVBoxLayout* b = m_body;
    auto* desktop = new QCheckBox(QStringLiteral("Desktop režim"));
    desktop->setObjectName(QStringLiteral("desktopMode"));
    desktop->setChecked(m_desktopMode);
    connect(desktop, &QCheckBox::toggled, this, [this](bool on) { m_desktopMode = on; });
    b->addWidget(desktop);
    auto* subtitle = new QLabel(QStringLiteral("Promena se primenjuje preko izbora firmi. Otvoreni samostalni modul prvo "
                                               "zatvorite uobičajenim izlazom."));
    subtitle->setWordWrap(true);
    b->addWidget(subtitle);
    // Without a workspace key for this session, neither the restore switch nor the save button is
    // offered.
    if (ZuvWorkspaceLayout::key(*m_session)) {
        auto* restore = new QCheckBox(QStringLiteral("Obnovi radno okruženje pri ulasku u desktop režim"));
        restore->setObjectName(QStringLiteral("restoreWorkspace"));
        restore->setToolTip(QStringLiteral("Otvara sačuvane aplikacije i tabele, sa njihovim položajem i veličinom. Važi za "
                                           "ovog korisnika i uređaj."));
        restore->setChecked(m_restoreWorkspace);
        connect(restore, &QCheckBox::toggled, this, [this](bool on) { m_restoreWorkspace = on; });
        b->addWidget(restore);
        auto* saveLayout = new QPushButton(zuvIcon(ZuvIcon::Save), QStringLiteral("Sačuvaj trenutno radno okruženje"));
        saveLayout->setObjectName(QStringLiteral("saveWorkspace"));
        zuvStyleButton(saveLayout, ZuvActionLook::Outlined);
        saveLayout->setToolTip(QStringLiteral("Osnovni prozor vratite iz maksimizovanog stanja i razvucite preko željenih "
                                              "monitora. Zatim sačuvajte raspored."));
        saveLayout->setEnabled(!m_savingWorkspace && ZuvDesktopWorkspace::layoutHostAvailable(*m_session));
        connect(saveLayout, &QPushButton::clicked, this, &AppDisplaySettingsDialog::rememberWorkspace);
        b->addWidget(saveLayout);
    }
}

// The desktop's background, and the look of the program with a sample window.
void AppDisplaySettingsDialog::addBackgroundAndStyle()
{
    QVBoxLayout* b = m_body;
    const AppAppearanceValues& v = m_values;
    auto* background = new QPushButton(zuvIcon(ZuvIcon::Wallpaper), QStringLiteral("Pozadina radne površine…"));
    background->setObjectName(QStringLiteral("desktopBackground"));
    zuvStyleButton(background, ZuvActionLook::Outlined);
    connect(background, &QPushButton::clicked, this, [this] {
        // The picker stores its own choice; without a session it still opens.
        showDesktopBackgroundPicker(this, m_session.value_or(ZuvDesktopSession{}));
    });
    b->addWidget(background);

    auto* style = new QGroupBox;
    auto* styleLayout = new QVBoxLayout(style);
    styleLayout->addWidget(heading(QStringLiteral("Izgled programa")));
    auto* group = new QButtonGroup(style);
    const QStringList choices{QStringLiteral("Klasičan"), QStringLiteral("3D neutralan"), QStringLiteral("3D u boji")};
    for (int i = 0; i < choices.size(); ++i) {
        auto* radio = new QRadioButton(choices[i]);
        radio->setObjectName(QStringLiteral("style%1").arg(i));
        radio->setChecked(styleChoice() == i);
        // The id equals the choice number used by styleChoice() and chooseStyle(), so the order of
        // the texts above must not change on its own.
        group->addButton(radio, i);
        styleLayout->addWidget(radio);
    }
    // idClicked reports the user's clicks and not the setChecked() calls above. The choice is
    // applied one turn later, since chooseStyle() rebuilds the body and removes the clicked
    // button.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { QTimer::singleShot(0, this, [this, id] { chooseStyle(id); }); });
    auto* styleNote = new QLabel(QStringLiteral("Izbor i boja se primenjuju na dugmad u programu nakon čuvanja."));
    styleNote->setWordWrap(true);
    styleLayout->addWidget(styleNote);
    // Offered for the coloured style alone. The colour itself stays in the values while another
    // style is chosen and is back when the user returns.
    if (v.coloredButtons)
        styleLayout->addWidget(palette(QStringLiteral("Boja 3D dugmadi"), kStyleColours, v.coloredButtonColor));
    // The sample window shows what "Sačuvaj" would give; it stays across the rebuilds, so that a
    // change glides in it rather than appearing at once.
    if (!m_preview)
        m_preview = new ZuvAppearanceDepthPreview;
    m_preview->setValues(v);
    // Moves the kept window out of the dialog and into the new group box. clearBody() hid it
    // explicitly, so it has to be shown again below.
    styleLayout->addWidget(m_preview);
    m_preview->show();
    b->addWidget(style);
}

// The font, its size, the tables' row height with two sample rows.
void AppDisplaySettingsDialog::addFontSection()
{
    QVBoxLayout* b = m_body;
    const AppAppearanceValues& v = m_values;
    b->addWidget(new QLabel(QStringLiteral("Font programa")));
    auto* font = new QComboBox;
    font->setObjectName(QStringLiteral("fontFamily"));
    for (const QString& family : kFontFamilies) {
        const bool none = family == u"__default__";
        // The text is for the reader and the item data for the handler, which gets the marker for
        // the default entry and the family name for the others.
        font->addItem(none ? QStringLiteral("Podrazumevani font") : family, family);
        if (!none)
            font->setItemData(font->count() - 1, QFont(family), Qt::FontRole);
    }
    // A stored family that is not in the list gives -1 and shows the default entry, while m_values
    // keeps it until the user picks another. The type is spelled out because indexOf() returns
    // qsizetype and std::max needs both arguments alike.
    font->setCurrentIndex(std::max<qsizetype>(0, kFontFamilies.indexOf(v.fontFamily.value_or(QStringLiteral("__default__")))));
    // activated comes from the user's choice and not from setCurrentIndex(), so filling the box
    // changes nothing.
    connect(font, &QComboBox::activated, this, [this, font](int index) {
        const QString family = font->itemData(index).toString();
        m_values.fontFamily = family == u"__default__" ? std::nullopt : std::optional<QString>(family);
        // Postponed because the rebuild removes the box whose signal is being handled.
        QTimer::singleShot(0, this, &AppDisplaySettingsDialog::rebuild);
    });
    b->addWidget(font);

    // The sliders redraw the samples in place: a rebuild would take the slider from under the pointer.
    addSlider(QStringLiteral("fontSize"), QStringLiteral("Veličina fonta: "), 10, 20, v.fontSize, [this](int x) {
        m_values.fontSize = x;
        showSamples();
    });
    addSlider(QStringLiteral("rowHeight"), QStringLiteral("Visina reda u tabelama: "), 28, 60, v.tableRowHeight, [this](int x) {
        m_values.tableRowHeight = x;
        showSamples();
    });
    auto* rowNote = new QLabel(QStringLiteral("Font ostaje isti. Najmanja visina se prilagođava tekstu i unosu."));
    rowNote->setWordWrap(true);
    b->addWidget(rowNote);
    for (int i = 1; i <= 2; ++i) {
        // One line, cut with an ellipsis where a large font leaves no room.
        auto* row = new ZuvElidedLabel(QString::number(i) + QStringLiteral(".   2049   Primer reda   3.369,60"));
        // showSamples() looks the rows up by these names and uses the same numbers, 1 and 2.
        row->setObjectName(QStringLiteral("sampleRow%1").arg(i));
        row->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid rgba(0,0,0,66); padding: 0 6px; }")
                               .arg(css(v.windowColor), css(v.textColor)));
        b->addWidget(row);
    }
    // The new rows have colours but no font or height of their own yet; this call gives them both.
    showSamples();
}

// The sample window and the sample rows in the pending font, its size and the row height.
void AppDisplaySettingsDialog::showSamples()
{
    if (m_preview)
        m_preview->setValues(m_values);
    const QFont rowFont = ZuvAppearanceDepthPreview::textFont(m_values);
    // The rows get the height worked out from the chosen number and the font together, not the
    // slider's number as it stands.
    const int rowHeight = zuvTableRowHeight(m_values.tableRowHeight, rowFont, 1.0);
    for (int i = 1; i <= 2; ++i) {
        if (auto* row = findChild<ZuvElidedLabel*>(QStringLiteral("sampleRow%1").arg(i))) {
            row->setFont(rowFont);
            row->setFixedHeight(rowHeight);
        }
    }
}

// Adds a line of text with its slider; set receives the new whole number after the text has been
// updated. A value of 13.5 is shown as 14, but the stored value keeps its fraction until the
// slider is moved, because the handler is connected only after the starting position is set.
void AppDisplaySettingsDialog::addSlider(const QString& name, const QString& text, int low, int high, double value, std::function<void(int)> set)
{
    QVBoxLayout* b = m_body;
    auto* label = new QLabel(text + QString::number(int(std::lround(value))));
    label->setObjectName(name + QStringLiteral("Line"));
    b->addWidget(label);
    auto* s = new QSlider(Qt::Horizontal);
    s->setObjectName(name);
    s->setRange(low, high);
    s->setValue(int(std::lround(value)));
    // set is copied into the handler, which outlives this call. The label stays usable because
    // clearBody() removes it together with the slider.
    connect(s, &QSlider::valueChanged, this, [label, text, set](int x) {
        label->setText(text + QString::number(x));
        set(x);
    });
    b->addWidget(s);
}

// Puts several palettes under one heading in a frame. Each entry holds the label, the suggested
// colours and the current colour, and the label has to be one that chooseColour() recognises.
void AppDisplaySettingsDialog::addPaletteGroup(const QString& title, const QList<std::tuple<QString, QList<QRgb>, QRgb>>& palettes)
{
    QVBoxLayout* b = m_body;
    auto* frame = new QGroupBox;
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(heading(title));
    for (const auto& [label, first, current] : palettes)
        layout->addWidget(palette(label, first, current));
    b->addWidget(frame);
}

// Lays out the colour palettes in screen order. A new colour needs a palette here and a branch
// with the same label in chooseColour(), otherwise its swatches do nothing.
void AppDisplaySettingsDialog::addColourSections()
{
    QVBoxLayout* b = m_body;
    const AppAppearanceValues& v = m_values;
    // A line parts the fonts and sizes from the colours.
    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("coloursDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    b->addWidget(divider);
    b->addWidget(palette(QStringLiteral("Boja teksta"), kTextColours, v.textColor));
    b->addWidget(palette(QStringLiteral("Boja pozadine prozora"), kWindowColours, v.windowColor));
    b->addWidget(palette(QStringLiteral("Boja pozadine BOX-a sa vremenom"), kPanelColours, v.toolsBoxColor));
    addPaletteGroup(QStringLiteral("Boje menija"), {{QStringLiteral("Boja pozadine menija"), kPanelColours, v.menuColor},
                                           {QStringLiteral("Boja odabrane stavke menija"), kPanelColours, v.selectedMenuColor}});
    addPaletteGroup(QStringLiteral("Boje dugmadi"), {{QStringLiteral("Boja pozadine dugmadi"), kPanelColours, v.buttonColor},
                                            {QStringLiteral("Boja selektovanog dugmeta"), selectedButtonColours(), v.selectedButtonColor}});
    // One palette for each entry of kTableRoles, so a new role there appears here and in
    // chooseColour() without further changes. A role missing from the pending palette shows its
    // default colour.
    QList<std::tuple<QString, QList<QRgb>, QRgb>> tables;
    for (const auto& [role, label] : kTableRoles)
        tables.append({label, kWindowColours, tableColour(v.tableColors, role)});
    addPaletteGroup(QStringLiteral("Boje tabela"), tables);
}

QCoro::Task<> showAlatiPodesavanjePrikaza(QWidget* context, AppDisplayScaleController* scale, std::optional<ZuvDesktopSession> session)
{
    // The coroutine reads its captures from the function object, not from its own frame. run is
    // therefore a local that lives until the wait at the end is over.
    const std::function<QCoro::Task<int>()> run = [context, scale, session]() -> QCoro::Task<int> {
        ZuvDialogOptions options;
        options.barrierDismissible = false;
        options.helpId = QStringLiteral("app.display_settings");
        ZuvDialogSurface* surface = showZuvDialog(
            context,
            [scale, session](ZuvDialogSurface* s) {
                auto* dialog = new AppDisplaySettingsDialog(scale, session);
                // The dialog asks to close through a signal, and the surface may be gone by then,
                // so the handler holds it weakly.
                QPointer<ZuvDialogSurface> guard(s);
                QObject::connect(dialog, &AppDisplaySettingsDialog::closeRequested, dialog, [guard] {
                    if (guard)
                        guard->finish();
                });
                return dialog;
            },
            options);
        QCoro::Task<QVariant> closed = awaitDialog(surface);
        // Waits here until the surface is finished, which keeps the work passed to
        // runKeepingWindow() going for as long as the dialog is open.
        co_await closed;
        // The number carries no meaning; it is there because the function is run with a result
        // type of int, and the caller drops it.
        co_return 0;
    };
    QCoro::Task<int> keeping = AppWindowPreferences::runKeepingWindow<int>(AppWindowPreferences::requireWindowOf(context), run);
    co_await keeping;
}

} // namespace zuv
