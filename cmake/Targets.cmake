# What every target of the project's own is built with.
add_library(plexa_options INTERFACE)
target_compile_definitions(plexa_options INTERFACE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
target_link_libraries(plexa_options INTERFACE ole32 oleaut32 uuid)
if(MINGW)
    target_compile_options(plexa_options INTERFACE "$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Werror;-Wno-missing-field-initializers;-fpch-preprocess;-Wa,-mbig-obj>")
    # When it optimises, GCC 12 sees faults in moved variants and in empty wide literals that are not there.
    target_compile_options(plexa_options INTERFACE "$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CONFIG:Release>>:-Wno-maybe-uninitialized;-Wno-array-bounds;-Wno-stringop-overread>")
    target_link_options(plexa_options INTERFACE -static $<$<CONFIG:Release>:-s>)
endif()

# The sources under the given folders.
function(plexa_sources result)
    list(TRANSFORM ARGN APPEND "/*.cpp")
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARGN})
    set(${result} ${sources} PARENT_SCOPE)
endfunction()

function(plexa_precompile target)
    set(headers
        <winsock2.h> <windows.h> <ocidl.h> <oleauto.h> <olectl.h>
        <algorithm> <array> <atomic> <cmath> <functional> <map> <memory> <mutex> <optional> <set> <span> <string>
        <tuple> <unordered_map> <variant> <vector> ${ARGN})
    target_precompile_headers(${target} PRIVATE ${headers})

    # ccache takes this list for the precompiled file, which is too large to read for every source.
    list(TRANSFORM headers REPLACE "(.+)" "#include \\1\n")
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/cmake_pch.hxx.gch.sum" ${headers})
endfunction()
