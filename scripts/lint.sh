# Style checks. Sourced by ./plexa.

sources() {
    find "$root"/{include,src,platform,host,examples,tests,bench} \( -name '*.h' -o -name '*.cpp' \) -print0
}

format_sources() {
    install_packages clang-format
    sources | xargs -0 -n 32 -P "$(nproc)" clang-format -i
}

lint() {
    sources | xargs -0 -n 32 -P "$(nproc)" clang-format --dry-run --Werror || fail "run ./plexa format"

    # One identifier is one interface or class, with one name.
    local repeated
    repeated=$(grep -rhoE '"[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}"\)' "$root"/{include,src,platform,host} | sort | uniq -d)
    [[ -z $repeated ]] || fail "declared more than once: $repeated"

    # An interface of the platform keeps its first published shape; new operations go in new interfaces.
    "$python" -B "$root/scripts/interfaces.py" "$root" || fail "interfaces of the platform changed shape"

    # The library's own interfaces stand in include/plexa/, where the class rules test knows them.
    local strays
    strays=$(grep -rl 'COM_INTERFACE(' "$root/src" || true)
    [[ -z $strays ]] || fail "declare interfaces in include/plexa/: $strays"

    # Includes point down: module/, then the four families, then layer/ and tilecache/, then framework/. The families
    # meet through include/ and class identifiers; only mapservice/ may include rest/. The platform, which has a
    # tilecache/ of its own, and the host see nothing of the library's sources.
    local -A above=(
        [platform]='module|mapservice|rest|tiled|featureservice|layer|framework|resources|plexa'
        [host]='module|mapservice|rest|tiled|featureservice|layer|tilecache|framework|resources'
        [include]='module|mapservice|rest|tiled|featureservice|layer|tilecache|framework'
        [src/mapservice]='module|tiled|featureservice'
        [src/rest]='module|mapservice|tiled|featureservice'
        [src/tiled]='module|mapservice|rest|featureservice'
        [src/featureservice]='module|mapservice|rest|tiled'
        [src/layer]='module|mapservice|rest|tiled|featureservice'
        [src/tilecache]='module|mapservice|rest|tiled|featureservice'
        [src/framework]='module|mapservice|rest|tiled|featureservice|layer|tilecache'
    )
    local folder upward
    upward=$(for folder in "${!above[@]}"; do grep -rnE "^#include \"(${above[$folder]})/" "$root/$folder" || true; done)
    [[ -z $upward ]] || fail "includes that point up or across: $upward"
}

# tidy [FILE...]. Clang reads the sources by itself, with MinGW's headers: GCC's precompiled ones are of no use to it.
tidy() {
    install_packages clang-tidy-19
    compile checked
    local runtime
    runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")/include/c++
    { (($#)) && printf '%s\0' "$@" || find "$root"/{src,platform,host} -name '*.cpp' -print0; } |
        xargs -0 -I FILE -P "$(nproc)" clang-tidy-19 --quiet FILE -- --target=x86_64-w64-mingw32 -std=c++20 -w \
            -DUNICODE -DNOMINMAX -DWIN32_LEAN_AND_MEAN -DBUILDING_PLATFORM -D_WIN32_WINNT=0x0A00 '-DPLEXA_VERSION=""' \
            -isystem "$runtime" -isystem "$runtime/x86_64-w64-mingw32" -isystem "$build/checked/json" \
            -isystem "$build/sqlite" -I"$root"/{include,src,platform,platform/include} \
            -include algorithm -include array -include atomic -include cmath -include functional -include map \
            -include mutex -include set -include unordered_map
}
