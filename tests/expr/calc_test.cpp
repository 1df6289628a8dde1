// tallyon-calc as a user runs it: arguments or standard input, one shared
// table, values on standard output, errors with positions on standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// One run's exit code, or -1 if the process did not exit normally, plus everything written to
// stdout and stderr.
struct CalcRun {
    int status;
    std::string out;
    std::string err;
};

// Single-quotes text for the shell. Each embedded ' closes the quote, adds an escaped quote and
// reopens it, so it's becomes 'it'\''s'.
std::string quoted(const std::string &text)
{
    std::string result = "'";
    for (char c : text) {
        if (c == '\'')
            result += "'\\''";
        else
            result += c;
    }
    return result + "'";
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

CalcRun runCalc(const std::vector<std::string> &arguments, const std::string &input = {})
{
    // ctest runs the cases as parallel processes: each needs files of its own.
    static int calls = 0;
    // The pid and a per-process counter make the names unique across processes and calls.
    const std::string dir = ::testing::TempDir() + "calc_" + std::to_string(getpid()) + "_" + std::to_string(++calls);
    const std::string inPath = dir + "_in.txt";
    const std::string outPath = dir + "_out.txt";
    const std::string errPath = dir + "_err.txt";
    // The input file is written even when empty, so the < redirection always has a file.
    std::ofstream(inPath, std::ios::binary) << input;
    std::string command = quoted(TALLYON_CALC);
    for (const std::string &a : arguments)
        command += " " + quoted(a);
    command += " <" + quoted(inPath) + " >" + quoted(outPath) + " 2>" + quoted(errPath);
    const int status = std::system(command.c_str());
    // std::system returns a wait status, and WEXITSTATUS pulls out the exit code.
    CalcRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(outPath), readFile(errPath)};
    for (const std::string &path : {inPath, outPath, errPath})
        std::remove(path.c_str());
    return run;
}

TEST(Calc, ArgumentsShareDefinitions)
{
    // All arguments share one table, so x from the first is known to the second. -1/0 prints -inf.
    const CalcRun run = runCalc({":x=5; x", "x*2", "(1*30)+(2*12.5)+(3*8.8)", "1/3", "-1/0"});
    EXPECT_EQ(run.out, "5\n10\n81.4\n0.333333333333333\n-inf\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST(Calc, StandardInputLinesWithErrors)
{
    // Blank and whitespace-only lines produce no output. "2 3" fails at its third character. The
    // failing lines go to stderr while the rest still run. "1,5*2" prints 3. Any failure gives
    // exit status 1.
    const CalcRun run = runCalc({}, ":sq(x)=x*x; sq(3)\n\n   \n2 3\nsq(4)\ninf-inf\n1,5*2");
    EXPECT_EQ(run.out, "9\n16\n3\n");
    EXPECT_EQ(run.err, "error at position 3: 此处应为运算符\nerror: 无效的数值运算(如0/0、负数开方)\n");
    EXPECT_EQ(run.status, 1);
}

TEST(Calc, EmptyArgumentFails)
{
    // Output already printed for "1" stays, and the empty argument still makes the exit status 1.
    const CalcRun run = runCalc({"1", ""});
    EXPECT_EQ(run.out, "1\n");
    EXPECT_EQ(run.err, "error: 算式为空\n");
    EXPECT_EQ(run.status, 1);
}

} // namespace
