#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/report/fixture_files.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ReportCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kolvex-report-cli-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome run(const std::string& args) {
        std::string cmd = std::string(KOLVEX_REPORT_BINARY) + " " + args + " 2>" + (dir / "err").string();
        FILE* p = popen(cmd.c_str(), "r");
        Outcome o{};
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) o.out.append(buf, n);
        int st = pclose(p);
        o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        o.err = slurp(dir / "err");
        return o;
    }

    fs::path write(const std::string& name, const std::string& bytes) {
        fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    fs::path dir;
};

const std::string Fixtures = REPORT_FIXTURES;

TEST_F(ReportCli, WholeFilesExitZero) {
    Outcome o = run(Fixtures + "/one.Rpt " + Fixtures + "/tall.Rpt");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.out.find("Composite BUS Data Transfer Rate"), std::string::npos);
    EXPECT_NE(o.out.find("3300.000"), std::string::npos);
    EXPECT_NE(o.out.find("vs #1"), std::string::npos);
}

TEST_F(ReportCli, DamageIsNamedAndTheRestShown) {
    std::string bytes = fixtureBytes("two.Rpt");
    fs::path cut = write("cut.Rpt", bytes.substr(0, 2103 + 107 + 82 * 13 + 40));
    Outcome o = run(cut.string());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "kolvex-report: " + cut.string() +
                         ": record 2, row 13 (offset 3276): the file ends in row 13, after 40 of its 82 bytes\n");
    EXPECT_NE(o.out.find("#2 (damaged)"), std::string::npos);
    EXPECT_NE(o.out.find("2,730"), std::string::npos);  // run 2's read figure, from row 5
}

TEST_F(ReportCli, UsageAndFileErrors) {
    struct Case {
        std::string args;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {"", 2, "usage: kolvex-report"},
        {"--csv --json " + Fixtures + "/one.Rpt", 2, "--csv and --json exclude each other"},
        {"--svg", 2, "--svg needs a file name"},
        {"--bars " + Fixtures + "/one.Rpt", 2, "unknown option --bars"},
        {(dir / "none.Rpt").string() + " " + Fixtures + "/one.Rpt", 2, "none.Rpt: cannot read: No such file"},
        {write("empty.Rpt", "").string(), 1, "empty.Rpt: (offset 0): the file holds no report record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    }
    // A missing file does not keep the others from being shown.
    Outcome o = run((dir / "none.Rpt").string() + " " + Fixtures + "/one.Rpt");
    EXPECT_NE(o.out.find("12,345"), std::string::npos);
}

TEST_F(ReportCli, FormatsAndChart) {
    fs::path svg = dir / "runs.svg";
    Outcome o = run("--csv --svg " + svg.string() + " " + Fixtures + "/two.Rpt");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("run,file,record,", 0), 0u);
    std::string chart = slurp(svg);
    EXPECT_EQ(chart.rfind("<?xml", 0), 0u);
    EXPECT_NE(chart.find("</svg>"), std::string::npos);
    o = run("--json - < " + Fixtures + "/one.Rpt");
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("\"file\": \"-\""), std::string::npos);
    EXPECT_NE(o.out.find("\"value\": 4.150"), std::string::npos);
}

}  // namespace
