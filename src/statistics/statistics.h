#pragma once
// The statistics windows as the other folders open them. Minimal body until
// this folder implements them.
class QWidget;

// Opens the statistics window of the current model's family (`Fstat`, or
// `fStat_N` when `newerFamily`), modeless, owned by `owner`, in front.
void showStatistics(QWidget* owner, bool newerFamily);
