#pragma once
// Implant data and device services as the other folders start them: lead
// impedance, the pacemaker's clock, patient and implant data in the
// pacemaker's memory, temporary programming and the battery longevity. Each
// show function creates its window modeless, owned by `owner`, and shows it.
#include <functional>

class QWidget;

// Measures the lead impedance (toolbar button 7, the Tools menu's "Impedance").
void measureImpedance();
// The impedance measurement's time-out: shows a hidden main window again.
void impedanceTimedOut();
// The temporary-programming window, starting from rate index 14 of the
// model's table; an open one is closed first.
void showTemporaryProgramming(QWidget* owner);
// A temporary program may run: starting, running, ending, or away from the
// wand (the link lost, or another pacemaker found under it): its one record.
bool temporaryProgrammingRunning();
// Forgets a temporary start given up for want of any status, which its
// pacemaker might still begin late (tests that drive several windows in one process).
void forgetLateTemporaryStart();
// A command (or, with `urgent`, urgent programming) needs the link while a
// temporary program holds it: the program is ended first. True when the
// command may go on: the end was acknowledged, or urgent programming goes on
// whatever came of it; false when the user left the program running.
bool endTemporaryProgramForCommand(bool urgent);
// Closes the temporary-programming window before another command talks to
// the pacemaker: a running program is ended first (the wait is bounded); the
// command state stays as the caller set it.
void closeTemporaryProgramming();
// The same, but the command state is what the temporary program's end left:
// for a command that sets its own state only after this.
void endTemporaryProgramming();
// The interface was found again after a lost link: the pacemaker under the
// wand is identified, and a temporary program it may still run gets its end
// sequence before anything else is sent.
void endTemporaryProgramAfterLostLink();
// An interrogation identified the pacemaker in hand: a temporary program that
// may still run in it, away from the wand until now, is ended once the link is free.
void endTemporaryProgramIfBackUnderWand();
// The program's close: a running temporary program is ended first and
// `continueClose` called once it has ended; false when none runs.
bool endTemporaryProgrammingBeforeExit(std::function<void()> continueClose);
// At start-up: a record of a temporary program kept by an earlier run of the
// program (stopped while a pacemaker may have run it) stands again, away from
// the wand, its window open and the clinician told; a damaged record is
// reported and set aside, never trusted in silence.
void resumeTemporaryRecord(QWidget* owner);
// The stream carries a running temporary program's statuses that no
// identification has settled yet (telemetry::runningStatusesStand()): with
// no record (or one away from the wand), the pacemaker under the wand is
// identified and its end offered. Run once the link is free.
void noticeTemporaryStatuses(QWidget* owner);
// The temporary program's record answers the link's gate (telemetry::
// setStandingRun) from start-up on: a record away from the wand, or a running
// program's statuses, have the pacemaker under the wand identified before a
// command reaches it.
void answerForTheTemporaryRecord();
// The longevity window, and its recomputation from the panel.
void showLongevity(QWidget* owner);
void recomputeLongevity();
// The open longevity window laid out again for another model.
void reloadLongevity();
// Patient and implant data kept in the pacemaker's memory.
void showImplantData(QWidget* owner);
// The pacemaker's clock.
void showPacemakerClock(QWidget* owner);
