// The peer that a user would pick for the same work: GDAL's programs, run on the machine under Wine.
#pragma once

#include "platform/Values.h"

#include <string>

struct PeerOutcome
{
    int exitCode = -1;
    double milliseconds = 0;
    // What the check printed, such as a count of features.
    std::string checked;
};

// Runs a shell command in a folder of its own, which goes with it, and then the check, untimed, in the same folder.
PeerOutcome RunPeer(const std::string& command, const std::string& check);

// The address of the query that pages through a layer as a user would give it to GDAL.
std::string PeerQueryUrl(TextView serviceUrl, TextView layer = L"0");
