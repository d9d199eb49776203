/*
 * Renders a widget into a bitmap and hands it to the JPEG export under a free name. The name is
 * settled before the picture is taken, so `path` may be filled even when `ok` is false.
 */
#include "reports/report_jpeg_grab.h"

#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "docwriters/dib_capture.h"
#include "reports/report_jpeg_export.h"

namespace report {

JpegExportResult saveWidgetAsJpeg(QWidget* widget, const QString& chosenPath, NewFileAccess access) {
    JpegExportResult r;
    if (!widget) {
        r.error = QStringLiteral("there is no window to save");
        return r;
    }
    // QFileInfo::exists follows links and is false for a link whose target is gone; the second
    // test makes such a name count as taken.
    const auto name = freeJpegName(chosenPath.toStdString(), [](const std::string& path) {
        return QFileInfo::exists(QString::fromStdString(path)) || QFileInfo(QString::fromStdString(path)).isSymLink();
    });
    if (!name) {
        r.error = QStringLiteral("no free file name is left beside %1").arg(chosenPath);
        return r;
    }
    r.path = QString::fromStdString(*name);

    QImage picture = widget->grab().toImage();
    // On a scaled display the grab holds more pixels than the widget's logical size; ratio 1 makes
    // both sizes agree.
    picture.setDevicePixelRatio(1.0);
    dib::cImage bitmap;
    std::int16_t bitCount = 0;
    if (picture.isNull() || !dib::CopyStdPicture(bitmap, picture, bitCount)) {
        r.error = QStringLiteral("the window could not be captured");
        return r;
    }
    const JpegWriteResult written = writeJpegFile(bitmap, *name, access);
    r.ok = written.ok;
    if (!written.ok) r.error = QString::fromStdString(written.error);
    return r;
}

}  // namespace report
