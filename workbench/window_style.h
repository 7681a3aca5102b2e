// The window's style: Fusion, with the few standard icons the window needs before it is shown
// drawn in code. Reading them from Qt's image files would load every image-format plugin
// during start-up; those load later, the first time an image is read.
#pragma once

#include <QProxyStyle>

class WindowStyle : public QProxyStyle {
 public:
    WindowStyle();
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
