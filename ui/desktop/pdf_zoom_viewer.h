#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QElapsedTimer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QThread;

namespace zuv {

class ZuvPdfRenderWorker;
class ZuvPdfPageArea;

// The page view of every PDF: the pages one below the other on a grey backdrop, zoom 1x to 5x
// (buttons, Ctrl+wheel), reading size or whole-page fit, scrolling by keys, wheel and dragging.
// Pages are rendered at 180 dpi on a worker thread that owns its own document, only the visible
// pages and one neighbour each side (at most 8); results of an older load or of pages no longer
// wanted are dropped.
class ZuvPdfZoomViewer : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRenderDpi = 180;
    static constexpr int kMaxWantedPages = 8;

    explicit ZuvPdfZoomViewer(const QByteArray& pdf, std::optional<ZuvDesktopSession> session = std::nullopt,
                              QWidget* parent = nullptr);
    ~ZuvPdfZoomViewer() override;

    double scale() const { return m_scale; }
    bool fitWholePage() const { return m_fitWholePage; }
    QPointF offset() const { return {m_x, m_y}; }
    std::optional<QList<QSizeF>> pageSizes() const { return m_pageSizes; }
    QString loadError() const { return m_loadError; }
    QList<int> wantedPages() const { return m_wanted; }
    QList<int> renderedPages() const { return m_images.keys(); }
    QSet<int> failedPages() const { return m_failed; }
    double pageWidth() const;
    double contentHeight() const { return m_contentHeight; }
    QSizeF viewportSize() const { return {m_viewportWidth, m_viewportHeight}; }
    // The text the page area shows instead of sheets, when it does.
    QString statusText() const;
    // True until the document's first page is measured: the page area shows the busy circle.
    bool loading() const;
    // True while the page area turns a busy circle (the document or a shown page still loading).
    bool showsBusy() const;

    void setScale(double target);
    void toggleFit();
    void scrollTo(double y);
    void moveTo(double x, double y, double s);
    // Saves the zoom and fit as the operator's PDF view.
    void rememberView();

    // For tests: the pages and sheet tops of the current layout.
    QList<double> sheetTops() const { return m_tops; }

    // True once every page is measured and every wanted page has an image or failed.
    bool idle() const;

    // The viewer writes its timing marks into the preview timing log (zuv_preview_timing.h):
    // "first_page_start" when a load begins and "first_page_frame" after the frame that first shows
    // page 1, with the milliseconds since the start.

signals:
    void pagesChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class ZuvPdfPageArea;
    void onFirstPage(int generation, const QImage& image, const QSizeF& points, const QString& error);
    void onPageSizes(int generation, const QList<QSizeF>& sizes);
    void onRendered(int generation, int page, const QImage& image);
    void layoutPages();
    void requestPages(const QList<int>& pages);
    void renderNext();
    void updateBar();
    void restoreView();
    void wheel(QWheelEvent* event);

    QByteArray m_pdf;
    QElapsedTimer m_loadClock;
    std::optional<ZuvDesktopSession> m_session;
    QThread* m_thread = nullptr;
    ZuvPdfRenderWorker* m_worker = nullptr;
    int m_generation = 0;
    std::optional<QList<QSizeF>> m_pageSizes;
    QHash<int, QImage> m_images;
    QSet<int> m_failed;
    QList<int> m_wanted{0};
    bool m_rendering = false;
    bool m_sizesKnown = false;
    QString m_loadError;
    double m_scale = 1;
    bool m_fitWholePage = false;
    bool m_viewChanged = false;
    bool m_viewRemembered = false;
    bool m_recentrePending = false;
    double m_viewportWidth = 0;
    double m_viewportHeight = 0;
    double m_contentHeight = 0;
    double m_x = 0;
    double m_y = 0;
    QList<double> m_tops;
    std::function<void()> m_unregisterRemember;

    QPushButton* m_toggle150 = nullptr;
    QPushButton* m_zoomOut = nullptr;
    QLabel* m_percent = nullptr;
    QPushButton* m_zoomIn = nullptr;
    QPushButton* m_fit = nullptr;
    ZuvPdfPageArea* m_area = nullptr;
};

} // namespace zuv
