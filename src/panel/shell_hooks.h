#pragma once
// The refresh of the parameter panel that every change ends with.
void update_screen();

// True once the patient sheet, a PDF report or a JPEG picture was saved and
// no change is pending since (SessionSaved); the exit asks to save otherwise.
bool sessionSaved();

// Every parameter button of the panel shows "......" (no model to show).
void Blank_dots();
