// What every test includes.
//
// Each test runs with tolmPlexa.dll loaded, in a sandbox of its own: an empty PLEXA_HOME, temporary folder and
// HKEY_CURRENT_USER. It fails if it leaves a COM object alive.
#pragma once

#include "platform/ComObject.h"
#include "platform/Files.h"
#include "platform/Stream.h"
#include "plexa/ClassIds.h"

#include <gtest/gtest.h>

#include <functional>

testing::AssertionResult IsResult(const char* expectedText, const char* callText, HRESULT expected, HRESULT result);

#define EXPECT_HR(expected, ...) EXPECT_PRED_FORMAT2(IsResult, expected, (__VA_ARGS__))
#define ASSERT_HR(expected, ...) ASSERT_PRED_FORMAT2(IsResult, expected, (__VA_ARGS__))
#define EXPECT_OK(...) EXPECT_HR(S_OK, __VA_ARGS__)
#define ASSERT_OK(...) ASSERT_HR(S_OK, __VA_ARGS__)

void PrintTo(const String& text, std::ostream* out);
void PrintTo(const TextView& text, std::ostream* out);

// Calls an export of tolmPlexa.dll that takes no arguments.
HRESULT CallLibrary(const char* name);

inline bool LibraryIsIdle()
{
    return CallLibrary("DllCanUnloadNow") == S_OK;
}

// The running test's own folder, which is also its PLEXA_HOME.
String SandboxFolder();
// The paths of all files below a folder.
std::vector<String> FilesUnder(TextView folder);

// The running test's own site on the sample services: "http://127.0.0.1:PORT/SITE".
String SiteUrl();

// The object as a document of that version holds it, and back. Both throw their failure.
Bytes SaveToBytes(IUnknown* object, long documentVersion = currentDocumentVersion);
ComPtr<IUnknown> LoadFromBytes(ByteView bytes, long documentVersion = currentDocumentVersion);

template <class Interface>
ComPtr<Interface> SaveAndLoad(IUnknown* object, long documentVersion = currentDocumentVersion)
{
    return As<Interface>(LoadFromBytes(SaveToBytes(object, documentVersion), documentVersion));
}

// Loads into the object the stream of an older layout that "write" gives. Fails unless the load succeeds, takes the
// layout whole and leaves unread what follows it, as the fields of later layouts would follow.
testing::AssertionResult LoadsOlderStream(IUnknown* object, const std::function<void(StreamWriter&)>& write);

// Whether the text can be read in the bytes, as UTF-8 or as UTF-16.
bool IsReadableIn(ByteView bytes, TextView text);
