// Printing the listed command log on the thermal printer and the system printer.
#include <deque>

#include "cmdlog_fixture.h"
#include "cmdlog/cmdlog_listing.h"
#include "cmdlog/cmdlog_printing.h"
#include "fake_wand_port.h"
#include "link/link.h"
#include "platform/user_dialogs.h"

namespace {

using fakewand::FakeWandPort;

// The characters of a thermal-printer frame as written (type F5, n, the
// characters, CRC, end byte; 5C escapes the next byte).
std::string printedChars(const QByteArray& frame) {
    // Undo the escaping first, because the count and the character positions only hold for
    // unescaped bytes. A raw FF ends the frame, while an FF that follows 5C is data and is kept.
    std::string logical;
    for (qsizetype k = 0; k < frame.size(); ++k) {
        const auto b = static_cast<std::uint8_t>(frame[k]);
        if (b == 0xFF) break;
        if (b == 0x5C && k + 1 < frame.size()) {
            logical.push_back(frame[++k]);
            continue;
        }
        logical.push_back(static_cast<char>(b));
    }
    // Index 0 holds the type and index 1 the count n, so the text starts at index 2. Taking just n
    // characters leaves out the CRC behind them.
    const std::size_t n = logical.size() > 1 ? static_cast<std::uint8_t>(logical[1]) : 0;
    return logical.substr(2, n);
}

// Runs the print job against doubles for the port and the dialogs. The job's steps go into calls
// in the order they happen, so tests can check the sequence as well as the output.
class CmdLogPrinting : public CmdLogWindow {
protected:
    static constexpr std::uint8_t kPrinterLine = 0xF5;
    static constexpr std::uint8_t kPrinterEnd = 0xF7;

    void SetUp() override {
        CmdLogWindow::SetUp();
        // The interface's printer on the one port double: it acknowledges
        // each line (F5 at k and k + 2) but the one the test leaves unanswered.
        port.streaming = false;
        attachLink(&port, &dog);
        port.open();
        // Only F5 frames are recorded and acknowledged; other requests get an empty reply. The
        // line is stored before the comparison, so unansweredLine counts from 1 and the unanswered
        // line itself still appears in sent.
        port.answerOf = [this](const QByteArray& request) {
            if (request.isEmpty() || static_cast<std::uint8_t>(request[0]) != kPrinterLine) return QByteArray();
            sent.push_back(printedChars(request));
            if (static_cast<int>(sent.size()) == unansweredLine) return QByteArray();
            return QByteArray::fromHex("F5F5F5F5F5F5");
        };
        port.onWrite = [this](const QByteArray& request) {
            if (!request.isEmpty() && static_cast<std::uint8_t>(request[0]) == kPrinterEnd)
                calls.push_back("end frame");
        };
        // The watchdog has to be running before the job starts, otherwise the input double could
        // not tell that the job stopped it.
        dog.arm(kWatchdogAfterReceiveMs);
        label("model")->setText("Halvor-DR+");
        label("sno")->setText("C 1234");
        label("bats")->setText("Battery OK");
        // Rows of different lengths: the 25 characters of "Mark On" with its time are expected as
        // one printer line, the 32 of "Interrogation OK" as two, split at the carriage return.
        const char* texts[] = {"Mark On\r05/03/24-3:7:9 PM", "Interrogation OK\r05/03/24-15:7:9",
                               "Interface connection lost here\r05/03/24-15:7:9", "Reset OK\r1/1", "Last\r2/2"};
        for (int i = 0; i < 5; ++i) addLogRow(list1, QString::fromLatin1(texts[i]), i + 2);

        auto& dialogs = userDialogs();
        // Each dialog uses up one queued answer, so a test must queue as many as the job will ask
        // for; front() on an empty deque is undefined.
        dialogs.input = [this](const QString& title, const QString& prompt, const QString& dflt) {
            prompts.push_back((title + "|" + prompt + "|" + dflt).toStdString());
            // The watchdog stands still while the print job asks for its rows.
            if (title == QLatin1String("Select Records to Print"))
                calls.push_back(dog.isArmed() ? "watchdog running" : "stopWatchdog");
            std::optional<QString> a = answers.front();
            answers.pop_front();
            return a;
        };
        dialogs.printLines = [this](const std::vector<std::string>& lines) { printed = lines; };
    }
    void TearDown() override {
        // The link was given the addresses of port and dog, which are destroyed with this fixture,
        // so it is reset while they still exist.
        resetWandLink();
        CmdLogWindow::TearDown();
    }
    // What the job left: the watchdog running again with the print job's period.
    void noteWatchdog() {
        // Adds nothing if the watchdog is still stopped, so a check on calls.back() then fails.
        // Call it right after the print job.
        if (dog.isArmed()) calls.push_back("armWatchdog " + std::to_string(dog.interval()));
    }

    FakeWandPort port;
    LinkWatchdog dog;

    // Replies to the input dialogs in the order asked; nullopt stands for a cancelled dialog.
    std::deque<std::optional<QString>> answers;
    std::vector<std::string> prompts;
    std::vector<std::string> sent;
    std::vector<std::string> printed;
    int unansweredLine = -1;  // 1-based number of the line the printer leaves unacknowledged
};

// Sent ahead of the rows on the thermal printer, built from the label texts set in SetUp.
const std::vector<std::string> kHeading = {"MODEL - Halvor-DR+\n", "Sr No. - C 1234\n", "Bat - Battery OK\n"};

TEST_F(CmdLogPrinting, ThermalRangesAgainstFiveRows) {
    const std::vector<std::string> row0 = {"Mark On\r05/03/24-3:7:9 PM\n"};
    const std::vector<std::string> row1 = {"Interrogation OK\n", "05/03/24-15:7:9\n"};
    const std::vector<std::string> row2 = {"Int connection lost here\n", "05/03/24-15:7:9\n"};
    const std::vector<std::string> row3 = {"Reset OK\r1/1\n"};
    const std::vector<std::string> row4 = {"Last\r2/2\n"};
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Row numbers start at 0 and both ends are included, so "1-2" prints row1 and row2. With five
    // rows the last number is 4: "3-12" runs past it and "4-2" is reversed, and both are refused
    // with a message. An empty or cancelled answer prints nothing and shows no message.
    const struct {
        std::optional<QString> range;
        std::vector<std::string> lines;
        bool refused;
    } cases[] = {
        {QString("0-4"), join({kHeading, row0, row1, row2, row3, row4}), false},
        {QString("ALL"), join({kHeading, row0, row1, row2, row3, row4}), false},
        {QString("1-2"), join({kHeading, row1, row2}), false},
        {QString("3-12"), {}, true},
        {QString("4-2"), {}, true},
        {QString(""), {}, false},
        {std::nullopt, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range.value_or("(cancel)").toStdString());
        // All cases share one fixture, so what the previous one recorded must go first.
        sent.clear();
        calls.clear();
        messages.clear();
        prompts.clear();
        answers = {QString("1"), c.range};
        printMainCommandLog();
        noteWatchdog();
        ASSERT_EQ(prompts.size(), 2u);
        EXPECT_EQ(prompts[0],
                  "Select Printer|Enter  '1'  or  '2'  to Select Printer\r1. Thermal Printer\r2. USB Printer |1");
        EXPECT_EQ(prompts[1],
                  "Select Records to Print|Total no of Records =4\rPlease Enter From and To separated by '-' "
                  "(e.g. 3-12) or Press Enter for ALL|ALL");
        EXPECT_EQ(sent, c.lines);
        if (c.refused) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], "Record value is not correct!!!");
        } else {
            EXPECT_TRUE(messages.empty());
        }
        const bool ended = std::find(calls.begin(), calls.end(), "end frame") != calls.end();
        // The end frame is expected only after lines were printed, not after a refused or
        // cancelled range.
        EXPECT_EQ(ended, !c.lines.empty());
        // The watchdog stops for the job and runs again on every way out.
        EXPECT_EQ(calls.front(), "stopWatchdog");
        EXPECT_EQ(calls.back(), "armWatchdog 6000");
    }
}

TEST_F(CmdLogPrinting, AMissingAcknowledgementStopsPrinting) {
    const struct {
        int unanswered;
        const char* message;
        std::size_t linesSent;
    } cases[] = {{1, "No Reply 1", 1}, {2, "No Reply 2", 2}, {3, "No Reply 3", 3}, {5, "No Reply", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Clearing sent also restarts the line count that unansweredLine is compared with.
        sent.clear();
        calls.clear();
        messages.clear();
        unansweredLine = c.unanswered;
        answers = {QString("1"), QString("ALL")};
        printMainCommandLog();
        noteWatchdog();
        EXPECT_EQ(sent.size(), c.linesSent);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.message);
        // A job broken off by a missing acknowledgement sends no end frame, yet the watchdog must
        // run again.
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "end frame"), calls.end());
        EXPECT_EQ(calls.back(), "armWatchdog 6000");
    }
}

TEST_F(CmdLogPrinting, SystemPrinterPrintsEveryRow) {
    // The spaces around the 2 must not matter. One answer is enough because this printer is not
    // asked for a range.
    answers = {QString(" 2 ")};
    printMainCommandLog();
    // Four lines come before the rows, so the five rows fill indexes 4 to 8.
    ASSERT_EQ(printed.size(), 9u);
    EXPECT_EQ(printed[1], "MODEL - Halvor-DR+  Sr No. - C 1234");
    EXPECT_EQ(printed[2], "Battery OK");
    // The padding puts the time at the right edge of 44 characters: 7 + 20 + 17 here, 16 + 13 + 15
    // in the next row.
    EXPECT_EQ(printed[4], "Mark On" + std::string(20, ' ') + "05/03/24-3:7:9 PM");
    EXPECT_EQ(printed[5], "Interrogation OK" + std::string(13, ' ') + "05/03/24-15:7:9");
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(commandLog().PrnThermal);
}

TEST_F(CmdLogPrinting, OtherChoicesPrintNothing) {
    // An unknown number, a cancelled dialog and an empty answer.
    for (const std::optional<QString>& choice :
         {std::optional<QString>("3"), std::optional<QString>(), std::optional<QString>("")}) {
        answers = {choice};
        printMainCommandLog();
        EXPECT_TRUE(sent.empty());
        EXPECT_TRUE(printed.empty());
        EXPECT_TRUE(answers.empty());
    }
}

TEST_F(CmdLogPrinting, WithoutAThermalPrinterSenderNoLineIsAcknowledged) {
    // Cleared after SetUp attached the double, so the job already fails on the first heading line.
    wandLink().port = nullptr;  // no interface: nothing carries the lines
    answers = {QString("1"), QString("ALL")};
    printMainCommandLog();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "No Reply 1");
}

}  // namespace
