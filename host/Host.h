// What the host's verbs share. A verb throws its failure; main prints it.
#pragma once

#include "platform/Layer.h"

#include <map>

struct HostFailure
{
    String message;
    int exitCode = 1;
};

// Throws "WHAT: REASON" for a failure, the reason being the thread's error text or else the system's for the code.
void Check(HRESULT result, TextView what);

// A line on standard output, and one on standard error.
void Print(TextView line);
void Warn(TextView line);
// Writes what Print keeps back; main calls it once the verb is done.
void FlushOutput();
// Shows what is going on, in place, when standard error is a terminal. An empty text clears it.
void ShowProgress(TextView text);
// A cancel tracker whose status texts go to ShowProgress.
ComPtr<ITrackCancel> NewProgressTracker();

struct Arguments
{
    // The verb's operands, the document first.
    std::vector<String> operands;
    // By name, without the dashes.
    std::map<String, String> options;

    // Empty, or nothing, for an option that was not given.
    String Text(TextView option) const;
    std::optional<long> Integer(TextView option) const;
};

// The layers of a map, the lowest first, and the objects that belong with them, such as standalone tables.
struct Document
{
    std::vector<ComPtr<ILayer>> layers;
    std::vector<ComPtr<IUnknown>> objects;

    static Document Load(TextView path);
    // The file is either as it was or whole. Fails, and writes nothing, when another program has saved it since this
    // one loaded or saved it: its work would be lost without a word.
    void Save(TextView path) const;

private:
    // What the file held then; empty for a new one.
    mutable Bytes seen_;
};

// What "add" was asked for.
struct Source
{
    String url;
    String layer;
    std::optional<long> srid;
    String user;
    String password;
};

// Makes a kind of source known to "add"; it stands beside its function: "const SourceKind xyz(L"xyz", AddXyz);".
struct SourceKind
{
    using Adder = void (*)(Document& document, const Source& source);
    SourceKind(TextView name, Adder add) { All().emplace(name, add); }
    static std::map<String, Adder>& All();
};

// The same for a verb. "usage" names its operands in capitals and its options in brackets, as --help shows it:
// "rows DOC ID [--where TEXT]".
struct Verb
{
    using Runner = void (*)(const Arguments& arguments);
    Verb(TextView usage, TextView help, Runner run) : usage(usage), help(help), run(run) { All().push_back(this); }
    static std::vector<const Verb*>& All();

    TextView usage;
    TextView help;
    Runner run;
};

// Runs a command line: a verb and its arguments.
void RunVerb(std::span<const String> words);

// The layers that a layer factory makes of a name.
std::vector<ComPtr<ILayer>> CreateLayers(REFCLSID factory, IUnknown* name, TextView what);
