// libzuv_app.so is assembled from the folder libraries; this file only gives the target a source.
namespace zuv { int appLibraryAnchor() { return 0; } }
