# Style checks. Sourced by ./plexa.

sources() {
    find "$root"/{include,src,platform,host,tests,bench} \( -name '*.h' -o -name '*.cpp' \) -print0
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
}
