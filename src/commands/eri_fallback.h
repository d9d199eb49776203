#pragma once
// The elective-replacement fallback `PacerAtERI`: a pacemaker that asks for
// the wand to be repositioned while its serial was entered at start-up is
// shown with that serial, "ERI" in red, the model its serial range names and
// that model's power-on defaults, the panel blanked and disabled.
void PacerAtERI();
