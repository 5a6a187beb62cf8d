// One source of each kind, and the host's verbs run inside the test.
#pragma once

#include "support/Testing.h"

struct Sample
{
    const char* name;
    // What follows "add DOC"; {site} and {mapproxy} stand for the servers' addresses.
    std::vector<String> source;
    // The verb that shows the layer or sends its edits, with what follows its DOC.
    std::vector<String> use;
    // The verbs that follow "add", each with what follows its DOC; {edits} is a file that holds the edits below.
    std::vector<std::vector<String>> setUp = {};
    std::string_view edits = {};

    std::vector<String> AddCommand(TextView document) const;
    std::vector<String> UseCommand(TextView document) const;
    // Adds the layer and runs the set-up. Gives the first failure's message; empty on success.
    String Make(TextView document) const;
};

const std::vector<Sample>& Samples();
void PrintTo(const Sample& sample, std::ostream* out);

inline std::string NameOfSample(const testing::TestParamInfo<Sample>& info)
{
    return info.param.name;
}

// The failure's message; empty on success. What the verb prints is dropped.
String RunInProcess(const std::vector<String>& command);

String InSandbox(TextView name);
Bytes ContentOf(TextView path);

// The size of a run that is short unless the environment asks for more.
long RunLength(TextView variable, long usual);
