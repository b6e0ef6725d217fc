/*
 * Builds a page with a title bar and one centred message, and registers a factory for it under "Z"
 * during static initialisation. Code that looks up "Z" in the registry can thus open the page
 * without naming its class.
 */
#include "tools/zarade_home_page.h"

#include "app/desktop/zuv_module_registry.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

ZaradeHomePage::ZaradeHomePage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("zaradeHomePage"));
    auto* column = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* back = new QToolButton(this);
    back->setObjectName(QStringLiteral("zaradeNazad"));
    zuvSetIconOnly(back, ZuvIcon::Back, QStringLiteral("Nazad"));
    // close() only hides the page unless whoever opened it has set Qt::WA_DeleteOnClose.
    connect(back, &QToolButton::clicked, this, &QWidget::close);
    bar->addWidget(back);
    auto* title = new QLabel(QStringLiteral("<b>Zarade</b>"), this);
    zuvSetDesignFont(title, 22);
    bar->addWidget(title, 1);
    column->addLayout(bar);
    auto* line = new QLabel(QStringLiteral("Modul Zarade je u pripremi."), this);
    line->setObjectName(QStringLiteral("zaradePoruka"));
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line, 1);
}

namespace {

// The comma expression drops the call's result and yields true, so initialising the constant runs
// the registration. The page is created without a parent, so the caller must take ownership.
const bool kRegistered = (ZuvModuleRegistry::registerPage(QStringLiteral("Z"), [](const AppSession&, bool) -> QWidget* { return new ZaradeHomePage; }),
                          true);

} // namespace

} // namespace zuv
