// A document that the host takes offline, each verb in a host process of its own, as a user would run them.
#pragma once

#include "OfflineFixtures.h"

#include "support/HostProcess.h"

#include <set>
#include <sqlite3.h>

using Lines = std::multiset<String>;

inline void WriteFile(TextView name, TextView text)
{
    ThrowIfFailed(File::Write(FileSystemPath::Append(SandboxFolder(), name), AsBytes(ToUtf8(text))));
}

// A document that the host took offline, on a site of its own.
class Copy
{
public:
    explicit Copy(bool serverReplica) : site(serverReplica ? L"Sync/Park" : L"Park")
    {
        WriteFile(L"note", L"seen");
        Run(L"add", {L"feature", site.Url()});
        Run(L"offline");
    }

    std::vector<String> Verb(TextView verb, std::initializer_list<String> operands = {}) const
    {
        std::vector<String> arguments{String(verb), document_};
        arguments.insert(arguments.end(), operands);
        return arguments;
    }

    // Fails the test unless the verb succeeds without a warning.
    HostOutcome Run(TextView verb, std::initializer_list<String> operands = {}) const
    {
        HostOutcome outcome = RunHost(Verb(verb, operands));
        EXPECT_EQ(outcome.exitCode, 0u) << ToUtf8(outcome.errors);
        EXPECT_FALSE(Contains(outcome.errors, L"warning")) << ToUtf8(outcome.errors);
        return outcome;
    }

    HostOutcome Sync() const { return RunHost(Verb(L"sync")); }

    // Gives the local ids of the added rows.
    std::vector<long> Edit(TextView layer, TextView edits) const
    {
        WriteFile(L"edits.json", edits);
        std::vector<long> added;
        for (const String& line : Split(Run(L"edit", {String(layer), L"edits.json"}).output, L'\n'))
            if (line.starts_with(L"added "))
                added.push_back(std::stol(line.substr(6)));
        return added;
    }

    // Each row of a layer on the service, as its name and the names of its attachments.
    Lines Holdings(long layer = 0, TextView nameField = L"Name") const
    {
        Lines lines;
        const auto answer = site.Ask(Format(L"%d/query?outFields=OBJECTID,%s", layer, nameField));
        for (IJSONObject* row : Json::Objects(Json::Array(answer, L"features")))
        {
            const auto attributes = Json::Object(row, L"attributes");
            String line = Json::Text(attributes, nameField).value_or(L"-");
            const auto id = *Json::Long(attributes, L"OBJECTID");
            const auto infos = Json::Array(site.Ask(Format(L"%d/%d/attachments", layer, id)), L"attachmentInfos");
            for (IJSONObject* info : Json::Objects(infos))
                line += Concat(L" ", *Json::Text(info, L"name"));
            lines.insert(line);
        }
        return lines;
    }

    const Site site;

private:
    const String document_ = Concat(NewUniqueText(), L".doc");
};

inline const Lines trees = {L"Große Eiche 樫 🌳 rings.bin Größe.txt", L"-", L"Lone pine beetle.txt", L"O'Hara's oak"};
inline const Lines inspections = {L"Sound", L"Bark beetle", L"-"};

inline Lines With(Lines lines, std::initializer_list<const wchar_t*> more,
                  std::initializer_list<const wchar_t*> less = {})
{
    for (const wchar_t* line : less)
        lines.erase(lines.find(line));
    lines.insert(more.begin(), more.end());
    return lines;
}

// Takes the one local copy in the sandbox back to the first format, which the release before the last one made: without
// the mark of an add that went out, nor that of a closed replica.
inline void MakeFirstFormat()
{
    size_t copies = 0;
    for (const String& file : FilesUnder(SandboxFolder()))
    {
        if (!file.ends_with(L"data.sqlite") || ++copies > 1)
            continue;
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(ToUtf8(file).c_str(), &database), SQLITE_OK);
        const int result = sqlite3_exec(database,
                                        "ALTER TABLE changes DROP COLUMN sent; ALTER TABLE replicas DROP COLUMN "
                                        "closed; PRAGMA user_version = 1",
                                        nullptr, nullptr, nullptr);
        sqlite3_close(database);
        ASSERT_EQ(result, SQLITE_OK);
    }
    ASSERT_EQ(copies, 1u);
}
