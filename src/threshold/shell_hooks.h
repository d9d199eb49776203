#pragma once
// Opens the threshold test window `Fthr` for a live test (ThrTestOpen true),
// modeless and owned by `owner`.
class QWidget;
void show_Fthr(QWidget* owner);
