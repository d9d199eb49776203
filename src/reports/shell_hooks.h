#pragma once
// Opens the patient and report sheet `Fprin`, modeless, owned by `owner`.
class QWidget;
void show_Fprin(QWidget* owner);
