#pragma once
// At start-up, what an earlier run of the program on this workstation left
// on record besides a temporary program (what a run kept on this computer
// before it had its log root brought into the log root first,
// shell/records_kept_locally.h): the threshold tests whose end it
// owed (told, and ended once their pacemakers are identified under the wand),
// the entries it could not write (written into their logs now, and the
// clinician told which were written late and which still cannot be), and
// the urgent programmings whose entry it had not placed yet (written by what
// the stream had shown, or told when no pacemaker was identified for one).
void takeUpWhatAnEarlierRunLeft();
