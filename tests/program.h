#pragma once

// Runs the deopt program as a user would and captures what it prints.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commandline.h"
#include "commands.h"

// What the program printed on each stream, and its exit status (-1 if it did not exit).
struct Finished {
    std::string out;
    std::string err;
    int status = -1;
};

// `word` as one word of a shell command, whatever it holds: single-quoted, with
// each single quote written as '\''.
inline std::string shellQuoted(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a command line through the shell, capturing both streams.
inline Finished runShell(const std::string& command)
{
    // A file of its own for standard error: test programs run side by side.
    std::string errPath = testing::TempDir() + "deopt-stderr-XXXXXX";
    const int descriptor = mkstemp(errPath.data());
    if (descriptor < 0)
        return Finished{};
    close(descriptor);

    Finished result;
    FILE* pipe = popen((command + " 2>" + shellQuoted(errPath)).c_str(), "r");
    if (pipe != nullptr) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            result.out.append(buffer, n);
        const int wait = pclose(pipe);
        result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        result.err = fileText(errPath);
    }
    remove(errPath.c_str());
    return result;
}

// The program with `arguments` as a shell command line, each argument one word.
// Its path may hold blanks (a build folder named "my build").
inline std::string deoptCommand(const std::vector<std::string>& arguments = {})
{
    std::string command = shellQuoted(DEOPT_BINARY);
    for (const std::string& argument : arguments)
        command += " " + shellQuoted(argument);
    return command;
}

inline Finished runDeopt(const std::vector<std::string>& arguments)
{
    return runShell(deoptCommand(arguments));
}

// The program's parser in-process, on the streams given.
inline std::optional<int> parseInProcess(std::vector<std::string> arguments, deopt::tool::CommandLine& command,
                                         std::ostream& out, std::ostream& err)
{
    arguments.insert(arguments.begin(), "deopt");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    return deopt::tool::parseCommandLine(static_cast<int>(argv.size()), argv.data(), command, out, err);
}

// runDeopt in-process: the program's parser and command on streams of their
// own, for what does not need a process (its exit, signals, standard output itself).
inline Finished runInProcess(const std::vector<std::string>& arguments)
{
    std::ostringstream out, err;
    deopt::tool::CommandLine command;
    std::optional<int> status = parseInProcess(arguments, command, out, err);
    if (!status)
        status = deopt::tool::runCommand(command, out, err);
    return {out.str(), err.str(), *status};
}

inline std::vector<std::string> linesOf(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The recorded output of the reference experiment.
inline std::string expectedOutput()
{
    return fileText(DEOPT_EXPECTED_OUTPUT);
}
