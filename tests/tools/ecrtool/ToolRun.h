#pragma once
// ecrtool's command line run in-process on string streams, as the program
// runs it on its own.

#include "ecrtool/EcrTool.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

struct ToolRun {
    int status;
    std::string out, err;
};

struct ToolTerminals {
    bool input = false; // standard input is a terminal (restore may ask)
    bool error = false; // stderr is a terminal (the progress line is drawn)
};

inline ToolRun RunTool(const TToolArgs& args, const std::string& input = "", ToolTerminals terminals = {},
                       std::function<bool()> interrupted = {})
{
    std::istringstream in(input);
    std::ostringstream out, err;
    TToolContext context(in, out, err, terminals.input, terminals.error);
    context.Interrupted = std::move(interrupted);
    const int status = RunEcrTool(context, args);
    return {status, out.str(), err.str()};
}

struct UsageCase {
    TToolArgs args;
    std::string err;
};

// Each command line, after the words of prefix, is refused as wrong (status
// 2) with exactly its message on stderr and nothing on stdout.
inline void ExpectUsageErrors(const std::vector<UsageCase>& cases, const TToolArgs& prefix = {})
{
    for (const UsageCase& c : cases) {
        TToolArgs args = prefix;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, 2) << c.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "") << c.err;
    }
}
