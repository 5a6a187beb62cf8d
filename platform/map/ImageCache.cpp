/*
 * Remembers which image files and image sizes belong to which map requests, so that a repeated
 * request can be met without fetching again. Extent, size, time and parameters are boiled down to
 * comparable keys, and both caches search their lists for an entry whose keys match. CacheImages
 * keeps its entries in order of last use and owns the files: an entry that leaves the list takes
 * its file with it. CacheSizes keeps its entries in order of adding.
 */
#include "platform/ImageCache.h"

#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/MapJson.h"

#include <algorithm>

namespace
{

ExtentKey KeyOf(IEnvelope* extent)
{
    // An extent without bounds gets a box of four zeros instead of failing; the spatial reference
    // is still part of its key.
    const WKSEnvelope box = BoundsOf(extent).value_or(WKSEnvelope());
    return {{box.xMin, box.yMin, box.xMax, box.yMax},
            JSONDeserializerPlexa::GetRestSpatialReference(SpatialReferenceOf(extent))};
}

String RequestKey(SIZE size, TextView parameters, ITimeValue* time)
{
    return Format(L"%ld %ld %s %s", size.cx, size.cy, TimeParameterText(time), parameters);
}

// All about a display that the size of an extent's image depends on.
String DeviceKey(IDisplay* display)
{
    const auto transformation = Get(display, &IDisplay::get_DisplayTransformation);
    const RECT frame = Get(transformation, &IDisplayTransformation::get_DeviceFrame);
    // Seventeen significant digits tell any two different doubles apart, so 0.1 is written as
    // 0.10000000000000001 and a tiny change of scale or rotation gives another key.
    return Format(L"%ld %ld %ld %ld %.17g %.17g %.17g %.17g", frame.left, frame.top, frame.right, frame.bottom,
                  MapViewOf(transformation).unitsPerPixel, Get(transformation, &IDisplayTransformation::get_Rotation),
                  Get(transformation, &IDisplayTransformation::get_Resolution),
                  TryGet(As<IOutputTransformation>(transformation), &IOutputTransformation::get_OutputResolution));
}

} // namespace

String CacheImages::FindImage(IEnvelope* extent, SIZE size, TextView parameters, ITimeValue* time)
{
    const ExtentKey key = KeyOf(extent);
    const String request = RequestKey(size, parameters, time);
    const auto entry = std::ranges::find_if(
        entries_, [&](const Entry& candidate) { return candidate.extent == key && candidate.request == request; });
    if (entry == entries_.end())
        return {};
    // Moves the entry to the front, since the back is what AddImage drops. splice relinks the node
    // without copying it, so the iterator is still valid for the return.
    entries_.splice(entries_.begin(), entries_, entry);
    return entry->path;
}

void CacheImages::AddImage(IEnvelope* extent, SIZE size, TextView parameters, ITimeValue* time, TextView path)
{
    const String former = FindImage(extent, size, parameters, time);
    // The same file is already listed, and the search has just moved it to the front. Going on
    // would delete the very file being added.
    if (former == path)
        return;
    RemoveImage(former);
    entries_.push_front({KeyOf(extent), RequestKey(size, parameters, time), path});
    // Checked after the new entry is in, so one entry at most is over the limit: the one unused
    // for longest.
    if (entries_.size() > capacity)
        RemoveImage(entries_.back().path);
}

void CacheImages::RemoveImage(TextView path) noexcept
{
    const auto entry = std::ranges::find_if(entries_, [&](const Entry& candidate) { return candidate.path == path; });
    if (entry == entries_.end())
        return;
    // The file goes before the entry, which holds its path. Callers may pass a view of that same
    // path, as Clear does, so path must not be read after the erase.
    File::Delete(entry->path);
    entries_.erase(entry);
}

void CacheImages::Clear() noexcept
{
    // Goes through RemoveImage, so that the files are deleted along with the entries.
    while (!entries_.empty())
        RemoveImage(entries_.front().path);
}

std::optional<SIZE> CacheSizes::FindSize(IEnvelope* extent, IDisplay* display) const
{
    const ExtentKey key = KeyOf(extent);
    const String device = DeviceKey(display);
    for (const Entry& entry : entries_)
    {
        if (entry.extent == key && entry.device == device)
            return entry.size;
    }
    return {};
}

void CacheSizes::AddSize(IEnvelope* extent, IDisplay* display, SIZE size)
{
    // An earlier entry with the same keys is not looked for; FindSize starts at the front and so
    // meets the newest one.
    entries_.push_front({KeyOf(extent), DeviceKey(display), size});
    if (entries_.size() > CacheImages::capacity)
        entries_.pop_back();
}
