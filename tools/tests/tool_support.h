// Helpers for the tool's tests: run the tool binary, make scratch folders,
// find the shared sample store.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

namespace tktool::testing {

struct ToolRun {
    int exitCode = -1;
    std::string out;  // standard output and standard error together
};

// `env`, when given, comes before the tool ("env -u TINTKERN_STORE ").
inline ToolRun RunTool(const std::string &args, const std::string &env = "") {
    const std::string cmd = env + std::string(TINTKERN_TOOL_BINARY) + " " + args + " 2>&1";
    ToolRun run;
    FILE *pipe = popen(cmd.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 65536> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) run.out.append(buf.data(), n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The tool's run with standard output and standard error apart.
struct ToolStreams {
    int exitCode = -1;
    std::string out, err;
};
inline ToolStreams RunToolStreams(const std::string &args, const std::string &env = "") {
    const std::filesystem::path errFile =
        std::filesystem::temp_directory_path() / ("tintkern-stderr-" + std::to_string(::getpid()));
    const std::string cmd = env + std::string(TINTKERN_TOOL_BINARY) + " " + args + " 2>" + errFile.string();
    ToolStreams streams;
    FILE *pipe = popen(cmd.c_str(), "r");
    if (!pipe) return streams;
    std::array<char, 65536> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) streams.out.append(buf.data(), n);
    const int status = pclose(pipe);
    streams.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile, std::ios::binary);
    streams.err.assign(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(errFile);
    return streams;
}

// A scratch folder removed at the end of the test.
class ScratchDir {
public:
    explicit ScratchDir(const std::string &name)
        : path_(std::filesystem::temp_directory_path() /
                ("tintkern-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path &Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The sample store the tests screen with.  Under ctest a setup test has built
// it once for the whole run and TINTKERN_TOOL_TEST_STORE names its folder;
// a test binary run by hand builds one of its own, once per process, in a
// scratch folder.
inline const std::string &TestStore() {
    static const std::string path = [] {
        if (const char *dir = std::getenv("TINTKERN_TOOL_TEST_STORE"); dir && *dir) return std::string(dir);
        static const ScratchDir scratch("test-store");
        const std::string dir = (scratch.Path() / "store").string();
        const ToolRun run = RunTool("resources build " + dir);
        if (run.exitCode != 0) throw std::runtime_error("building the test store failed: " + run.out);
        return dir;
    }();
    return path;
}

}  // namespace tktool::testing
