#pragma once
// Shared set-up of the PDF writer's tests: a temporary folder, a font folder
// holding chosen metric files, a writer with a fixed clock whose messages are
// collected, and runners for the PDF tools used to check the output.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "docwriters/pdf_document.h"

namespace pdftest {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// FNV-1a, 64 bits: a fingerprint of bytes that must not change.
inline std::uint64_t checksum(const void* data, std::size_t size) {
    std::uint64_t h = 14695981039346656037ull;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}
inline std::uint64_t checksum(const std::string& bytes) { return checksum(bytes.data(), bytes.size()); }

inline void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Object n as the writer lays it out, with the empty line after it.
inline std::string obj(int n, const std::string& body) {
    return "%DEBUT_OBJ/%\r\n" + std::to_string(n) + " 0 obj\r\n" + body + "endobj\r\n%FIN_OBJ/%\r\n\r\n";
}

// True when a program of that name can be run from the shell.
inline bool haveTool(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command and returns its standard output and exit status.
inline std::pair<std::string, int> run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {"", -1};
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    const int status = pclose(pipe);
    return {out, WEXITSTATUS(status)};
}

class PdfFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("pacer_pdf_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "fonts");
        fs::create_directories(dir / "app");
    }
    void TearDown() override {
        if (!HasFailure() && !std::getenv("PACER_KEEP_PDF")) fs::remove_all(dir);
    }

    // Copies the named standard metric files into the test's font folder.
    std::string fonts(const std::vector<std::string>& names) {
        for (const auto& n : names) {
            fs::copy_file(fs::path(PACER_FONTS_DIR) / (n + ".afm"), dir / "fonts" / (n + ".afm"),
                          fs::copy_options::overwrite_existing);
        }
        return (dir / "fonts").string();
    }

    // A writer with a fixed creation time, collecting its messages.
    std::unique_ptr<vqePDF> makeWriter() {
        pdf::Host host;
        host.message = [this](const pdf::Message& m) { messages.push_back(m); };
        host.now = [] {
            std::tm t{};
            t.tm_year = 2026 - 1900;
            t.tm_mon = 11;
            t.tm_mday = 12;
            t.tm_hour = 10;
            t.tm_min = 20;
            t.tm_sec = 30;
            return t;
        };
        host.openFile = [this](const std::string& p) { opened.push_back(p); };
        return std::make_unique<vqePDF>((dir / "app").string(), host);
    }

    // A writer with Helvetica only, writing `name` in the test folder, in
    // points on an A4 page as the report sets it up.
    std::unique_ptr<vqePDF> pointWriter(const std::string& name = "out.pdf") {
        auto w = makeWriter();
        w->PDFLoadAfm(fonts({"Helvetica"}));
        w->PDFSetUnit(0);
        w->PDFFileName((dir / name).string());
        return w;
    }

    // The content stream of page `page` (between "stream" CR LF and
    // "endstream") of a written file.
    static std::string pageContent(const std::string& file, int page) {
        const std::string head = "\r\n" + std::to_string(2 * page) + " 0 obj\r\n";
        auto at = file.find(head);
        if (at == std::string::npos) return "<no such page>";
        at = file.find("stream\r\n", at) + 8;
        const auto end = file.find("endstream\r\n", at);
        return file.substr(at, end - at);
    }

    // The messages shown so far, as (title, text) pairs, all critical.
    void expectMessages(const std::vector<std::pair<std::string, std::string>>& expected) {
        ASSERT_EQ(messages.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(messages[i].title, expected[i].first);
            EXPECT_EQ(messages[i].text, expected[i].second);
            EXPECT_TRUE(messages[i].critical);
        }
    }

    fs::path dir;
    std::vector<pdf::Message> messages;
    std::vector<std::string> opened;
};

}  // namespace pdftest
