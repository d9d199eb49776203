#pragma once
// The panel's controls as the main window creates them: the captions and
// colours they carry before the first refresh.
class QWidget;

void initPanelCaptions(QWidget& window);
