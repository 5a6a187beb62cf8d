/*
 * Rewrites a where clause one token at a time, choosing the handler by the token's first
 * character. Each handler takes its text off the front of rest_ and returns SQL, and literals go
 * to the list of values, whose order must match the question marks. For a field SIZE, the clause
 * size > 5 becomes "SIZE" > ? with the value 5. Apart from parentheses and the list after IN,
 * grammar is left for SQLite to judge.
 */
#include "WhereClause.h"

#include "Sql.h"

namespace
{

// These win over field names, so a field called like one of them can only be reached in double
// quotes.
constexpr TextView keywords[] = {L"AND", L"OR",   L"NOT",    L"IN",    L"BETWEEN", L"LIKE",
                                 L"IS",  L"NULL", L"ESCAPE", L"UPPER", L"LOWER"};
// Longer symbols stand before their own beginnings: otherwise <= would be taken as < and =, and
// come out with a space between them.
constexpr TextView operators[] = {L"<=", L">=", L"<>", L"!=", L"||", L"=", L"<", L">",
                                  L"+",  L"-",  L"*",  L"/",  L",",  L"(", L")"};

bool IsDigit(wchar_t character) noexcept
{
    return character >= L'0' && character <= L'9';
}

bool IsWordCharacter(wchar_t character) noexcept
{
    return character == L'_' || IsCharAlphaNumericW(character);
}

class Translator
{
public:
    Translator(TextView where, IFields* fields) noexcept : rest_(where), fields_(fields) {}

    Condition Translate()
    {
        while (!(rest_ = Trim(rest_)).empty())
        {
            const String token = NextToken();
            condition_.sql += Concat(token, L" ");
        }
        if (depth_ != 0)
            throw Refusal(L"its parentheses do not pair");
        return std::move(condition_);
    }

private:
    static ComFailure Refusal(TextView reason)
    {
        return ComFailure{Fail(E_INVALIDARG, Format(L"the where clause is not valid: %s", reason))};
    }

    String NextToken()
    {
        const wchar_t first = rest_.front();
        if (first == L'\'')
            return Literal(Variant(TakeQuoted()));
        if (first == L'"')
            return Column(TakeQuoted());
        if (IsDigit(first) || first == L'.')
            return Number();
        return IsWordCharacter(first) ? Word() : Operator();
    }

    TextView Take(size_t length) noexcept
    {
        const TextView taken = rest_.substr(0, length);
        rest_.remove_prefix(taken.size());
        return taken;
    }

    // Within the quotes, a doubled one stands for itself.
    String TakeQuoted()
    {
        const wchar_t quote = rest_.front();
        String text;
        do
        {
            const size_t end = rest_.find(quote, 1);
            if (end == TextView::npos)
                throw Refusal(L"a quote is not closed");
            // For 'it''s' the first turn adds it' and the second s', which makes it's' until the
            // last quote is dropped below.
            text += Take(end + 1).substr(1);
        } while (rest_.starts_with(quote));
        text.pop_back();
        return text;
    }

    String Literal(Variant value)
    {
        condition_.values.push_back(std::move(value));
        return L"?";
    }

    String Column(TextView name) const
    {
        const long index = FieldIndex(fields_, name);
        // SQLite may take an unknown name in double quotes for a text, so only names found among
        // the fields are quoted.
        if (index < 0)
            throw Refusal(Format(L"there is no field %s", name));
        return QuoteName(Get(FieldAt(fields_, index), &IFieldInfo::get_Name));
    }

    String Number()
    {
        size_t length = rest_.find_first_not_of(L"0123456789.");
        // Skips the e and one more character, which may be a sign: in 1.5e-3 the e is at 3 and the
        // search goes on at 5.
        if (length != TextView::npos && (rest_[length] == L'e' || rest_[length] == L'E'))
            length = rest_.find_first_not_of(L"0123456789", length + 2);
        const TextView text = Take(length);
        // Whole numbers stay integers, since SQLite divides those without a fraction: 7 / 2 is 3,
        // but 7.0 / 2 is 3.5.
        if (const auto whole = ParseLong(text))
            return Literal(Variant(*whole));
        if (const auto number = ParseDouble(text))
            return Literal(Variant(*number));
        throw Refusal(Format(L"%s is no number", text));
    }

    String Word()
    {
        const TextView word = Take(std::ranges::find_if_not(rest_, IsWordCharacter) - rest_.begin());
        rest_ = Trim(rest_);
        // Without a quote after it the word may still be a field's name. DATE '1970-01-02' gives
        // 86400 seconds, times 1000 to match the stored milliseconds.
        if ((EqualsNoCase(word, L"DATE") || EqualsNoCase(word, L"TIMESTAMP")) && rest_.starts_with(L'\''))
            return Format(L"(unixepoch(%s) * 1000)", Literal(Variant(TakeQuoted())));
        for (const TextView keyword : keywords)
        {
            if (!EqualsNoCase(word, keyword))
                continue;
            // Without its list, IN would take a table's name.
            if (keyword == L"IN" && !rest_.starts_with(L'('))
                throw Refusal(L"IN needs a list");
            return keyword;
        }
        return Column(word);
    }

    String Operator()
    {
        for (const TextView symbol : operators)
        {
            if (!rest_.starts_with(symbol))
                continue;
            depth_ += (symbol == L"(") - (symbol == L")");
            // Checked at each symbol, because a clause such as ) OR ( would come out at 0 in the
            // end.
            if (depth_ < 0)
                throw Refusal(L"its parentheses do not pair");
            return Take(symbol.size());
        }
        throw Refusal(Format(L"it holds %s", Take(1)));
    }

    TextView rest_;
    IFields* const fields_;
    Condition condition_;
    long depth_ = 0;
};

} // namespace

Condition TranslateWhereClause(TextView where, IFields* fields)
{
    return Translator(where, fields).Translate();
}
