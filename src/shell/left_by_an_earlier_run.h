#pragma once
// At start-up, what an earlier run of the program on this workstation left
// on record besides a temporary program: the threshold tests whose end it
// owed (told, and ended once their pacemakers are identified under the wand)
// and the entries it could not write (written into their logs now, and the
// clinician told which were written late and which still cannot be).
void takeUpWhatAnEarlierRunLeft();
