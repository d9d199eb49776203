#pragma once
// A watch on the steps of a journal item's life, for tests only: the program
// never sets it. A test stops the run there (a kill, a signal, the window's
// close) and looks at what the next start makes of it.
#include <cstdint>
#include <functional>

namespace journal {

enum class Step : std::uint8_t {
    BeforeFrame,    // a command is on the journal, flushed; its first request not sent yet
    AfterAnswer,    // the exchange of a request on the journal is over, its entry not logged yet
    AfterLogWrite,  // an entry stands in its log; the journal still holds it
    BeforeRemoval,  // the journal is about to be written without the entries their logs hold
};

namespace testing {
// Called at each step; an empty function stops the calls.
void watchSteps(std::function<void(Step)> watch);
// The program's side: tells the watch, when one is set.
void reached(Step step);
}  // namespace testing

}  // namespace journal
