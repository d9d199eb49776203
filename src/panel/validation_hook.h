#pragma once
// The validation rules that end every refresh (chkpara): they paint the
// controls of broken rules red, set the pacemaker commands, and return the
// violation text for the message box (empty when every rule holds).
#include <QString>

QString chkpara();
