#include "mapservice/Extents.h"

ComPtr<IEnvelope> ProjectedCopy(IEnvelope* extent, std::initializer_list<ISpatialReference*> references)
{
    const auto copy = CloneAs<IEnvelope>(extent);
    for (ISpatialReference* reference : references)
    {
        if (copy && reference)
            ThrowIfFailed(copy->Project(reference));
    }
    return copy;
}

ComPtr<ITimeExtent> TimeExtentIn(ITimeExtent* extent, ITimeReference* reference)
{
    const auto copy = CloneAs<ITimeExtent>(extent);
    if (copy)
        copy->putref_TimeReference(reference);
    return copy;
}
