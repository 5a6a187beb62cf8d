#include "geodatabase/ListEnumerator.h"

#include "platform/Geodatabase.h"

#include <algorithm>
#include <set>

namespace
{

constexpr size_t longestName = 64;
constexpr TextView sqlWords[] = {L"ADD",    L"ALTER",  L"AND",    L"BETWEEN", L"BY",     L"COLUMN", L"CREATE",
                                 L"DELETE", L"DROP",   L"EXISTS", L"FOR",     L"FROM",   L"GROUP",  L"IN",
                                 L"INSERT", L"INTO",   L"IS",     L"LIKE",    L"NOT",    L"NULL",   L"OR",
                                 L"ORDER",  L"SELECT", L"SET",    L"TABLE",   L"UPDATE", L"VALUES", L"WHERE"};

// The prefix stands before a name that does not start with a letter.
String ValidName(TextView name, wchar_t prefix)
{
    String valid = name;
    std::ranges::replace_if(
        valid, [](wchar_t character) { return !IsCharAlphaNumericW(character); }, L'_');
    if (valid.empty() || !IsCharAlphaW(valid.front()))
        valid.insert(0, 1, prefix);
    if (std::ranges::any_of(sqlWords, [&](TextView word) { return EqualsNoCase(word, valid); }))
        valid += L'_';
    return valid.substr(0, longestName);
}

String UnusedName(TextView name, const std::set<String, LessNoCase>& taken)
{
    String unused = name;
    for (long number = 1; taken.contains(unused); ++number)
    {
        const String suffix = Format(L"_%ld", number);
        unused = Concat(name.substr(0, longestName - suffix.size()), suffix);
    }
    return unused;
}

class FieldError final : public Component<IFieldError>
{
public:
    explicit FieldError(long index) noexcept : index_(index) {}

    HRESULT get_FieldIndex(long* index) noexcept override { return Answer(index, index_); }

private:
    const long index_;
};

class FieldChecker final : public Component<IFieldChecker>
{
public:
    HRESULT Validate(IFields* fields, IEnumFieldError** errors, IFields** fixed) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(errors));
        RETURN_IF_FAILED(ClearOut(fixed));
        if (!fields)
            return E_INVALIDARG;
        const auto copy = CloneAs<IFields>(fields);
        const auto list = FieldsOf(copy);

        // Valid names are given out first, the geometry's before all, so that a mended name never takes one away.
        std::set<String, LessNoCase> taken;
        const long shapeIndex = FieldIndex(copy, FieldType::Geometry);
        const auto keeps = [&](long index) {
            const String name = Get(list[index], &IFieldInfo::get_Name);
            return name == ValidName(name, L'F') && taken.insert(name).second;
        };
        const bool shapeKeeps = shapeIndex >= 0 && keeps(shapeIndex);
        std::vector<long> refused;
        for (long index = 0; index < std::ssize(list); ++index)
            if (!(index == shapeIndex ? shapeKeeps : keeps(index)))
                refused.push_back(index);

        std::vector<ComPtr<IFieldError>> found;
        for (const long index : refused)
        {
            const String name = UnusedName(ValidName(Get(list[index], &IFieldInfo::get_Name), L'F'), taken);
            taken.insert(name);
            RETURN_IF_FAILED(Require<IFieldSetup>(list[index])->put_Name(BString(name)));
            found.emplace_back(Make<FieldError>(index));
        }
        RETURN_IF_FAILED(found.empty() ? S_OK : AnswerList(errors, found));
        return Answer(fixed, copy);
    }
    CATCH_RETURN()

    HRESULT ValidateTableName(BSTR name, BSTR* fixed, long* error) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(fixed));
        const TextView text = name;
        if (std::ranges::none_of(text, [](wchar_t character) { return IsCharAlphaNumericW(character); }))
            return E_INVALIDARG;
        const String valid = ValidName(text, L'T');
        RETURN_IF_FAILED(Answer(error, valid == text ? 0 : 1));
        return Answer(fixed, valid);
    }
    CATCH_RETURN()

    // The rules are those of every workspace here.
    HRESULT putref_ValidateWorkspace(IWorkspace*) noexcept override { return S_OK; }
};

const Served<FieldChecker> fieldChecker(CLSID_FieldChecker);

} // namespace
