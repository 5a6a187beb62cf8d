// What belongs to the user and the installation: registry keys, the locale, secrets.
#pragma once

#include "platform/Values.h"

// An open registry key. One that could not be opened reads nothing and fails to write.
class PLATFORM_API RegistryKey
{
public:
    RegistryKey() noexcept = default;
    // Takes over an open key.
    explicit RegistryKey(HKEY key) noexcept : key_(key) {}
    RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
    ~RegistryKey();

    RegistryKey& operator=(RegistryKey other) noexcept
    {
        std::swap(key_, other.key_);
        return *this;
    }

    static RegistryKey Open(HKEY parent, TextView path, REGSAM access = KEY_READ);
    static RegistryKey Create(HKEY parent, TextView path, REGSAM access = KEY_READ | KEY_WRITE);

    std::optional<DWORD> ReadNumber(TextView name) const;
    std::optional<String> ReadText(TextView name) const;
    bool WriteNumber(TextView name, DWORD value) const;
    bool WriteText(TextView name, TextView value) const;
    bool DeleteValue(TextView name) const;

    HKEY Get() const noexcept { return key_; }
    explicit operator bool() const noexcept { return key_ != nullptr; }

private:
    HKEY key_ = nullptr;
};

namespace TOLMLocale
{
// The locale of the user interface.
PLATFORM_API LCID GetLocale() noexcept;
// The module of the same name in the folder of that locale ("de-DE") beside the given one, or null.
PLATFORM_API HMODULE LoadLocalizedRes(HMODULE module) noexcept;
} // namespace TOLMLocale

namespace TOLMSxS
{
struct Installation
{
    String product;
    String version;
};

// The stand-in is not installed side by side with anything, so both texts are empty.
PLATFORM_API Installation GetCurrentInstallation();

// A path under "SOFTWARE\TOLM" gets the installation's name as its next component. Nothing for any other path, and for
// one that has that component already.
PLATFORM_API std::optional<String> MapRegistryPath(TextView path, const Installation& installation);
} // namespace TOLMSxS

// Secrets that only the current user can read again.
namespace Encrypt
{
PLATFORM_API Bytes EncryptString(TextView text);
// Empty for bytes that cannot be decrypted, such as another user's.
PLATFORM_API String DecryptString(ByteView bytes);

// The text form of encrypted bytes, and back. Any other text gives no bytes.
PLATFORM_API String ToString(ByteView bytes);
PLATFORM_API Bytes FromString(TextView text);
} // namespace Encrypt
