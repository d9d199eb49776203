/*
 * Sets up a test from reset program state and an emptied log root, then puts recording functions
 * where the command log calls out to the windows. Those calls append short names to `calls`, in
 * order, and box texts go to `messages`, so a test acts and then compares both lists. The
 * functions capture the fixture, so TearDown drops the window and the boxes and wires the program
 * again before the fixture goes.
 */
#pragma once
// A stand-in main window for the command log's window tests: the grid
// `list1`, the labels `model`, `sno`, `bats`, a clean log root, the command
// log's services recorded, and every message box answered and remembered.
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "program_state.h"
#include "cmdlog/cmdlog.h"
#include "model/app_state.h"
#include "platform/log_folders.h"
#include "platform/log_root.h"
#include "platform/window_registry.h"
#include "shell/message_box.h"
#include "shell/wiring.h"
#include "message_double.h"

class CmdLogWindow : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        // A fresh Host drops whatever functions were installed before, so this has to come before
        // the ones set below.
        cmdlog::host() = cmdlog::Host{};
        root_ = logRoot();
        // Deletes everything under logRoot(), which must therefore be a folder kept for tests.
        std::filesystem::remove_all(root_);
        std::string why;
        ASSERT_TRUE(createLogRoot(root_, why)) << why;
        ASSERT_TRUE(createLogFolders(root_));

        main_ = std::make_unique<QWidget>();
        main_->setObjectName("auto1");
        auto* layout = new QVBoxLayout(main_.get());
        for (const char* name : {"model", "sno", "bats"}) {
            auto* label = new QLabel(main_.get());
            label->setObjectName(name);
            layout->addWidget(label);
        }
        // The grid belongs to main_, so this pointer dangles once TearDown resets the window.
        list1 = new QTableWidget(0, 1, main_.get());
        list1->setObjectName("list1");
        list1->setColumnWidth(0, 300);
        layout->addWidget(list1);
        setMainWindow(main_.get());

        // What the log asks of the windows is recorded.
        auto& sv = cmdlog::host();
        sv.restartStrip = [this] { calls.push_back("initEcg"); };
        sv.refreshPanel = [this] { calls.push_back("updateScreen"); };
        sv.decodeImage = [this] { calls.push_back("decodePara"); };
        sv.loadPowerOnDefaults = [this] { calls.push_back("loadPowerOnDefaults"); };
        sv.showUnknownModel = [this] { calls.push_back("showUnknownModel"); };
        commandStateHost().show = [this](const CommandState& state) {
            // The first digit stands for the pacemaker commands, the second for Interrogate:
            // "butStat 01" means that only Interrogate is on.
            calls.push_back(std::string("butStat ") + (state.pacemakerCommands ? "1" : "0") +
                            (state.interrogation ? "1" : "0"));
        };
        sv.showStatistics = [this](bool newer) { calls.push_back(newer ? "fStat_N" : "Fstat"); };
        sv.closeEcgViewer = [this] { calls.push_back("closeEcgViewer"); };
        // Writes to the label instead of recording, so tests read the serial from `sno`.
        sv.showSerial = [this](const QString& text) { label("sno")->setText(text); };

        // Every message box is answered with its first button and remembered.
        boxes_ = std::make_unique<ScriptedMessages>(std::initializer_list<int>{1});
        // Relies on the box's text being in texts before onAsk runs.
        boxes_->onAsk = [this] { messages.push_back(boxes_->texts.back()); };
    }

    void TearDown() override {
        // Unregistered before it is destroyed, so that the registry does not keep a pointer to a
        // deleted window.
        setMainWindow(nullptr);
        main_.reset();
        boxes_.reset();
        wireProgram();
        // The log root stays, empty, for the tests after.
        std::filesystem::remove_all(root_);
        std::string why;
        createLogRoot(root_, why);
    }

    static std::vector<std::uint8_t> bytesOf(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        // A file that cannot be opened gives an empty vector, the same as an empty file.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void writeBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& b) {
        // Replaces the whole file but creates no folder; the parent must exist, or nothing is
        // written and no error is raised.
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    QLabel* label(const char* name) { return main_->findChild<QLabel*>(name); }

    std::filesystem::path root_;
    std::unique_ptr<QWidget> main_;
    QTableWidget* list1 = nullptr;
    std::unique_ptr<ScriptedMessages> boxes_;
    std::vector<std::string> calls;
    std::vector<QString> messages;
};
