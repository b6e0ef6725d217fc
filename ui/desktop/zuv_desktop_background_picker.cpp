/*
 * Shows the dialog in which a user edits the desktop background as a draft, and stores the result
 * only when saving succeeds. showDesktopBackgroundPicker loads the stored settings, puts the
 * picker into a resizable dialog and waits for the result, while a flag refuses a second dialog.
 * Edits go into the draft, and refresh then pushes the draft back into the controls and the
 * preview. Pictures chosen from disk stay in memory as PNG data beside the draft until saving
 * turns them into files. Two flags guard this cycle: one ignores the signals that refresh itself
 * causes, the other blocks input while a pick or a save runs.
 */
#include "ui/desktop/zuv_desktop_background_picker.h"

#include "platform/zuv_async.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_color_picker.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_desktop_background.h"
#include "ui/desktop/zuv_desktop_images.h"
#include "ui/desktop/zuv_desktop_textures.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace zuv {

namespace {

// One flag for the whole process, so a picker in one window also blocks a second one in another.
// It is a plain bool and relies on the GUI thread being the one that opens pickers.
bool g_pickerOpen = false;

QString choosePictureFile(QWidget* parent)
{
    // A registered entry counts only if its function is set; calling an empty std::function would
    // throw, so such an entry falls through to the file-open dialog.
    if (const auto* files = ZuvServices::find<ZuvDesktopBackgroundFiles>(parent); files && files->choose)
        return files->choose(parent);
    return zuvAskOpenFileName(parent, QString(), QStringLiteral("Slike (*.bmp *.png *.jpg *.jpeg *.webp)"));
}

QFont smaller(QFont font)
{
    // 10 pt becomes 8.5 pt, hence the fractional setter; setPointSize takes whole points.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(smaller(label->font()));
    // Lets a long note break into lines instead of forcing its full length on the dialog's width.
    label->setWordWrap(true);
    return label;
}

// A picture cut to fill the box, from its middle.
QPixmap filled(const QImage& image, const QSize& box)
{
    // There is nothing to scale or cut, so the caller gets a null pixmap.
    if (image.isNull())
        return {};
    // The scaled picture covers the box in both directions and the surplus is cut evenly. A 640 ×
    // 400 picture in a 100 × 52 box becomes 100 × 62; the cut starts at x 0, y 5 and drops 5 rows
    // above and 5 below.
    const QImage scaled = image.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return QPixmap::fromImage(scaled.copy((scaled.width() - box.width()) / 2, (scaled.height() - box.height()) / 2,
                                          box.width(), box.height()));
}

QPixmap iconPixmap(ZuvIcon glyph, int size)
{
    return zuvIcon(glyph).pixmap(size, size);
}

// One choice of the texture row: a 100 × 52 thumbnail over its label.
class BackgroundChoice : public QFrame
{
public:
    BackgroundChoice(const QString& key, const QString& label, QWidget* parent)
        : QFrame(parent)
        , m_key(key)
    {
        // The key is part of the object name, so a tile can be found by it; the empty key leaves
        // just the prefix.
        setObjectName(QStringLiteral("background-choice:") + key);
        // The 100 pixels of the thumbnail plus the 4 pixel margin on both sides.
        setFixedWidth(108);
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(4, 4, 4, 4);
        column->setSpacing(4);
        m_thumbnail = new QLabel(this);
        m_thumbnail->setFixedSize(100, 52);
        m_thumbnail->setAlignment(Qt::AlignCenter);
        column->addWidget(m_thumbnail);
        m_label = new QLabel(this);
        m_label->setFont(smaller(m_label->font()));
        // Measured after the smaller font is set, or the text would be cut for the wrong width.
        // The tooltip keeps the whole label.
        m_label->setText(m_label->fontMetrics().elidedText(label, Qt::ElideRight, 100));
        m_label->setToolTip(label);
        column->addWidget(m_label);
    }

    const QString& key() const { return m_key; }
    QLabel* thumbnail() const { return m_thumbnail; }
    void setSelected(bool selected)
    {
        m_selected = selected;
        // A dynamic property mirrors the member, so the state can be read without knowing this
        // class; painting uses the member.
        setProperty("zuvSelected", selected);
        update();
    }
    // Set after construction by addChoice; while it is empty a tap does nothing.
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal width = m_selected ? 3 : 1;
        // A pen is centred on its path, so the rectangle shrinks by half the pen's width, 1.5 when
        // selected and 0.5 otherwise, to keep the border inside the widget.
        const QRectF frame = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        painter.setPen(QPen(QColor::fromRgba(m_selected ? 0xFF1565C0 : 0xFFBDBDBD), width));
        painter.setBrush(m_selected ? QBrush(QColor::fromRgba(0xFFE3F2FD)) : QBrush(Qt::NoBrush));
        painter.drawRoundedRect(frame, 6, 6);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release has to fall inside the tile, so moving off it before letting go cancels the
        // tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled() && onTap)
            onTap();
    }

private:
    QString m_key;
    bool m_selected = false;
    QLabel* m_thumbnail = nullptr;
    QLabel* m_label = nullptr;
};

// The picker's content: the draft, the pictures picked but not saved, and the controls bound to them.
class DesktopBackgroundPicker : public QWidget
{
public:
    // The draft starts as a copy of the loaded settings. The controls are built here without
    // values; the first refresh comes from setButtons.
    DesktopBackgroundPicker(ZuvDialogSurface* surface, ZuvDesktopSession session, const DesktopBackgroundSettings& settings)
        : m_surface(surface)
        , m_session(std::move(session))
        , m_draft(settings)
    {
        setObjectName(QStringLiteral("zuvDesktopBackgroundPicker"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);

        m_preview = new DesktopBackgroundPreview(120, this);
        m_preview->setObjectName(QStringLiteral("desktop-background-preview"));
        m_preview->setFixedHeight(160);
        column->addWidget(m_preview);

        // The build helpers append to the same column, so the order of these calls is the order on
        // screen.
        buildCustomerControls(column);

        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        column->addWidget(line);
        column->addWidget(heading(QStringLiteral("Pozadina"), this));

        m_choicesScroll = new QScrollArea(this);
        m_choicesScroll->setObjectName(QStringLiteral("desktop-texture-scroll"));
        m_choicesScroll->setFixedHeight(102);
        m_choicesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_choicesScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_choicesScroll->setFrameShape(QFrame::NoFrame);
        // Has no parent yet because setWidget takes ownership. The row is filled before that call:
        // the scroll area does not resize its widget later, so it has to take over the full width
        // of the choices.
        auto* row = new QWidget;
        auto* choices = new QHBoxLayout(row);
        choices->setContentsMargins(0, 0, 0, 0);
        choices->setSpacing(8);
        addChoice(choices, QString(), QStringLiteral("Bez slike"));
        for (const auto& [id, label] : DesktopBackgroundSettings::textures())
            addChoice(choices, id, label);
        // Has to be the last choice added, since refreshCustomThumbnail takes the last entry of
        // m_choices for the user's own picture.
        addChoice(choices, QStringLiteral("custom"), QStringLiteral("Moja pozadina"));
        choices->addStretch(1);
        m_choicesScroll->setWidget(row);
        column->addWidget(m_choicesScroll);

        buildDisplayControls(column);

        // The textures are drawn by the program itself, so there is no picture source to credit.
        column->addWidget(note(QStringLiteral("Izbor se pamti za ovog korisnika i uređaj u svim firmama."), this));
        m_error = new QLabel(this);
        m_error->setObjectName(QStringLiteral("desktop-background-error"));
        m_error->setWordWrap(true);
        m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
        column->addWidget(m_error);
        column->addStretch(1);
    }

    // The dialog's three buttons live in its action row.
    void setButtons(QPushButton* defaults, QPushButton* save, QPushButton* cancel)
    {
        // The dialog makes its buttons around a finished picker, so they come in here and not
        // through the constructor. Until then refresh leaves them out.
        m_defaults = defaults;
        m_save = save;
        m_cancel = cancel;
        connect(defaults, &QPushButton::clicked, this, [this] {
            // Both picks are dropped along with the draft; a customer picture left behind would
            // still be written by saveDraft. The store keeps the old settings until the user
            // saves.
            m_draft = DesktopBackgroundSettings();
            m_pickedBackground.reset();
            m_pickedCustomer.reset();
            refresh();
        });
        connect(save, &QPushButton::clicked, this, [this] { saveDraft(); });
        connect(cancel, &QPushButton::clicked, this, [this] { close(); });
        // Fills the controls for the first time, buttons included.
        refresh();
        // "Odustani" has the first focus.
        zuvSetInitialFocus(cancel);
    }

    // Esc and the frame's close: refused while a pick or a save runs.
    void close()
    {
        // The surface is not owned here; the QPointer turns null if it is destroyed first.
        if (!m_busy && m_surface)
            m_surface->finish();
    }

private:
    // Adds one tile to the row and to m_choices in the same order. The plain tile and the textures
    // get their thumbnail here once; the custom tile gets its own from refreshCustomThumbnail, as
    // it can change while the dialog is open.
    void addChoice(QHBoxLayout* row, const QString& key, const QString& label)
    {
        auto* choice = new BackgroundChoice(key, label, row->parentWidget());
        if (key.isEmpty()) {
            QPixmap plain(100, 52);
            plain.fill(QColor::fromRgba(0xFFE8EAF0));
            choice->thumbnail()->setPixmap(plain);
        } else if (key != QLatin1String("custom")) {
            choice->thumbnail()->setPixmap(filled(desktopTextureImage(key), QSize(100, 52)));
        }
        // The key is captured by value because the closure outlives this call.
        choice->onTap = [this, key] {
            if (m_busy)
                return;
            // Asks for a file only when there is neither a stored path nor a fresh pick; otherwise
            // the tile just switches back to the picture already known. The texture is left alone
            // here, so a cancelled pick keeps the former choice, and pick sets it on success.
            if (key == QLatin1String("custom") && !m_draft.customPath && !m_pickedBackground) {
                pick(false);
                return;
            }
            m_draft.texture = key; // the layout stays as it is
            refresh();
        };
        row->addWidget(choice);
        m_choices.append(choice);
    }

    void buildCustomerControls(QVBoxLayout* column)
    {
        column->addWidget(heading(QStringLiteral("Centralna slika / reklama korisnika"), this));
        // Each row wraps where the dialog is narrow, its controls whole.
        ZuvFlowLayout* first = ZuvFlowLayout::inNewBox(this, 8);
        first->parentWidget()->setObjectName(QStringLiteral("desktop-background-customer"));
        m_showCustomer = new QCheckBox(QStringLiteral("Prikaži sliku"), this);
        connect(m_showCustomer, &QCheckBox::toggled, this, [this](bool on) {
            // refresh calls setChecked on this box too; without the check a changed state would
            // come back through toggled and start refresh inside refresh.
            if (m_refreshing)
                return;
            m_draft.showCustomerLogo = on;
            refresh();
        });
        first->addWidget(m_showCustomer);
        m_pickCustomer = new QPushButton(zuvIcon(ZuvIcon::AddPhoto), QStringLiteral("Izaberi centralnu sliku…"), this);
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle.
        connect(m_pickCustomer, &QPushButton::clicked, this, [this] { pick(true); });
        first->addWidget(m_pickCustomer);
        m_removeCustomer = new QPushButton(QStringLiteral("Ukloni centralnu sliku"), this);
        connect(m_removeCustomer, &QPushButton::clicked, this, [this] {
            // The fresh pick has to go as well as the stored path, because hasCustomerPicture
            // counts either.
            m_pickedCustomer.reset();
            // withoutCustomerLogo hands back the changed settings, so they have to be assigned to
            // the draft.
            m_draft = m_draft.withoutCustomerLogo();
            refresh();
        });
        first->addWidget(m_removeCustomer);
        column->addWidget(first->parentWidget());

        ZuvFlowLayout* second = ZuvFlowLayout::inNewBox(this, 8);
        m_transparent = new QCheckBox(QStringLiteral("Transparentna pozadina slike"), this);
        connect(m_transparent, &QCheckBox::toggled, this, [this](bool on) {
            if (m_refreshing)
                return;
            m_draft.customerTransparent = on;
            refresh();
        });
        second->addWidget(m_transparent);
        m_keyColor = new QPushButton(QStringLiteral("Boja koja postaje providna…"), this);
        m_keyColor->setObjectName(QStringLiteral("desktop-background-key-color"));
        connect(m_keyColor, &QPushButton::clicked, this, [this] { chooseKeyColor(); });
        second->addWidget(m_keyColor);
        // A box of its own, so that the text and the slider wrap together and refresh can hide
        // both at once.
        m_toleranceRow = new QWidget(this);
        m_toleranceRow->setFixedWidth(260);
        auto* tolerance = new QHBoxLayout(m_toleranceRow);
        tolerance->setContentsMargins(0, 0, 0, 0);
        m_toleranceText = new QLabel(m_toleranceRow);
        m_toleranceText->setObjectName(QStringLiteral("desktop-background-tolerance"));
        m_toleranceText->setMinimumWidth(96);
        tolerance->addWidget(m_toleranceText);
        m_tolerance = new QSlider(Qt::Horizontal, m_toleranceRow);
        // QSlider clamps to its range, so a value set through this control stays within 0 to 100.
        m_tolerance->setRange(0, 100);
        m_tolerance->setSingleStep(1);
        tolerance->addWidget(m_tolerance, 1);
        // While dragging only the number follows; the draft (and the preview's transparency, which
        // is worked out anew for each tolerance) changes when the drag ends.
        connect(m_tolerance, &QSlider::valueChanged, this, [this](int value) {
            if (m_refreshing)
                return;
            // Keys and the wheel change the value with the slider up, so they go straight into the
            // draft. In a drag from 20 to 35 the text shows 35 while the draft stays at 20.
            if (m_tolerance->isSliderDown()) {
                m_liveTolerance = value;
                showTolerance();
            } else {
                m_liveTolerance.reset();
                m_draft.customerKeyTolerance = value;
                refresh();
            }
        });
        // The last valueChanged of a drag came while the slider was still down and left the draft
        // alone, so the end value is taken over here.
        connect(m_tolerance, &QSlider::sliderReleased, this, [this] {
            m_liveTolerance.reset();
            m_draft.customerKeyTolerance = m_tolerance->value();
            refresh();
        });
        second->addWidget(m_toleranceRow);
        column->addWidget(second->parentWidget());
        column->addWidget(note(QStringLiteral("Slika se centrira u originalnoj veličini bez uvećavanja; samo prevelika slika "
                                              "smanjuje se da stane. PNG zadržava providnost."),
                               this));
    }

    void buildDisplayControls(QVBoxLayout* column)
    {
        // Side by side, wrapping where the dialog is narrow.
        ZuvFlowLayout* row = ZuvFlowLayout::inNewBox(this, 8);
        row->parentWidget()->setObjectName(QStringLiteral("desktop-background-display"));
        auto* modeBox = new QWidget(this);
        modeBox->setFixedWidth(210);
        auto* modeColumn = new QVBoxLayout(modeBox);
        modeColumn->setContentsMargins(0, 0, 0, 0);
        modeColumn->addWidget(new QLabel(QStringLiteral("Prikaz pozadine"), modeBox));
        m_mode = new QComboBox(modeBox);
        m_mode->setObjectName(QStringLiteral("desktop-background-mode"));
        // Each entry carries its enum value as item data, so the handler and refresh do not depend
        // on the order of the list.
        m_mode->addItem(QStringLiteral("Pločice"), int(DesktopImageMode::tile));
        m_mode->addItem(QStringLiteral("Uklopi"), int(DesktopImageMode::contain));
        m_mode->addItem(QStringLiteral("Popuni"), int(DesktopImageMode::cover));
        // Connected after the entries are added: the first addItem moves the index from -1 to 0,
        // and a connected handler would write that mode into the draft and refresh controls that
        // are not built yet.
        connect(m_mode, &QComboBox::currentIndexChanged, this, [this](int index) {
            // The index is -1 when no entry is current, as after a findData that found nothing.
            if (m_refreshing || index < 0)
                return;
            m_draft.mode = DesktopImageMode(m_mode->itemData(index).toInt());
            refresh();
        });
        modeColumn->addWidget(m_mode);
        row->addWidget(modeBox);
        m_pickBackground = new QPushButton(zuvIcon(ZuvIcon::FolderOpen), QStringLiteral("Izaberi sliku za pozadinu…"), this);
        connect(m_pickBackground, &QPushButton::clicked, this, [this] { pick(false); });
        row->addWidget(m_pickBackground);
        m_showLogo = new QCheckBox(QStringLiteral("Prikaži ARVEN logo"), this);
        connect(m_showLogo, &QCheckBox::toggled, this, [this](bool on) {
            if (m_refreshing)
                return;
            m_draft.showLogo = on;
            refresh();
        });
        row->addWidget(m_showLogo);
        column->addWidget(row->parentWidget());
    }

    // Counts a picture that is picked but not saved as well as a stored path; it does not look
    // whether the stored file can be read.
    bool hasCustomerPicture() const { return m_pickedCustomer || m_draft.customerLogoPath; }

    void showTolerance()
    {
        m_toleranceText->setText(QStringLiteral("Tolerancija: %1").arg(m_liveTolerance.value_or(m_draft.customerKeyTolerance)));
    }

    // Every control from the draft; signals of the controls are ignored meanwhile.
    void refresh()
    {
        // The setters below emit the same signals as the user's own changes. No path leaves this
        // method before the flag is cleared at its end.
        m_refreshing = true;
        const bool enabled = !m_busy;
        // The picks are passed beside the draft because an unsaved picture has no path in it yet.
        m_preview->setBackground(m_draft, m_pickedBackground, m_pickedCustomer);
        // as_const keeps the loop from detaching the implicitly shared list.
        for (BackgroundChoice* choice : std::as_const(m_choices)) {
            choice->setSelected(choice->key() == m_draft.texture);
            choice->setEnabled(enabled);
        }
        refreshCustomThumbnail();
        const bool customer = hasCustomerPicture();
        m_showCustomer->setChecked(m_draft.showCustomerLogo);
        m_showCustomer->setEnabled(enabled && customer);
        m_pickCustomer->setEnabled(enabled);
        m_removeCustomer->setEnabled(enabled && customer);
        m_transparent->setChecked(m_draft.customerTransparent);
        m_transparent->setEnabled(enabled);
        m_keyColor->setEnabled(enabled && m_draft.customerTransparent);
        QPixmap swatch(18, 18);
        swatch.fill(QColor::fromRgba(QRgb(m_draft.customerKeyColor)));
        {
            // The inner scope ends the painter before the pixmap becomes an icon. A rectangle of
            // width 17 drawn with a one pixel pen covers the columns 0 to 17, the outer edge of
            // the 18 pixel swatch.
            QPainter border(&swatch);
            border.setPen(QColor(0x9e, 0x9e, 0x9e));
            border.drawRect(0, 0, 17, 17);
        }
        m_keyColor->setIcon(QIcon(swatch));
        m_toleranceRow->setVisible(m_draft.customerTransparent);
        m_tolerance->setEnabled(enabled);
        // During a drag the draft still holds the old tolerance, and setting it would pull the
        // handle back from under the mouse.
        if (!m_tolerance->isSliderDown())
            m_tolerance->setValue(m_draft.customerKeyTolerance);
        showTolerance();
        m_mode->setCurrentIndex(m_mode->findData(int(m_draft.mode)));
        m_mode->setEnabled(enabled);
        m_pickBackground->setEnabled(enabled);
        m_showLogo->setChecked(m_draft.showLogo);
        m_showLogo->setEnabled(enabled);
        m_error->setText(m_errorText);
        m_error->setVisible(!m_errorText.isEmpty());
        // The three buttons are set together, so this one test stands for all of them.
        if (m_save) {
            m_save->setText(m_busy ? QStringLiteral("Sačekajte…") : QStringLiteral("Sačuvaj"));
            m_save->setEnabled(enabled);
            m_defaults->setEnabled(enabled);
            m_cancel->setEnabled(enabled);
        }
        m_refreshing = false;
    }

    void refreshCustomThumbnail()
    {
        BackgroundChoice* custom = m_choices.isEmpty() ? nullptr : m_choices.last();
        if (!custom)
            return;
        // Names the picture now shown: "#7" for a pick with the id 7, the stored path without a
        // pick, empty for neither.
        const QString key = m_pickedBackground ? QStringLiteral("#") + QString::number(m_pickedBackground->id)
                                               : m_draft.customPath.value_or(QString());
        // refresh runs after each edit, so the picture is decoded again only when its key changes.
        // The second test is for the first run, when an empty key equals the initial one but no
        // icon is set yet.
        if (key == m_customThumbnailKey && !custom->thumbnail()->pixmap().isNull())
            return;
        m_customThumbnailKey = key;
        if (key.isEmpty()) {
            custom->thumbnail()->setPixmap(iconPixmap(ZuvIcon::AddPhoto, 32));
            return;
        }
        QImage image;
        if (m_pickedBackground)
            image.loadFromData(m_pickedBackground->png);
        else
            image.load(*m_draft.customPath);
        // A file that is missing or cannot be decoded gets the broken-image icon, which then stays
        // until the key changes.
        custom->thumbnail()->setPixmap(image.isNull() ? iconPixmap(ZuvIcon::BrokenImage, 32) : filled(image, QSize(100, 52)));
    }

    void setBusy(bool busy)
    {
        m_busy = busy;
        // Only the start of new work clears the last error; ending it leaves the text for refresh
        // to show.
        if (busy)
            m_errorText.clear();
        refresh();
    }

    // Takes one picture from the file dialog to the draft; the argument says whether it becomes
    // the customer picture or the background. A cancelled or failed pick leaves the draft and any
    // earlier pick unchanged.
    QCoro::Task<void> pick(bool customer)
    {
        // The widget can be destroyed while the file dialog is open or the picture is being worked
        // on, so members are touched after those points only once self has been checked.
        QPointer<DesktopBackgroundPicker> self(this);
        setBusy(true);
        try {
            const QString path = choosePictureFile(this);
            if (!self)
                co_return;
            if (path.isEmpty()) {
                setBusy(false);
                co_return;
            }
            // Tested before reading, so an oversized file is not loaded into memory. A file of
            // exactly the limit still passes.
            if (QFileInfo(path).size() > kDesktopImageByteLimit)
                throw AppError(QStringLiteral("Slika može imati najviše 20 MB."));
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw AppError(file.errorString());
            const QByteArray bytes = file.readAll();
            file.close();
            // The lambda holds its own copy of the bytes, cheap through implicit sharing, and so
            // needs neither the widget nor this frame. The coroutine is suspended meanwhile and
            // the event loop goes on; an exception from the work surfaces at the co_await and ends
            // in the handlers below.
            QFuture<QByteArray> normalizing = runAsync([bytes] { return normalizeDesktopImage(bytes); });
            const QByteArray png = co_await normalizing;
            if (!self)
                co_return;
            if (customer) {
                m_pickedCustomer = DesktopPickedImage::fromPng(png);
                // A newly picked customer picture is shown at once, even if the box was unticked
                // before.
                m_draft.showCustomerLogo = true;
            } else {
                m_pickedBackground = DesktopPickedImage::fromPng(png);
                m_draft.texture = QStringLiteral("custom");
                // A new background starts in cover mode, while choosing its tile again later
                // leaves the mode alone.
                m_draft.mode = DesktopImageMode::cover;
            }
        } catch (const AppError& failure) {
            if (self)
                m_errorText = QStringLiteral("Slika nije učitana: ") + failure.message();
        } catch (const std::exception& failure) {
            if (self)
                m_errorText = QStringLiteral("Slika nije učitana: ") + QString::fromUtf8(failure.what());
        }
        if (self) {
            m_busy = false;
            refresh();
        }
    }

    // Writes the picture files first, then the record that names them, and then ends the dialog.
    // An AppError from any of these steps keeps the dialog open with its draft.
    void saveDraft()
    {
        if (m_busy)
            return;
        setBusy(true);
        try {
            // A copy, so that after a failure the draft has no half-finished paths and the picks
            // are still in memory for the next try.
            DesktopBackgroundSettings settings = m_draft;
            // A picked background is kept only while it is the chosen one.
            if (settings.texture == QLatin1String("custom") && m_pickedBackground)
                settings.customPath = DesktopBackgroundStore::saveImage(m_pickedBackground->png);
            // Unlike the background, a picked customer picture is saved even when it is set not to
            // be shown.
            if (m_pickedCustomer)
                settings.customerLogoPath = DesktopBackgroundStore::saveImage(m_pickedCustomer->png);
            DesktopBackgroundStore::save(m_session, settings);
            m_busy = false;
            if (m_surface)
                m_surface->finish();
            return;
        } catch (const AppError& failure) {
            m_errorText = QStringLiteral("Pozadina nije sačuvana: ") + failure.message();
        }
        m_busy = false;
        refresh();
    }

    QCoro::Task<void> chooseKeyColor()
    {
        QPointer<DesktopBackgroundPicker> self(this);
        QCoro::Task<std::optional<QColor>> asking = showZuvColorPicker(this, QColor::fromRgba(QRgb(m_draft.customerKeyColor)));
        const std::optional<QColor> color = co_await std::move(asking);
        // Without an answer the key colour stays as it was.
        if (!self || !color)
            co_return;
        // rgba() gives unsigned 32-bit ARGB. Opaque red is 0xFFFF0000, or 4294901760, which does
        // not fit a signed 32-bit int; the draft therefore holds a qint64.
        m_draft.customerKeyColor = qint64(color->rgba());
        refresh();
    }

    QPointer<ZuvDialogSurface> m_surface;
    ZuvDesktopSession m_session;
    DesktopBackgroundSettings m_draft;
    // The picks exist only in memory and become files in saveDraft; the draft gets no path for
    // them before that.
    std::optional<DesktopPickedImage> m_pickedBackground;
    std::optional<DesktopPickedImage> m_pickedCustomer;
    bool m_busy = false;
    bool m_refreshing = false;
    QString m_errorText;
    // Holds the slider's value during a drag and is empty otherwise, when showTolerance falls back
    // to the draft.
    std::optional<int> m_liveTolerance;
    QString m_customThumbnailKey;

    DesktopBackgroundPreview* m_preview = nullptr;
    QScrollArea* m_choicesScroll = nullptr;
    QList<BackgroundChoice*> m_choices;
    QCheckBox* m_showCustomer = nullptr;
    QPushButton* m_pickCustomer = nullptr;
    QPushButton* m_removeCustomer = nullptr;
    QCheckBox* m_transparent = nullptr;
    QPushButton* m_keyColor = nullptr;
    QWidget* m_toleranceRow = nullptr;
    QLabel* m_toleranceText = nullptr;
    QSlider* m_tolerance = nullptr;
    QComboBox* m_mode = nullptr;
    QPushButton* m_pickBackground = nullptr;
    QCheckBox* m_showLogo = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_defaults = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace

bool desktopBackgroundPickerOpen()
{
    return g_pickerOpen;
}

QCoro::Task<void> showDesktopBackgroundPicker(QWidget* context, ZuvDesktopSession session)
{
    if (g_pickerOpen)
        co_return;
    // There is no suspension between the test and this line, so two calls cannot both get past it.
    g_pickerOpen = true;
    struct Flag
    {
        // A destructor clears the flag on each way out: an early co_return, an exception or the
        // normal end. Locals of a coroutine live across its suspensions, so the flag holds for as
        // long as the dialog is awaited.
        ~Flag() { g_pickerOpen = false; }
    } flag;
    QPointer<QWidget> caller(context);
    const DesktopBackgroundSettings settings = DesktopBackgroundStore::load(session);
    // A null context ends here too, before a dialog is built on it.
    if (!caller)
        co_return;
    ZuvDialogOptions options;
    // Closing is left to the picker's own close, which can refuse while a pick or a save runs.
    options.barrierDismissible = false;
    options.showHelp = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* picker = new DesktopBackgroundPicker(parent, session, settings);
            ZuvResizableAlertConfig config;
            config.session = session;
            config.geometryId = QStringLiteral("desktop-background-v2");
            config.title = QStringLiteral("Pozadina radne površine");
            config.size = QSizeF(1500, 740);
            config.minimumSize = QSizeF(420, 420);
            config.contentPadding = QMargins(16, 12, 16, 12);
            // Holds a QPointer, so an Escape that comes after the picker is gone does nothing.
            config.onEscape = [picker = QPointer<DesktopBackgroundPicker>(picker)] {
                if (picker)
                    picker->close();
            };
            auto* dialog = new ZuvResizableAlertDialog(parent, config, picker);
            ZuvConfirmDialog* actions = dialog->confirmDialog();
            QPushButton* defaults = actions->addLeadingAction(QStringLiteral("Podrazumevano"));
            defaults->setObjectName(QStringLiteral("desktop-background-defaults"));
            QPushButton* save = actions->addAction(QStringLiteral("Sačuvaj"), ZuvConfirmDialog::ActionStyle::Filled);
            save->setObjectName(QStringLiteral("desktop-background-save"));
            QPushButton* cancel = actions->addAction(QStringLiteral("Odustani"), ZuvConfirmDialog::ActionStyle::Text, true);
            cancel->setObjectName(QStringLiteral("desktop-background-cancel"));
            // Comes last, since setButtons refreshes the buttons and gives one of them the focus,
            // so they have to exist.
            picker->setButtons(defaults, save, cancel);
            return dialog;
        },
        options);
    // Keeps this coroutine, and with it the open flag, alive until the dialog has ended.
    co_await zuvDialogResult(surface);
}

} // namespace zuv
