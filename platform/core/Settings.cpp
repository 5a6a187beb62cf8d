#include "platform/Settings.h"

#include "core/Checksum.h"
#include "platform/Files.h"

#include <wincrypt.h>

namespace
{

// Whether the path starts with the key names of "start", whole.
bool StartsWithKeys(TextView path, TextView start) noexcept
{
    return StartsWithNoCase(path, start) && (path.size() == start.size() || path[start.size()] == L'\\');
}

constexpr TextView encryptedPrefix = L"encrypted:";

// What the data-protection calls hand out; it may be a secret, so it is wiped.
struct ProtectionOutput : DATA_BLOB
{
    ProtectionOutput() noexcept : DATA_BLOB() {}
    ProtectionOutput(const ProtectionOutput&) = delete;
    ~ProtectionOutput()
    {
        if (pbData)
            SecureZeroMemory(pbData, cbData);
        LocalFree(pbData);
    }
};

DATA_BLOB BlobOf(ByteView bytes) noexcept
{
    return {static_cast<DWORD>(bytes.size()), const_cast<BYTE*>(bytes.data())};
}

// Encrypted bytes end in a checksum, so that damaged ones never reach the system: Wine's decryption crashes on them.
constexpr size_t checksumSize = sizeof(ChecksumOf({}));

Bytes WithChecksum(ByteView blob)
{
    Bytes bytes(blob.begin(), blob.end());
    for (auto checksum = ChecksumOf(blob); bytes.size() < blob.size() + checksumSize; checksum >>= 8)
        bytes.push_back(static_cast<BYTE>(checksum));
    return bytes;
}

// Empty when the checksum does not match.
ByteView WithoutChecksum(ByteView bytes)
{
    const ByteView blob = bytes.first(bytes.size() - std::min(bytes.size(), checksumSize));
    return std::ranges::equal(WithChecksum(blob), bytes) ? blob : ByteView();
}

} // namespace

RegistryKey::~RegistryKey()
{
    if (key_)
        RegCloseKey(key_);
}

RegistryKey RegistryKey::Open(HKEY parent, TextView path, REGSAM access)
{
    HKEY key = nullptr;
    return RegistryKey(RegOpenKeyExW(parent, String(path).c_str(), 0, access, &key) == ERROR_SUCCESS ? key : nullptr);
}

RegistryKey RegistryKey::Create(HKEY parent, TextView path, REGSAM access)
{
    HKEY key = nullptr;
    const LSTATUS status = RegCreateKeyExW(parent, String(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                           nullptr, &key, nullptr);
    return RegistryKey(status == ERROR_SUCCESS ? key : nullptr);
}

std::optional<DWORD> RegistryKey::ReadNumber(TextView name) const
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (!key_ || RegGetValueW(key_, nullptr, String(name).c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size))
        return std::nullopt;
    return value;
}

std::optional<String> RegistryKey::ReadText(TextView name) const
{
    const auto read = [&](wchar_t* text, DWORD& size) {
        return key_ && !RegGetValueW(key_, nullptr, String(name).c_str(), RRF_RT_REG_SZ, nullptr, text, &size);
    };
    DWORD size = 0;
    if (!read(nullptr, size))
        return std::nullopt;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    return read(text.data(), size) ? std::optional<String>(text.c_str()) : std::nullopt;
}

bool RegistryKey::WriteNumber(TextView name, DWORD value) const
{
    return key_ &&
           !RegSetValueExW(key_, String(name).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value);
}

bool RegistryKey::WriteText(TextView name, TextView value) const
{
    const String text = value;
    const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    return key_ &&
           !RegSetValueExW(key_, String(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size);
}

bool RegistryKey::DeleteValue(TextView name) const
{
    return key_ && !RegDeleteValueW(key_, String(name).c_str());
}

LCID TOLMLocale::GetLocale() noexcept
{
    return MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
}

HMODULE TOLMLocale::LoadLocalizedRes(HMODULE module) noexcept
try
{
    wchar_t path[MAX_PATH]{};
    wchar_t locale[LOCALE_NAME_MAX_LENGTH]{};
    if (!GetModuleFileNameW(module, path, std::size(path)) ||
        !GetLocaleInfoW(GetLocale(), LOCALE_SNAME, locale, std::size(locale)) || !*locale)
        return nullptr;
    const String localized =
        Format(L"%s\\%s\\%s", FileSystemPath::Parent(path), locale, FileSystemPath::FileName(path));
    return LoadLibraryExW(localized.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}
catch (...)
{
    return nullptr;
}

TOLMSxS::Installation TOLMSxS::GetCurrentInstallation()
{
    return {};
}

std::optional<String> TOLMSxS::MapRegistryPath(TextView path, const TOLMSxS::Installation& installation)
{
    const TextView prefix = path.starts_with(L'\\') ? L"\\SOFTWARE\\TOLM" : L"SOFTWARE\\TOLM";
    if (!StartsWithKeys(path, prefix))
        return std::nullopt;

    const String name = installation.product + installation.version;
    const String inserted = name.empty() ? name : Concat(L'\\', name);
    const TextView rest = path.substr(prefix.size());
    if (!name.empty() && StartsWithKeys(rest, inserted))
        return std::nullopt;
    return Concat(path.substr(0, prefix.size()), inserted, rest);
}

Bytes Encrypt::EncryptString(TextView text)
{
    if (text.empty())
        return {};
    const std::string clear = ToUtf8(text);
    DATA_BLOB input = BlobOf(AsBytes(clear));
    ProtectionOutput output;
    if (!CryptProtectData(&input, L"", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output))
        throw ComFailure{LastErrorResult()};
    return WithChecksum({output.pbData, output.cbData});
}

String Encrypt::DecryptString(ByteView bytes)
{
    DATA_BLOB input = BlobOf(WithoutChecksum(bytes));
    ProtectionOutput output;
    if (input.cbData == 0 ||
        !CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output))
        return {};
    return FromUtf8(AsChars({output.pbData, output.cbData}));
}

String Encrypt::ToString(ByteView bytes)
{
    String text = bytes.empty() ? TextView() : encryptedPrefix;
    for (const BYTE byte : bytes)
        text += Format(L"%02X", byte);
    return text;
}

Bytes Encrypt::FromString(TextView text)
{
    constexpr TextView digits = L"0123456789ABCDEF";
    if (!text.starts_with(encryptedPrefix))
        return {};
    text.remove_prefix(encryptedPrefix.size());
    if (text.size() % 2 != 0 || text.find_first_not_of(digits) != TextView::npos)
        return {};

    Bytes bytes;
    for (size_t at = 0; at < text.size(); at += 2)
        bytes.push_back(static_cast<BYTE>(digits.find(text[at]) * 16 + digits.find(text[at + 1])));
    return bytes;
}
