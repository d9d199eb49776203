#pragma once
// Save As JPG's picture: the given widget (the report window's client area)
// rendered as it shows itself, its visible children included, through the
// program's bitmap and JPEG encoder into a file under a free name. Only that
// widget is rendered, never an area of the screen, so other windows never
// get into the picture; no bitmap file is written on the way.
#include <QString>

#include "platform/file_writes.h"

class QWidget;

namespace report {

struct JpegExportResult {
    bool ok = false;
    QString path;   // the name written (the chosen one or a free numbered one)
    QString error;  // why not, for the user
};

// `access` as for FileReplacement: OwnerOnly for a picture of patient data
// in the log root.
JpegExportResult saveWidgetAsJpeg(QWidget* widget, const QString& chosenPath,
                                  NewFileAccess access = NewFileAccess::Default);

}  // namespace report
