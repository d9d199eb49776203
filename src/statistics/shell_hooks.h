#pragma once
// Opens the statistics window of the current model's family (`Fstat`, or
// `fStat_N` when `newerFamily`), modeless, owned by `owner`, in front.
class QWidget;
void show_statistics(QWidget* owner, bool newerFamily);
