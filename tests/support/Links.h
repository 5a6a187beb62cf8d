// Links planted as the systems make them, and a file beside the cache that must come through unchanged.
#pragma once

#include "platform/Values.h"

#include <vector>

enum class LinkKind
{
    // Windows' own, through CreateSymbolicLinkW.
    Symbolic,
    // A folder that is a mount point.
    Junction,
    // Made by the Unix under Wine, which Windows programs see as links too.
    Unix,
};

const char* NameOf(LinkKind kind);

// Puts at "link" a link of that kind to "target", which exists. False when this system cannot make that kind (Wine 8
// answers CreateSymbolicLinkW without making anything, and refuses mount points).
bool PlantLink(TextView link, TextView target, LinkKind kind);

// Removes a planted link itself, also one that the library could not remove.
void RemoveLink(TextView link, LinkKind kind);

// The kinds that this system makes for a target of that type. At least one.
std::vector<LinkKind> LinkKindsFor(bool toFolder);

// Under Wine, Unix programs that plant links as another user's program could, working beside the test.
namespace UnixLinks
{
// Puts a link to the target at each of the paths, at once. False where this system runs no Unix program.
bool PlantAll(const std::vector<String>& links, TextView target);

// For as long as it lives, and at most the seconds given, turns every tile (a file named *.tile) below the folder into
// a link to the target and back, again and again. The library's own files on their way in or out are left alone: under
// Wine, a link swapped in for one of those between its making and its deletion still leads the deletion to its target.
class Swapper
{
public:
    Swapper(TextView folder, TextView target, double seconds);
    ~Swapper();
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;
    explicit operator bool() const noexcept { return started_; }
    // How many files it has turned into links so far.
    long Swaps() const;

private:
    String stopPath_;
    String countPath_;
    bool started_ = false;
};
} // namespace UnixLinks

// A file outside the cache root, with bytes of its own, in a folder of a folder of its own. Its end removes the links
// planted so far.
class OutsideFile
{
public:
    OutsideFile();
    ~OutsideFile();
    OutsideFile(const OutsideFile&) = delete;
    OutsideFile& operator=(const OutsideFile&) = delete;
    const String& Folder() const noexcept { return folder_; }
    const String& Path() const noexcept { return path_; }
    // Whether the file holds its bytes still, and nothing has come into or gone from the two folders.
    bool IsUnchanged() const;

private:
    String folder_;
    String path_;
};
