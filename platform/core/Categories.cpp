#include "platform/Core.h"

#include <comcat.h>

std::vector<CLSID> ClassesInCategory(REFGUID category)
{
    constexpr ULONG whateverTheyRequire = static_cast<ULONG>(-1);
    CATID implemented = category;
    ComPtr<ICatInformation> categories;
    ComPtr<IEnumGUID> members;
    std::vector<CLSID> classes;
    if (SUCCEEDED(Create(CLSID_StdComponentCategoriesMgr, &categories)) &&
        SUCCEEDED(categories->EnumClassesOfCategories(1, &implemented, whateverTheyRequire, nullptr, &members)))
    {
        for (CLSID clsid; members->Next(1, &clsid, nullptr) == S_OK;)
            classes.push_back(clsid);
    }
    return classes;
}
