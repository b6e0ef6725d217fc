#include "tools/alati_home_page.h"

#include "app/server/api_client.h"
#include "tools/alati_nbs_page.h"
#include "tools/alati_scan_page.h"
#include "tools/kontejner_page.h"
#include "ui/desktop/zuv_desktop_textures.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QPixmap>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace zuv {

namespace {

// The product logo of the title bars, 76 by 42, fitted.
QLabel* productLogo(QWidget* parent, const QString& name)
{
    auto* logo = new QLabel(parent);
    logo->setObjectName(name);
    logo->setAccessibleName(QStringLiteral("ZUV logo"));
    logo->setFixedSize(76, 42);
    logo->setPixmap(desktopProductLogoFitted(QSize(76, 42), parent->devicePixelRatioF()));
    return logo;
}

// A full page over its navigator: a title bar with "Nazad" and the page's body, centred.
QWidget* fullPage(ZuvDialogSurface* surface, const QString& name, const QString& title, QWidget* body)
{
    auto* page = new QWidget(surface);
    page->setObjectName(name);
    page->setProperty("zuvFillsArea", true);
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    auto* bar = new QHBoxLayout;
    auto* back = new QToolButton(page);
    back->setObjectName(name + QStringLiteral("Nazad"));
    back->setArrowType(Qt::LeftArrow);
    back->setToolTip(QStringLiteral("Nazad"));
    QObject::connect(back, &QToolButton::clicked, surface, [surface] { surface->finish(); });
    bar->addWidget(back);
    bar->addWidget(productLogo(page, name + QStringLiteral("Logo")));
    bar->addSpacing(8);
    auto* caption = new QLabel(QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b>"), page);
    caption->setStyleSheet(QStringLiteral("font-size: 16pt;"));
    bar->addWidget(caption, 1);
    column->addLayout(bar);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget(scroll);
    auto* centre = new QHBoxLayout(holder);
    centre->addStretch(0);
    centre->addWidget(body, 1);
    centre->addStretch(0);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    return page;
}

QPushButton* card(QWidget* parent, const QString& name, const QString& title, const QString& subtitle)
{
    auto* b = new QPushButton(title + QStringLiteral("\n") + subtitle + QStringLiteral("   ›"), parent);
    b->setObjectName(name);
    b->setMinimumHeight(64);
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 14px;"));
    return b;
}

QCoro::Task<> showPage(QWidget* context, QString name, QString title, QWidget* body)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.constrainToParent = false;
    QPointer<ZuvDialogSurface> surface =
        showZuvDialog(context, [&](ZuvDialogSurface* s) { return fullPage(s, name, title, body); }, options);
    // Esc goes back a page as "Nazad" does, and from the tools window itself as "Izlaz" does.
    surface->setEscapeCloses(true);
    co_await zuvDialogResult(surface);
}

} // namespace

QCoro::Task<> showAlatiHomePage(QWidget* context, QString centralUrl, QString authorization, QString userId)
{
    auto* body = new QWidget;
    body->setMaximumWidth(560);
    auto* column = new QVBoxLayout(body);
    QPushButton* scanner = card(body, QStringLiteral("alatiKarticaSkener"), QStringLiteral("PDF skener dokumenata"),
                                QStringLiteral("Skeniranje i čuvanje PDF dokumenata"));
    column->addWidget(scanner);
    QPushButton* shared = card(body, QStringLiteral("alatiKarticaKontejner"), QStringLiteral("Zajednička dokumenta"),
                               QStringLiteral("Zajednička radna površina dokumenata firme"));
    // Offered only when the server names a firm with shared documents for this login.
    shared->hide();
    column->addWidget(shared);
    QPushButton* nbs = card(body, QStringLiteral("alatiKarticaNbs"), QStringLiteral("Provera kod NBS"), QStringLiteral("Provera firme i tekućih računa"));
    column->addWidget(nbs);
    auto* exitRow = new QHBoxLayout;
    exitRow->addStretch(1);
    auto* exit = new QPushButton(QStringLiteral("Izlaz"), body);
    exit->setObjectName(QStringLiteral("alatiIzlaz"));
    exitRow->addWidget(exit);
    column->addLayout(exitRow);
    column->addStretch(1);
    QObject::connect(nbs, &QPushButton::clicked, body, [body, centralUrl, authorization] {
        QCoro::Task<> page = showPage(body, QStringLiteral("alatiNbs"), QStringLiteral("Provera kod NBS"), new AlatiNbsPage(centralUrl, authorization));
        (void)page;
    });
    QObject::connect(scanner, &QPushButton::clicked, body, [body, centralUrl, authorization, userId] {
        QCoro::Task<> page = showPage(body, QStringLiteral("alatiSkenerStrana"), QStringLiteral("PDF skener dokumenata"),
                                      new AlatiScanPage(centralUrl, authorization, userId));
        (void)page;
    });
    QObject::connect(shared, &QPushButton::clicked, body, [body, centralUrl, authorization] {
        QCoro::Task<> page = showPage(body, QStringLiteral("alatiKontejnerStrana"), QStringLiteral("Zajednička dokumenta"),
                                      new KontejnerPage(centralUrl, authorization));
        (void)page;
    });
    [](QPointer<QPushButton> card, QString url, QString authorization) -> QCoro::Task<> {
        bool available = false;
        try {
            QFuture<QList<QJsonObject>> firms = server::ApiClient(url).containerFirms(authorization);
            const QList<QJsonObject> rows = co_await firms;
            available = !rows.isEmpty();
        } catch (const std::exception&) {
            available = false; // no message: the card stays hidden
        }
        if (card)
            card->setVisible(available);
    }(shared, centralUrl, authorization);
    QCoro::Task<> page = showPage(context, QStringLiteral("alatiHome"), QStringLiteral("Alati"), body);
    QObject::connect(exit, &QPushButton::clicked, body, [body] {
        if (auto* surface = ZuvDialogSurface::of(body))
            surface->finish();
    });
    co_await std::move(page);
}

} // namespace zuv
