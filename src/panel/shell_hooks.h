#pragma once
#include <QString>
// The parameter panel as the rest of the program calls it.

// The refresh that every change ends with (update_screen): the panel laid
// out for the model and mode, the change marks, the battery, the status
// reports, the validation rules and the patient's name. Message boxes it
// raises are shown in order once the outermost refresh has finished.
void update_screen();

// True once the patient sheet, a PDF report or a JPEG picture was saved and
// no change is pending since (SessionSaved); the exit asks to save otherwise.
bool sessionSaved();
// The patient sheet, a PDF report or a JPEG picture has been saved.
void setSessionSaved();

// Every common value button of the panel shows "......" (a pacemaker
// outside the catalogue was identified).
void Blank_dots();

// The change mark (black or blue) that the last refresh gave a box of the
// AV delay dialog ("chkLvFst" or "chkLVOnly"); the dialog shows it when it
// is loaded after that refresh.
class QColor;
QColor favBoxMark(const QString& box);
