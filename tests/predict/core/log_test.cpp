/*
 * Tests the log macros by starting this same test binary again as a child and reading what it
 * prints. RunProbe sets the variables and collects the output, the initializer of kProbe diverts
 * the child into RunLogProbe before main, and SplitLines and LevelsOf turn the text into something
 * to compare. One process per threshold is needed because the value is read once per process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "predict/common/log.h"

namespace core_log_test {

namespace {

// Run as a child of the tests (QX_LOG_PROBE set): one line per level, then
// exit before the tests start. The threshold is read once per process, so
// every QXLOG value needs a process of its own.
void RunLogProbe() {
    QXLOGD("debug line");
    QXLOGI("info %d", 2);
    QXLOGW("warning line");
    QXLOGE("error \"quoted\"");
    // Standard output is a pipe here and so usually buffered, and _Exit does not flush stdio
    // buffers. Without this call the lines could be lost.
    std::fflush(stdout);
    std::_Exit(0);
}

// Exists for its side effect: the initializer runs during static initialization, ahead of main, so
// a child does not run the tests and start children of its own. In a normal run it just yields
// false.
const bool kProbe = [] {
    if (std::getenv("QX_LOG_PROBE") != nullptr) {
        RunLogProbe();
    }
    return false;
}();

std::string SelfPath() {
    char path[4096];
    // readlink adds no terminating zero, so the string is built from the returned length. On
    // failure n is -1 and the result is an empty path.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

std::string RunProbe(const std::string& env) {
    // The env text goes to the shell unquoted, so it can hold an option such as -u QXLOG, and a
    // value with a blank must bring its own quotes. The binary's path is quoted here. Only
    // standard output is captured.
    const std::string command = "env " + env + " QX_LOG_PROBE=1 '" + SelfPath() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "";
    }
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) {
        out.append(buf, n);
    }
    pclose(pipe);
    return out;
}

// Splits at CR LF alone, so a bare line feed stays inside its line. "a\r\nb" gives a and b; a
// final CR LF adds no empty line, and a last piece without one is still returned.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The levels printed, as their first letters ("DIWE" for all four).
std::string LevelsOf(const std::string& output) {
    std::string levels;
    for (const std::string& line : SplitLines(output)) {
        // rfind with position 0 tests for a prefix. The blanks belong to the prefix, and a line
        // that matches none becomes '?', which no expected string contains.
        if (line.rfind("[DEBUG] ", 0) == 0) levels += 'D';
        else if (line.rfind("[INFO]  ", 0) == 0) levels += 'I';
        else if (line.rfind("[WARNING]  ", 0) == 0) levels += 'W';
        else if (line.rfind("[ERROR]  ", 0) == 0) levels += 'E';
        else levels += '?';
    }
    return levels;
}

// The label becomes part of the test name, so it must be unique and made of letters and digits.
// env is pasted into a shell command, and levels uses the letters of LevelsOf in printing order.
struct ThresholdCase {
    const char* label;
    const char* env;
    const char* levels;
};

// GoogleTest finds this by argument type and prints the label in place of the struct's raw bytes.
void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.label; }

class LogThresholdTest : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(LogThresholdTest, PrintsTheLevelsAtOrAboveTheThreshold) {
    const std::string out = RunProbe(GetParam().env);
    std::string levels = LevelsOf(out);
    EXPECT_EQ(levels, GetParam().levels) << out;
}

// DEBUG to ERROR act as levels 1 to 4, and a line appears when its level reaches the threshold.
// Unset behaves like 2, 0x3 like 3, and text without a leading number like 1 or less. Trailing
// letters are ignored, so 3abc prints WE.
INSTANTIATE_TEST_SUITE_P(
    Values, LogThresholdTest,
    ::testing::Values(ThresholdCase{"Unset", "-u QXLOG", "IWE"}, ThresholdCase{"One", "QXLOG=1", "DIWE"},
                      ThresholdCase{"Zero", "QXLOG=0", "DIWE"}, ThresholdCase{"Negative", "QXLOG=-5", "DIWE"},
                      ThresholdCase{"Four", "QXLOG=4", "E"}, ThresholdCase{"Five", "QXLOG=5", ""},
                      ThresholdCase{"Letters", "QXLOG=abc", "DIWE"}, ThresholdCase{"Empty", "QXLOG=", "DIWE"},
                      ThresholdCase{"Hex", "QXLOG=0x3", "WE"}, ThresholdCase{"LeadingBlank", "'QXLOG= 3'", "WE"},
                      ThresholdCase{"TrailingLetters", "QXLOG=3abc", "WE"}, ThresholdCase{"Octal", "QXLOG=010", ""},
                      // Beyond the int range: threshold 2 and one ERROR line first.
                      ThresholdCase{"IntMax", "QXLOG=2147483647", "EIWE"},
                      ThresholdCase{"Huge", "QXLOG=99999999999", "EIWE"}),
    [](const ::testing::TestParamInfo<ThresholdCase>& info) { return std::string(info.param.label); });

TEST(LogLineTest, HasTheFixedShape) {
    const std::vector<std::string> lines = SplitLines(RunProbe("QXLOG=1"));
    // Stops the test on a wrong count, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 4u);
    // [DEBUG] has one blank after the bracket, the others two.
    EXPECT_EQ(lines[0].rfind("[DEBUG] QX_PREDICT|", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("[INFO]  QX_PREDICT|", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("[WARNING]  QX_PREDICT|", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("[ERROR]  QX_PREDICT|", 0), 0u) << lines[3];
    for (const std::string& line : lines) {
        EXPECT_NE(line.find("log_test.cpp|RunLogProbe["), std::string::npos) << line;
    }
    EXPECT_NE(lines[0].find("]|: \"debug line\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("]|: \"info 2\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[3].find("]|: \"error \"quoted\"\""), std::string::npos) << lines[3];
    // Every line ends with CR LF: the split found four complete lines.
    const std::string raw = RunProbe("QXLOG=4");
    // Keeps size() - 2 from wrapping around on short output. The raw text is checked because
    // SplitLines would also accept a last line without CR LF.
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");
}

// 2147483647 fits an int but is already treated as out of range. The extra line comes before those
// of the probe and names IsPrint as its function, where the others name RunLogProbe.
TEST(LogLineTest, OverflowingThresholdNamesIsPrint) {
    const std::vector<std::string> lines = SplitLines(RunProbe("QXLOG=2147483647"));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("|IsPrint["), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"env exceeded the value that type int is able to represent\""), std::string::npos);
}

}  // namespace

}  // namespace core_log_test
