#include "Host.h"

namespace
{

constexpr int misused = 2;

String NameOf(const Verb& verb)
{
    return verb.usage.substr(0, verb.usage.find(L' '));
}

void PrintHelp(TextView only)
{
    constexpr TextView order = L"add draw rows offline edit sync discard refill";
    auto verbs = Verb::All();
    std::ranges::sort(verbs, {}, [&](const Verb* verb) { return order.find(NameOf(*verb)); });

    Print(L"Working on a map document:");
    for (const Verb* verb : verbs)
    {
        if (!only.empty() && only != NameOf(*verb))
            continue;
        Print(Concat(L"  ./plexa ", verb->usage));
        for (const String& line : Split(verb->help, L'\n'))
            Print(L"      " + line);
    }
    Print(L"\nPLEXA_HOME, when set, holds the cache root and the local copies.");
}

// The usage line is the grammar: its operands are required, its options each take one value.
Arguments Parse(const Verb& verb, std::span<const String> words)
{
    const String usage = Concat(L"; usage: ./plexa ", verb.usage);
    Arguments arguments;
    for (size_t at = 0; at < words.size(); ++at)
    {
        const String& word = words[at];
        if (!word.starts_with(L"--"))
            arguments.operands.push_back(word);
        else if (!Contains(verb.usage, Concat(L'[', word, L' ')))
            throw HostFailure{Concat(L"unknown option ", word, usage), misused};
        else if (++at == words.size())
            throw HostFailure{Concat(word, L" needs a value", usage), misused};
        else
            arguments.options[word.substr(2)] = words[at];
    }

    const size_t operands = DelimitedList(verb.usage.substr(0, verb.usage.find(L'[')), L' ').size() - 1;
    if (arguments.operands.size() != operands)
        throw HostFailure{Concat(arguments.operands.size() < operands ? L"too few" : L"too many", L" operands", usage),
                          misused};
    return arguments;
}

} // namespace

void RunVerb(std::span<const String> words)
{
    if (words.empty() || words.front() == L"--help")
        return PrintHelp({});
    const auto verb = std::ranges::find(Verb::All(), words.front(), [](const Verb* known) { return NameOf(*known); });
    if (verb == Verb::All().end())
        throw HostFailure{Format(L"unknown verb \"%s\"; ./plexa --help lists them", words.front()), misused};
    if (std::ranges::count(words, String(L"--help")) > 0)
        return PrintHelp(words.front());

    const Arguments arguments = Parse(**verb, words.subspan(1));
    try
    {
        (*verb)->run(arguments);
    }
    catch (const std::exception&)
    {
        Check(ResultFromCaughtException(), words.front() + L" failed");
    }
}

std::vector<const Verb*>& Verb::All()
{
    static std::vector<const Verb*> verbs;
    return verbs;
}

String Arguments::Text(TextView option) const
{
    const auto found = options.find(option);
    return found == options.end() ? String() : found->second;
}

std::optional<long> Arguments::Integer(TextView option) const
{
    const auto number = ParseLong(Text(option));
    if (options.contains(option) && number.value_or(0) < 1)
        throw HostFailure{Format(L"--%s needs a whole number above 0, not \"%s\"", option, Text(option))};
    return number;
}
