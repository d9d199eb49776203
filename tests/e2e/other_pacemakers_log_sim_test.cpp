// The saved log of another pacemaker than the one in hand, opened from the
// Log Browser menu or loaded by a double-click on one of its rows, against
// the wand simulator: the pacemaker commands go off, whatever the user can
// still start talks to the pacemaker in hand and writes into its log, never
// into the other one's, and interrogating brings the commands back.
#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QTableWidget>

#include <functional>

#include "cmdlog/cmdlog.h"
#include "pacemaker_sim_fixture.h"
#include "panel/panel.h"
#include "platform/log_root.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"

namespace {

using namespace commandtest;

constexpr int kModel = 28;
constexpr int kInHandSerial = 23807;
constexpr int kOtherSerial = 1301;
constexpr int kEventMs = 5000;

enum class Way { Menu, DoubleClick };
const char* nameOf(Way way) { return way == Way::Menu ? "opened from the menu" : "row double-clicked"; }

class OtherPacemakersLog : public PacemakerCommands {
protected:
    // Pacemaker 23807 is interrogated; beside its log lies the log of
    // pacemaker 1301 of the same model: the header and first entry of the
    // log just written, under the other serial.
    void begin() {
        start(kModel, QStringLiteral("65535"), {"--serial", QString::number(kInHandSerial)});
        interrogateFresh();
        ownLog_ = currentLogPath(kExtCmdLog);
        QByteArray bytes = fileBytes(ownLog_);
        ASSERT_GE(bytes.size(), 2 * static_cast<qsizetype>(kCmdLogRecNLen));
        bytes.truncate(2 * kCmdLogRecNLen);
        bytes[1] = static_cast<char>(kOtherSerial >> 8);
        bytes[2] = static_cast<char>(kOtherSerial & 0xFF);
        otherLog_ = withExtension(logFileBase(logRoot(), *logNameFor(kModel, kOtherSerial)), kExtCmdLog);
        otherBytes_ = bytes;
        ASSERT_NO_FATAL_FAILURE(writeOtherLog());
    }
    // The other pacemaker's log as it was made.
    void writeOtherLog() {
        QFile out(QString::fromStdString(otherLog_.string()));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(otherBytes_), otherBytes_.size());
    }
    void TearDown() override {
        userDialogs().openFileName = nullptr;
        userDialogs().input = nullptr;
        for (const char* name : {"frmDTTM", "frmPinfo", "tfrm", "Fthr", "Fstat", "fStat_N"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PacemakerCommands::TearDown();
    }

    static QByteArray fileBytes(const std::filesystem::path& path) {
        QFile f(QString::fromStdString(path.string()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QWidget* window(const char* name) { return loadedWindow(QString::fromLatin1(name)); }
    static QAbstractButton* button(const char* window, const char* name) {
        QWidget* w = loadedWindow(QString::fromLatin1(window));
        return w ? w->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr;
    }
    void trigger(const char* item) {
        QAction* action = w_->menuItem(QString::fromLatin1(item));
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
    }

    // The other pacemaker's log on the main window, the way the user gets it there.
    void showOtherLog(Way way) {
        userDialogs().openFileName = [this](const QString&, const QString&, const QString&) {
            return QString::fromStdString(otherLog_.string());
        };
        trigger("openlog");
        userDialogs().openFileName = nullptr;
        if (way == Way::DoubleClick) {
            ASSERT_EQ(w_->list1->rowCount(), 1);
            w_->list1->setCurrentCell(0, 0);
            emit w_->list1->cellDoubleClicked(0, 0);
        }
        ASSERT_EQ(appState().PacerSerial, kOtherSerial);
    }

    // No frame since `since` was addressed to the other pacemaker, and not a
    // byte of its log changed.
    void expectOtherLeftAlone(int since) {
        QByteArray address("\x27\x03\x03\x05\x03", 5);
        address.append(static_cast<char>(code_));
        address.append(static_cast<char>(kOtherSerial >> 8));
        address.append(static_cast<char>(kOtherSerial & 0xFF));
        const QJsonArray frames = sim_->ask({{"cmd", "received"}, {"since", since}}).value("frames").toArray();
        for (const auto& f : frames) {
            const QJsonObject frame = f.toObject();
            const QString payload = frame.value("payload").toString();
            EXPECT_FALSE(QByteArray::fromHex(payload.toLatin1()).contains(address))
                << frame.value("name").toString().toStdString() << ": " << payload.toStdString();
        }
        const QByteArray now = fileBytes(otherLog_);
        EXPECT_TRUE(now == otherBytes_) << "the other pacemaker's log changed: " << otherBytes_.size()
                                        << " bytes before, " << now.size() << " now";
    }

    // The texts of the entries of the pacemaker in hand's log from entry `from` on.
    std::vector<std::string> ownEntries(std::size_t from) {
        const auto records = readLogFile(ownLog_, kCmdLogRecNLen).records;
        std::vector<std::string> texts;
        for (std::size_t k = from; k < records.size(); ++k) texts.push_back(entryText(records[k]));
        return texts;
    }

    std::filesystem::path ownLog_;
    std::filesystem::path otherLog_;
    QByteArray otherBytes_;
};

TEST_F(OtherPacemakersLog, PacemakerCommandsStayOffUntilTheNextInterrogation) {
    ASSERT_NO_FATAL_FAILURE(begin());
    for (Way way : {Way::Menu, Way::DoubleClick}) {
        SCOPED_TRACE(nameOf(way));
        ASSERT_NO_FATAL_FAILURE(writeOtherLog());
        ASSERT_NO_FATAL_FAILURE(showOtherLog(way));
        const int seq = lastSeq();
        EXPECT_FALSE(commandsEnabled());
        EXPECT_TRUE(interrogateEnabled());

        // An edit on the panel is checked as always; it switches nothing on.
        AppState& s = appState();
        s.WorkingParams.lrbpm = static_cast<std::int16_t>(s.ProgrammedParams.lrbpm + 1);
        refreshPanel();
        EXPECT_FALSE(commandsEnabled());

        // Button, menu items and toolbar buttons of the pacemaker commands.
        w_->tbLvprg->click();
        for (const char* item : {"tbprog", "tbimpd", "tbmark", "tbstat", "tbtemp", "tbthresh", "act"}) trigger(item);
        for (int position : {3, 5, 6, 7, 8, 9}) w_->toolButton(position)->trigger();
        EXPECT_TRUE(requests(seq).isEmpty()) << requests(seq).join(' ').toStdString();
        for (const char* name : {"tfrm", "Fthr", "Fstat", "fStat_N"}) EXPECT_EQ(window(name), nullptr) << name;
        expectOtherLeftAlone(seq);

        // Interrogating the pacemaker in hand brings them back.
        trigger("TBint");
        EXPECT_EQ(appState().PacerSerial, serial_);
        EXPECT_TRUE(commandsEnabled());
        expectOtherLeftAlone(seq);
    }
}

TEST_F(OtherPacemakersLog, CommandsWithinReachTalkToThePacemakerInHandAndLogIntoItsLog) {
    struct Action {
        const char* name;
        std::function<void()> run;
        const char* entry;  // the start of an entry it leaves in the log of the pacemaker in hand
    };
    const Action actions[] = {
        {"urgent programming", [this] { trigger("ugp"); }, "Urgent Programming OK"},
        {"reset",
         [this] {
             boxes_.answers = {1};  // the confirmation
             trigger("rst");
         },
         "pacemaker reset OK"},
        {"clock read",
         [this] {
             trigger("stDTTM");
             ASSERT_NE(button("frmDTTM", "btpacerDTTM"), nullptr);
             button("frmDTTM", "btpacerDTTM")->click();
             window("frmDTTM")->close();
         },
         nullptr},
        {"implant data read",
         [this] {
             trigger("impldt");
             ASSERT_NE(button("frmPinfo", "cmdRDinfo"), nullptr);
             button("frmPinfo", "cmdRDinfo")->click();
             window("frmPinfo")->close();
         },
         nullptr},
        {"interface battery", [this] { trigger("ib"); }, "Interface Battery"},
        {"ECG recording",
         [this] {
             // The serial the prompt offers is confirmed; recording then stops again.
             userDialogs().input = [](const QString&, const QString&, const QString& offered) {
                 return std::optional<QString>(offered);
             };
             trigger("ecgrec");
             trigger("ecgrec");
             userDialogs().input = nullptr;
         },
         "ECG Recording ON"},
        {"the wand's urgent programming",
         [this] {
             sim_->ask({{"cmd", "event"}, {"name", "urgent_ok"}});
             EXPECT_TRUE(
                 pumpUntil([this] { return appState().PacerSerial == serial_ && commandsEnabled(); }, kEventMs));
         },
         "Urgent Programming OK"},
    };
    ASSERT_NO_FATAL_FAILURE(begin());
    for (const Action& action : actions) {
        for (Way way : {Way::Menu, Way::DoubleClick}) {
            SCOPED_TRACE(std::string(action.name) + ", " + nameOf(way));
            ASSERT_NO_FATAL_FAILURE(writeOtherLog());
            ASSERT_NO_FATAL_FAILURE(showOtherLog(way));
            const int seq = lastSeq();
            const std::size_t ownCount = ownEntries(0).size();
            boxes_.clear();
            action.run();
            expectOtherLeftAlone(seq);
            EXPECT_EQ(appState().PacerSerial, serial_) << "the pacemaker in hand is the one in use again";
            EXPECT_TRUE(commandsEnabled());
            if (action.entry) {
                const std::vector<std::string> added = ownEntries(ownCount);
                EXPECT_TRUE(std::any_of(added.begin(), added.end(),
                                        [&](const std::string& t) { return t.rfind(action.entry, 0) == 0; }))
                    << "entries added to the log of the pacemaker in hand: " << added.size();
            }
        }
    }
    trigger("TBint");
    EXPECT_TRUE(commandsEnabled());
}

TEST_F(OtherPacemakersLog, WindowsOfThePacemakerInHandCloseBeforeTheLogIsShown) {
    ASSERT_NO_FATAL_FAILURE(begin());
    trigger("stDTTM");
    trigger("impldt");
    w_->openThresholdWindow();
    w_->openTemporaryProgramming();
    ASSERT_NE(button("tfrm", "tempprg"), nullptr);
    // A temporary program runs when the log is opened.
    button("tfrm", "tempprg")->click();
    ASSERT_TRUE(pumpUntil(
        [] {
            auto* cancel = qobject_cast<FlatButton*>(button("tfrm", "tempclc"));
            return cancel && cancel->caption() == QStringLiteral("Cancel");
        },
        kEventMs));
    const int seq = lastSeq();

    ASSERT_NO_FATAL_FAILURE(showOtherLog(Way::Menu));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const char* name : {"frmDTTM", "frmPinfo", "Fthr", "tfrm"}) EXPECT_EQ(window(name), nullptr) << name;
    EXPECT_FALSE(sim_->ask({{"cmd", "temp"}}).value("active").toBool()) << "the temporary program ended";
    EXPECT_FALSE(commandsEnabled());
    expectOtherLeftAlone(seq);

    trigger("TBint");
    EXPECT_TRUE(commandsEnabled());
    expectOtherLeftAlone(seq);
}

}  // namespace
